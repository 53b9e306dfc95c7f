"""A branded setup.exe, built with the real builder: the project's icon (every frame, a PNG
one too) and its version resource in place of the engine's, whether the new resources fit
the engine's own resource section or need a new one; binutils and Windows read them; the
installer still finds its package and installs; the installed uninstaller shows the
product's icon, or the [uninstall] icon when there is one."""

import json
import shutil
import struct
import subprocess
import unittest
import zlib

import peresources
import vdwine
from install_helpers import UNINSTALL, VELDRANE, build

OBJDUMP = shutil.which("i686-w64-mingw32-objdump")


def bitmap_frame(size: int, bgra: bytes) -> bytes:
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bgra * (size * size) + mask


def png_frame(size: int, rgba: bytes) -> bytes:
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + rgba * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def icon_file(frames) -> bytes:
    """frames: [(size, image)]; a PNG frame's entry leaves planes and depth at 0."""
    out, offset = struct.pack("<HHH", 0, 1, len(frames)), 6 + 16 * len(frames)
    for size, image in frames:
        png = image.startswith(b"\x89PNG")
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 0 if png else 1,
                           0 if png else 32, len(image), offset)
        offset += len(image)
    return out + b"".join(image for _, image in frames)


SMALL = [(16, bitmap_frame(16, b"\x10\x80\x20\xFF")), (256, png_frame(256, b"\x20\x40\x80\xFF"))]
# 64 KiB of pixels: more than the engine's resource section holds.
LARGE = [(128, bitmap_frame(128, b"\x55\x66\x77\xFF")), (32, bitmap_frame(32, b"\x01\x02\x03\xFF"))]
UNINSTALLER = [(16, bitmap_frame(16, b"\xF0\x0F\x33\xFF"))]

PRODUCTS = {
    # key: (icon frames, [product] lines, more tables)
    "small": (SMALL, 'version = "2.5.1"\ncopyright = "© 2026 Example Publisher"\n', ""),
    "large": (LARGE, 'version = "3.0 beta"\nsetup_description = "Bränd Installer"\n',
              '[uninstall]\nicon = "uninstaller.ico"\n'),
}


def install(setup, target: str) -> int:
    with vdwine.start(setup, cmdline=f'/a /d:"{target}"') as program:
        if not program.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def frames_of(path):
    return [(w, h, bits, image) for w, h, bits, image in
            peresources.program_icon(peresources.resources(path.read_bytes()))]


def expected_frames(frames):
    return [(size, size, 32, image) for size, image in frames]


class Branded(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = vdwine.drive_c() / vdwine.unique_name("VdBrand")
        cls.products = {}
        for key, (frames, product, more) in PRODUCTS.items():
            name = vdwine.unique_name(f"VdBrand{key.title()}")
            toml = (f'[product]\nname = "{name}"\npublisher = "Example Publisher"\n'
                    f'icon = "product.ico"\n{product}\n{more}\n[[files]]\nsource = "files"\n')
            folder = cls.work / key
            build(folder, toml, {"files/app.txt": "application", "product.ico": icon_file(frames),
                                 "uninstaller.ico": icon_file(UNINSTALLER)})
            # Built again under its own name, which the version resource must carry.
            branded = folder / f"{name}-setup.exe"
            subprocess.run([str(VELDRANE), "build", str(folder / "project.toml"), "-o",
                            str(branded)], check=True, capture_output=True)
            target = f"C:\\{cls.work.name}\\{key}\\Program Files\\Product"
            cls.products[key] = {
                "name": name, "setup": branded, "target": target,
                "report": json.loads(subprocess.run(
                    [str(VELDRANE), "inspect", "--json", str(branded)], capture_output=True,
                    text=True, check=True).stdout),
                "exit": install(branded, target),
                "entry": vdwine.reg_values(rf"{UNINSTALL}\{name}"),
            }

    @classmethod
    def tearDownClass(cls):
        for p in cls.products.values():
            vdwine.reg("delete", rf"{UNINSTALL}\{p['name']}", "/f", check=False)
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_setup_carries_every_frame_of_the_projects_icon(self):
        for key, p in self.products.items():
            with self.subTest(key):
                self.assertEqual(frames_of(p["setup"]), expected_frames(PRODUCTS[key][0]))

    def test_the_engines_other_resources_are_unchanged(self):
        engine = peresources.resources(vdwine.engine_exe().read_bytes())
        own = {k for k in engine if k[0] in (peresources.RT_ICON, peresources.RT_GROUP_ICON,
                                             peresources.RT_VERSION)}
        for key, p in self.products.items():
            with self.subTest(key):
                res = peresources.resources(p["setup"].read_bytes())
                self.assertIn((peresources.RT_MANIFEST, 1, 1033), res)
                for k in engine.keys() - own:
                    self.assertEqual(res.get(k), engine[k], k)

    @unittest.skipUnless(OBJDUMP, "mingw binutils not installed")
    def test_binutils_find_the_resources_where_they_went(self):
        for key, p in self.products.items():
            with self.subTest(key):
                out = subprocess.run([OBJDUMP, "-p", "-h", str(p["setup"])], capture_output=True,
                                     text=True, check=True).stdout
                self.assertRegex(out, r"Entry 2 [0-9a-f]{8} [0-9a-f]{8} Resource Directory \[\.rsrc\]")
                self.assertRegex(out, r"Entry 5 [0-9a-f]{8} [0-9a-f]{8} Base Relocation Directory \[\.reloc\]")
                # Grown in place, with the relocations moved up behind it: no dead copy.
                self.assertNotIn(".oldrsrc", out)

    def test_version_resource_is_the_products(self):
        expected = {
            "small": {"FileVersion#": (2, 5, 1, 0), "FileVersion": "2.5.1",
                      "LegalCopyright": "© 2026 Example Publisher"},
            "large": {"FileVersion#": (0, 0, 0, 0), "FileVersion": "3.0 beta",
                      "FileDescription": "Bränd Installer"},
        }
        for key, p in self.products.items():
            with self.subTest(key):
                info = peresources.version_info(peresources.resources(p["setup"].read_bytes()))
                want = {"ProductName": p["name"], "CompanyName": "Example Publisher",
                        "FileDescription": f"{p['name']} Setup", "ProductVersion": expected[key]["FileVersion"],
                        "ProductVersion#": expected[key]["FileVersion#"],
                        "OriginalFilename": p["setup"].name, "table": "040904B0",
                        "Translation": [0x04B00409], **expected[key]}
                self.assertEqual({k: info.get(k) for k in want}, want)
                self.assertEqual("LegalCopyright" in info, key == "small")

    def test_windows_reads_the_version(self):
        for key, p in self.products.items():
            with self.subTest(key):
                out = vdwine.wine(vdwine.tool("fileversion"), vdwine.win_path(p["setup"])).stdout
                seen = json.loads(out.strip().splitlines()[-1])
                self.assertEqual(seen["ProductName"], p["name"])
                self.assertEqual(seen["OriginalFilename"], p["setup"].name)
                self.assertEqual(seen["fileVersion"], "2.5.1.0" if key == "small" else "0.0.0.0")

    def test_inspect_shows_icon_and_version(self):
        for key, p in self.products.items():
            with self.subTest(key):
                res = p["report"]["resources"]
                frames = [(f["width"], f["height"], f["bitCount"], f["format"], f["image"]["size"])
                          for f in res["icon"]["frames"]]
                self.assertEqual(frames, [(s, s, 32, "png" if i.startswith(b"\x89PNG") else "bitmap",
                                           len(i)) for s, i in PRODUCTS[key][0]])
                self.assertEqual(res["version"]["strings"]["ProductName"], p["name"])
                self.assertEqual(res["version"]["translations"], ["0409 1200"])
                section = p["report"]["section"]
                self.assertTrue(section["peChecksumMatches"])
                self.assertTrue(p["report"]["header"]["stubChecksumMatches"])

    def test_installs_and_its_uninstaller_shows_the_right_icon(self):
        for key, p in self.products.items():
            with self.subTest(key):
                self.assertEqual(p["exit"], 1)
                folder = vdwine.unix_path(p["target"])
                self.assertEqual((folder / "app.txt").read_text(), "application")
                self.assertEqual(p["entry"]["DisplayName"].data, p["name"])
                uninstaller = folder / "uninstall" / "uninstall.exe"
                # The uninstaller is made from the running setup.exe: the product's icon and
                # version, unless [uninstall] icon replaces the icon at installation.
                want = UNINSTALLER if key == "large" else PRODUCTS[key][0]
                self.assertEqual(frames_of(uninstaller), expected_frames(want))
                info = peresources.version_info(peresources.resources(uninstaller.read_bytes()))
                self.assertEqual(info["ProductName"], p["name"])


if __name__ == "__main__":
    unittest.main()
