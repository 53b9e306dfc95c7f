"""Installers made by the builder: binutils and the Windows loader accept them, inspect
verifies them, and the engine gets past its package checks, whether the package is scrambled
or enciphered and whether its data lies inside the image or after it."""

import json
import os
import shutil
import subprocess
import unittest

import vdwine

VELDRANE = vdwine.dist_dir() / "veldrane"
OBJDUMP = shutil.which("i686-w64-mingw32-objdump")

# name -> lines added to the project's [package] table (the last table of a new project)
VARIANTS = {
    "plain": [],
    "enciphered": ["encrypt = true"],
    "beyond-image": ['data_placement = "beyond-image"'],
}


def run(*args, check=True):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=check)


class PackageBuild(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = vdwine.drive_c() / vdwine.unique_name("VdPackageBuild")
        cls.folder.mkdir()
        project = cls.folder / "project"
        run(VELDRANE, "new", project)
        # Enough data that it can also lie after the image.
        (project / "files" / "data.bin").write_bytes(os.urandom(64 * 1024))
        base = (project / "project.toml").read_text()
        cls.setups, cls.reports = {}, {}
        for name, lines in VARIANTS.items():
            toml = project / f"{name}.toml"
            toml.write_text(base + "\n" + "\n".join(lines) + "\n")
            setup = cls.folder / f"{name}.exe"
            run(VELDRANE, "build", toml, "-o", setup)
            cls.setups[name] = setup
            cls.reports[name] = json.loads(run(VELDRANE, "inspect", setup, "--json").stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @unittest.skipUnless(OBJDUMP, "mingw binutils not installed")
    def test_binutils_list_the_package_section(self):
        for name, setup in self.setups.items():
            with self.subTest(name):
                sections = run(OBJDUMP, "-h", setup).stdout
                self.assertRegex(sections, r"\.setup\s+[0-9a-f]{8}")
                self.assertIn("CONTENTS, ALLOC, LOAD, READONLY, DATA", sections.split(".setup", 1)[1])

    def test_inspect_verifies_every_checksum(self):
        for name, report in self.reports.items():
            with self.subTest(name):
                header, section = report["header"], report["section"]
                self.assertEqual(header["version"], vdwine.engine_version())
                self.assertTrue(header["stubChecksumMatches"])
                self.assertTrue(section["peChecksumMatches"])
                self.assertEqual(len(report["files"]), header["recordCount"])
                self.assertEqual(section["fileSize"], str(self.setups[name].stat().st_size))
        self.assertIn("cipherKey", self.reports["enciphered"]["header"])
        self.assertEqual(self.reports["beyond-image"]["settings"]["DataBeyondImage"]["value"], 1)
        self.assertEqual(self.reports["plain"]["settings"]["DataBeyondImage"]["value"], 0)

    def test_engine_starts_and_gets_past_the_package_checks(self):
        for name, setup in self.setups.items():
            with self.subTest(name):
                program = self.start(setup, "/a")
                # A package the engine refused would leave the corrupt-package box open.
                self.assertTrue(program.ended(timeout=120),
                                f"still running; windows: {[(w.title, w.texts()) for w in program.windows()]}")
                self.assertEqual(program.wait(), 1)

    def test_damaged_data_is_refused_by_inspect(self):
        report = self.reports["plain"]
        data = bytearray(self.setups["plain"].read_bytes())
        data[report["section"]["fileOffset"] + report["header"]["packageLength"] - 3] ^= 0x5A
        bad = self.folder / "damaged-data.exe"
        bad.write_bytes(bytes(data))
        done = run(VELDRANE, "inspect", bad, check=False)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.strip(), "error: corrupt package (error 55)")


if __name__ == "__main__":
    unittest.main()
