"""The engine's package checks as a user meets them: a damaged installer shows the
corrupt-package message with its number and ends with exit code 1; an installer of another
engine version shows the version message."""

import shutil
import struct
import subprocess
import unittest

import vdwine

VELDRANE = vdwine.dist_dir() / "veldrane"

BUILT_IN_CORRUPT = (
    "This installation program is corrupt.  This is usually caused by a faulty download, but "
    "it can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: %d"
)

VERSION_MISMATCH = (
    "The installer version (" + vdwine.engine_version() + ") does not match the version of "
    "Veldrane Setup (%s).  "
    "Close all applications and reinstall Veldrane Setup."
)


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=True)


class PeLayout:
    """The few PE facts the damage needs: the package section and the headers' end."""

    def __init__(self, data: bytes):
        h = struct.unpack_from("<H", data, 60)[0]
        count = struct.unpack_from("<H", data, h + 6)[0]
        optional = struct.unpack_from("<H", data, h + 20)[0]
        self.headers_size = struct.unpack_from("<I", data, h + 24 + 60)[0]
        self.table_end = h + 24 + optional + 40 * count
        self.package = None
        for i in range(count):
            entry = h + 24 + optional + 40 * i
            if data[entry:entry + 8].rstrip(b"\0") == b".setup":
                self.package = struct.unpack_from("<I", data, entry + 20)[0]


class PackageChecks(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = vdwine.drive_c() / vdwine.unique_name("VdPackage")
        cls.folder.mkdir()
        project = cls.folder / "project"
        run(VELDRANE, "new", project)
        cls.setup = cls.folder / "setup.exe"
        run(VELDRANE, "build", project / "project.toml", "-o", cls.setup)
        cls.data = cls.setup.read_bytes()
        cls.pe = PeLayout(cls.data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def copy_with(self, name: str, changes: dict):
        data = bytearray(self.data)
        for offset, value in changes.items():
            data[offset:offset + len(value)] = value
        path = self.folder / name
        path.write_bytes(bytes(data))
        return path

    def expect_box(self, exe, text: str, title: str = "Error"):
        program = self.start(exe, "/a")
        box = program.wait_window(title)
        self.assertEqual(box.message, text)
        box.click(text="OK")
        self.assertEqual(program.wait(), 1)

    def test_damaged_header_shows_the_built_in_message_with_its_number(self):
        package = self.pe.package
        cases = [
            ("bad-magic.exe", {package: b"\x00"}, 20),
            ("no-settings.exe", {package + 4 + 7 + 4: struct.pack("<I", 0)}, 22),
            ("negative-records.exe", {package + 4 + 7 + 20: struct.pack("<i", -1)}, 27),
            ("negative-data.exe", {package + 4 + 7 + 24: struct.pack("<i", -1)}, 29),
        ]
        for name, changes, error in cases:
            with self.subTest(error=error):
                self.expect_box(self.copy_with(name, changes), BUILT_IN_CORRUPT % error)

    def test_damage_found_after_the_settings_uses_the_package_text(self):
        # The last byte of the headers lies in the stub checksum's range and is padding,
        # so the engine still loads; the check (on by default) finds it.
        offset = self.pe.headers_size - 1
        self.assertGreater(offset, self.pe.table_end + 40)
        bad = self.copy_with("stub.exe", {offset: bytes([self.data[offset] ^ 0x5A])})
        program = self.start(bad, "/a")
        box = program.wait_window("Error")
        self.assertTrue(box.message.startswith("This installer is damaged"), box.message)
        self.assertIn("\r\n\r\nPlease delete", box.message, "line breaks become CR LF")
        self.assertTrue(box.message.endswith("Error code: 40"), box.message)
        box.click(text="OK")
        self.assertEqual(program.wait(), 1)

    def test_other_engine_version(self):
        bad = self.copy_with("version.exe", {self.pe.package + 4: b"33.0.2"})
        self.expect_box(bad, VERSION_MISMATCH % "33.0.2")

    def test_sound_installer_passes_the_checks(self):
        program = self.start(self.setup, "/a")
        self.assertTrue(program.ended(timeout=120), f"still running; windows: {program.windows()}")
        self.assertEqual(program.wait(), 1)


if __name__ == "__main__":
    unittest.main()
