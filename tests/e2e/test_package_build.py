"""A setup.exe made by the builder: binutils and the Windows loader accept it, inspect verifies
it, and the engine gets past its package checks; a damaged copy gets the corrupt-package box."""

import json
import shutil
import subprocess
import unittest

import vdwine

VELDRANE = vdwine.dist_dir() / "veldrane"
OBJDUMP = shutil.which("i686-w64-mingw32-objdump")


def run(*args, check=True):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=check)


class PackageBuild(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = vdwine.drive_c() / vdwine.unique_name("VdPackageBuild")
        cls.folder.mkdir()
        project = cls.folder / "project"
        run(VELDRANE, "new", project)
        cls.setup = cls.folder / "setup.exe"
        run(VELDRANE, "build", project / "project.toml", "-o", cls.setup)
        cls.report = json.loads(run(VELDRANE, "inspect", cls.setup, "--json").stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def damaged_copy(self, name: str, offset: int) -> str:
        data = bytearray(self.setup.read_bytes())
        data[offset] ^= 0x5A
        path = self.folder / name
        path.write_bytes(bytes(data))
        return path

    @unittest.skipUnless(OBJDUMP, "mingw binutils not installed")
    def test_binutils_list_the_package_section(self):
        sections = run(OBJDUMP, "-h", self.setup).stdout
        self.assertRegex(sections, r"\.setup\s+[0-9a-f]{8}")
        self.assertIn("CONTENTS, ALLOC, LOAD, READONLY, DATA", sections.split(".setup", 1)[1])

    def test_inspect_verifies_every_checksum(self):
        header, section = self.report["header"], self.report["section"]
        self.assertEqual(header["version"], "33.0.1")
        self.assertTrue(header["stubChecksumMatches"])
        self.assertTrue(section["peChecksumMatches"])
        self.assertGreaterEqual(header["recordCount"], 1)
        self.assertEqual(len(self.report["files"]), header["recordCount"])
        self.assertEqual(section["fileSize"], self.setup.stat().st_size)

    def test_engine_starts_and_gets_past_the_package_checks(self):
        program = self.start(self.setup, "/a")
        # A package the engine refused would leave the corrupt-package box open.
        self.assertTrue(program.ended(timeout=120), f"still running; windows: {program.windows()}")
        self.assertEqual(program.wait(), 1)

    def test_damaged_data_is_refused_by_inspect(self):
        section = self.report["section"]["fileOffset"]
        bad = self.damaged_copy("damaged-data.exe", section + self.report["header"]["packageLength"] - 3)
        done = run(VELDRANE, "inspect", bad, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("error: corrupt package (error ", done.stderr)


if __name__ == "__main__":
    unittest.main()
