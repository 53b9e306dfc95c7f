"""Damaged installers as an attacker or a faulty download makes them: one bit flipped
anywhere in the package never installs a file with other bytes than the original, a flip in
a checksummed or header byte writes nothing at all, and none crashes or hangs the engine. A
record found damaged half-way takes back the files and folders written before it; a folder
that cannot be made in automatic mode ends the run before anything is registered."""

import concurrent.futures
import random
import struct
import time
import unittest

import install_helpers
import vdwine
from install_helpers import UNINSTALL, scratch_product

VERSION = vdwine.engine_version().encode() + b"\0"


def checksum(data: bytes) -> int:
    """The package checksum: 4-byte groups, then signed trailing bytes, then the length."""
    whole = len(data) // 4 * 4
    total = 0x79E2BC9D + sum(struct.unpack_from(f"<{whole // 4}I", data))
    total += sum(b - 256 if b > 127 else b for b in data[whole:])
    return (total + len(data)) & 0xFFFFFFFF


class Package:
    """Where the parts of the package lie in an installer (not enciphered)."""

    def __init__(self, data: bytes):
        h = struct.unpack_from("<H", data, 60)[0]
        count = struct.unpack_from("<H", data, h + 6)[0]
        optional = struct.unpack_from("<H", data, h + 20)[0]
        for i in range(count):
            entry = h + 24 + optional + 40 * i
            if data[entry:entry + 8].rstrip(b"\0") == b".setup":
                self.start = struct.unpack_from("<I", data, entry + 20)[0]
        assert data[self.start + 4:self.start + 4 + len(VERSION)] == VERSION
        self.fields = self.start + 4 + len(VERSION)
        (_, settings_size, _, _, _, records, data_length,
         _) = struct.unpack_from("<8I", data, self.fields)
        self.settings = self.fields + 32 + 4 * records
        self.data = self.settings + settings_size
        self.data_end = self.data + data_length
        self.data_checksum_at = self.fields + 28

    def blocks(self, data: bytes):
        """(where the block's checksum lies, where its bytes start, its size) for each block."""
        at = self.data
        while at < self.data_end:
            size = struct.unpack_from("<i", data, at)[0]
            yield at + 4, at + 8, size
            at += 8 + size


def run_installer(exe, target: str, name: str, deadline: float = 90):
    """Runs EXE /a into TARGET as product NAME; clicks away an error box. Returns the exit
    code and the titles and texts of the windows it showed."""
    shown, seen = [], set()
    with vdwine.start(exe, "/a", f"/d:{target}", f"/n:{name}") as program:
        end = time.monotonic() + deadline
        while not program.ended(timeout=0.5):
            if time.monotonic() > end:
                return None, shown + [("(still running)", "")]
            for window in program.windows():
                if window.hwnd in seen:
                    continue
                seen.add(window.hwnd)
                box = "OK" in window.buttons()
                shown.append((window.title, window.message if box else window.texts()))
                if box:
                    window.click(text="OK")
        return program.wait(), shown


def files_under(folder):
    if not folder.exists():
        return {}
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


class ByteFlips(vdwine.WineTestCase):
    """A few hundred single-bit flips over the header (every byte), settings and data."""

    FILES = {
        "files/readme.txt": b"read me\r\n" * 40,
        "files/bin/tool.bin": random.Random(7).randbytes(5000),
        "files/bin/deep/notes.txt": b"notes " * 300,
    }

    def test_no_flip_installs_other_bytes_and_damage_writes_nothing(self):
        name, work = scratch_product(self, "VdFlip")
        setup = install_helpers.build(work / "project", f"""
[product]
name = "{name}"

[[files]]
source = "files"
""", self.FILES)
        data = setup.read_bytes()
        package = Package(data)
        rng = random.Random(2024)
        offsets = list(range(package.start, package.settings))  # the whole header
        offsets += rng.sample(range(package.settings, package.data), 80)
        offsets += rng.sample(range(package.data, package.data_end), 80)
        expected = {k[len("files/"):]: v for k, v in self.FILES.items()}

        def one(index: int, offset: int):
            damaged = bytearray(data)
            damaged[offset] ^= 1 << rng_bits[index]
            exe = work / f"flip{index}.exe"
            exe.write_bytes(bytes(damaged))
            product = f"{name}-{index}"
            code, shown = run_installer(exe, f"C:\\{name}\\t{index}", product)
            installed = files_under(work / f"t{index}")
            registered = vdwine.reg("query", rf"{UNINSTALL}\{product}", check=False).returncode == 0
            if registered:
                vdwine.reg("delete", rf"{UNINSTALL}\{product}", "/f", check=False)
            return offset, code, shown, installed, registered

        rng_bits = [rng.randrange(8) for _ in offsets]
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(one, range(len(offsets)), offsets))

        faults = []
        for offset, code, shown, installed, registered in results:
            where = f"flip at +{offset - package.start:#x}"
            titles = [title for title, _ in shown]
            if code is None or any(title != "Error" for title in titles):
                faults.append(f"{where}: crashed or hung: {shown}")
                continue
            if code != 1:
                faults.append(f"{where}: exit code {code}")
            # Every byte flipped here lies in the header or under a checksum.
            if installed or registered or not titles:
                faults.append(f"{where}: installed {sorted(installed)} "
                              f"(registered: {registered}) after {shown}")
            for path, content in installed.items():
                if expected.get(path) != content:
                    faults.append(f"{where}: {path} holds other bytes")
        self.maxDiff = None
        self.assertEqual(faults, [])


class DamagedRecord(vdwine.WineTestCase):
    """A record whose data fails its own checksum, found after two files are written."""

    def test_files_and_folders_written_before_it_are_taken_back(self):
        name, work = scratch_product(self, "VdHalf")
        third = b"the third file, damaged in the package " * 20
        setup = install_helpers.build(work / "project", f"""
[product]
name = "{name}"

[package]
compress = false

[[files]]
source = "files/first.txt"

[[files]]
source = "files/sub/dir/second.txt"
destination = 'sub\\dir\\'

[[files]]
source = "files/third.txt"
""", {"files/first.txt": b"first", "files/sub/dir/second.txt": b"second",
      "files/third.txt": third})
        data = bytearray(setup.read_bytes())
        package = Package(bytes(data))
        at = data.index(third, package.data)
        data[at + 5] ^= 0x20
        # The block and the data area are made to match again: only the record's own
        # checksum is left to find the damage.
        for sum_at, start, size in package.blocks(bytes(data)):
            if start <= at < start + size:
                struct.pack_into("<I", data, sum_at, checksum(bytes(data[start:start + size])))
        struct.pack_into("<I", data, package.data_checksum_at,
                         checksum(bytes(data[package.data:package.data_end])))
        damaged = work / "damaged.exe"
        damaged.write_bytes(bytes(data))

        folder = work / "App"
        folder.mkdir()
        (folder / "mine.txt").write_bytes(b"was here before")
        code, shown = run_installer(damaged, f"C:\\{name}\\App", name)
        self.assertEqual(code, 1)
        self.assertEqual(len(shown), 1, shown)
        self.assertTrue(shown[0][1].endswith("Error code: 100"), shown)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["mine.txt"])
        self.assertEqual((folder / "mine.txt").read_bytes(), b"was here before")
        self.assertNotEqual(vdwine.reg("query", rf"{UNINSTALL}\{name}", check=False).returncode, 0)

        # The same package undamaged installs all three.
        code, shown = run_installer(setup, f"C:\\{name}\\App", name)
        self.assertEqual((code, shown), (1, []))
        self.assertEqual((folder / "third.txt").read_bytes(), third)
        self.assertEqual((folder / "sub" / "dir" / "second.txt").read_bytes(), b"second")


class UnusableFolder(vdwine.WineTestCase):
    """/a with a folder on a drive that does not exist."""

    def test_not_registered_and_reported_when_errors_are_shown(self):
        for shown_errors in (False, True):
            with self.subTest(errors_in_automatic_mode=shown_errors):
                name, work = scratch_product(self, "VdNoDrive")
                setup = install_helpers.build(work / "project", f"""
[product]
name = "{name}"

[install]
errors_in_automatic_mode = {str(shown_errors).lower()}

[[files]]
source = "files"
""", {"files/one.txt": b"one"})
                code, shown = run_installer(setup, "Q:\\nodrive\\App", name)
                self.assertEqual(code, 1)
                if shown_errors:
                    self.assertEqual(len(shown), 1, shown)
                    self.assertTrue(shown[0][1].startswith("Could not create the folder\r\n"
                                                           "Q:\\nodrive\\App\r\n\r\n"), shown)
                else:
                    self.assertEqual(shown, [])
                self.assertNotEqual(
                    vdwine.reg("query", rf"{UNINSTALL}\{name}", check=False).returncode, 0)


if __name__ == "__main__":
    unittest.main()
