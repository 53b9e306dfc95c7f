"""A file far larger than a decoded block is written as its blocks are decoded, with the
same result as a small one: its bytes, the checks that read it back, and its removal when
its data turns out damaged."""

import random
import struct
import unittest

import install_helpers
import vdwine
from install_helpers import UNINSTALL, scratch_product
from test_damaged_packages import Package, checksum, run_installer

BIG = random.Random(40).randbytes(1 << 20) * 40 + b"tail"


class LargeFile(vdwine.WineTestCase):
    def build(self, name, work, extra: str = ""):
        return install_helpers.build(work / "project", f"""
[product]
name = "{name}"

[install]
verify_files = true
{extra}
[[files]]
source = "files"
""", {"files/big.bin": BIG, "files/small.txt": b"small"})

    def test_installed_with_its_bytes_and_verified(self):
        name, work = scratch_product(self, "VdLarge")
        setup = self.build(name, work)
        code, shown = run_installer(setup, f"C:\\{name}\\App", name, deadline=240)
        self.assertEqual((code, shown), (1, []))
        folder = work / "App"
        self.assertEqual((folder / "big.bin").read_bytes(), BIG)
        self.assertEqual((folder / "small.txt").read_bytes(), b"small")

    def test_damaged_data_removes_the_file_written_from_it(self):
        # Found at the record's end (its own sum), or in a block half-way, with the file open.
        for block_fixed, error in ((True, 100), (False, 62)):
            with self.subTest(error=error):
                self.damaged_run(block_fixed, error)

    def damaged_run(self, block_fixed: bool, error: int):
        name, work = scratch_product(self, "VdLargeBad")
        setup = install_helpers.build(work / "project", f"""
[product]
name = "{name}"

[package]
compress = false

[[files]]
source = "files"
""", {"files/big.bin": BIG})
        data = bytearray(setup.read_bytes())
        package = Package(bytes(data))
        at = data.index(BIG[30 << 20:(30 << 20) + 64], package.data)
        data[at] ^= 0x01
        for sum_at, start, size in package.blocks(bytes(data)):
            if block_fixed and start <= at < start + size:
                struct.pack_into("<I", data, sum_at, checksum(bytes(data[start:start + size])))
        struct.pack_into("<I", data, package.data_checksum_at,
                         checksum(bytes(data[package.data:package.data_end])))
        damaged = work / "damaged.exe"
        damaged.write_bytes(bytes(data))
        code, shown = run_installer(damaged, f"C:\\{name}\\App", name, deadline=240)
        self.assertEqual(code, 1)
        self.assertEqual(len(shown), 1, shown)
        self.assertTrue(shown[0][1].endswith(f"Error code: {error}"), shown)
        self.assertFalse((work / "App").exists())
        self.assertNotEqual(vdwine.reg("query", rf"{UNINSTALL}\{name}", check=False).returncode, 0)

if __name__ == "__main__":
    unittest.main()
