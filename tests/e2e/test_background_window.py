"""The background window as a user sees it, read from screenshots of the Xvfb screen: the
gradient's top and bottom colours (drawn by the system and, without msimg32.dll, in bands),
the title's place for each position, a tiled picture's columns and rows; and on the real
roads: the installer's window behind its closing box with the taskbar text as its caption,
none when the project turns it off, the uninstaller's from what the uninstall entry kept,
and a vendor's wizard picture in setup.exe's resources."""

import json
import subprocess
import struct
import time
import unittest
import zlib

import install_helpers
import peresources
import vdwine
from install_helpers import scratch_product

UISHOW = vdwine.tool("uishow")
CLASS = "ZIV Window Class"
RT_RCDATA = 10


def screen(test, name: str):
    """The screen as (width, height, RGB bytes); the PNG stays in the build folder."""
    path = vdwine.screenshot(vdwine.build_dir() / f"background-{name}.png")
    ppm = subprocess.run(["convert", str(path), "ppm:-"], check=True, capture_output=True).stdout
    # The header is four fields, each followed by one white-space byte; the pixels may
    # begin with one too.
    fields, at = [], 0
    for _ in range(4):
        end = at
        while ppm[end] not in b" \t\r\n":
            end += 1
        fields.append(ppm[at:end])
        at = end + 1
    test.assertEqual(fields[0], b"P6")
    return int(fields[1]), int(fields[2]), ppm[at:]


def settled(test, name: str, ready):
    """The screen once READY(shot) holds, or after three tries: scenarios beside this one
    may put a window of theirs over ours for a moment."""
    for _ in range(3):
        shot = screen(test, name)
        if ready(shot):
            break
        time.sleep(1)
    return shot


def pixel(shot, x: int, y: int):
    width, _, pixels = shot
    at = (y * width + x) * 3
    return tuple(pixels[at:at + 3])


def near(a, b, tolerance: int = 6) -> bool:
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def bitmap_file(width: int, height: int, colour) -> bytes:
    """A 24-bit bitmap whose first row and first column are red, the rest COLOUR."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(height)):
        row = b"".join(bytes((0, 0, 255)) if x == 0 or y == 0 else bytes(colour[::-1])
                       for x in range(width))
        rows.append(row + b"\0" * (stride - len(row)))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54) + info + bits


def palette_file(size: int) -> bytes:
    """An 8-bit bitmap: entry 0 (white) around a square of entry 1 (green) in the middle."""
    rows = b"".join(bytes(1 if size // 4 <= x < 3 * size // 4 and size // 4 <= y < 3 * size // 4
                          else 0 for x in range(size)) for y in range(size))
    palette = bytes((255, 255, 255, 0, 0, 255, 0, 0))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, len(rows), 0, 0, 2, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + 8 + len(rows), 0, 0, 54 + 8) + info + palette + rows


def alpha_file(size: int) -> bytes:
    """A 32-bit bitmap: transparent around an opaque blue square in the middle."""
    rows = b"".join(bytes((255, 0, 0, 255)) if size // 4 <= x < 3 * size // 4
                    and size // 4 <= y < 3 * size // 4 else bytes(4)
                    for y in range(size) for x in range(size))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 32, 0, len(rows), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + info + rows


def background_of(program, timeout: float = 60):
    """PROGRAM's background window, once it is there."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for window in program.windows():
            if window.cls == CLASS:
                return window
        if program.ended(timeout=0.2):
            break
    raise vdwine.HarnessError(f"no background window; windows: {program.windows()}")


class Drawing(vdwine.WineTestCase):
    def show(self, *values, env=None):
        program = self.start(UISHOW, "background", *values, env=env)
        window = background_of(program)
        time.sleep(1.0)  # the first paint
        return program, window

    def test_gradient_runs_from_the_top_colour_to_the_bottom_colour(self):
        cases = [
            # what, values, environment, top, middle, bottom
            ("gradient", ("top=0x0000FF", "bottom=0xFF0000"), None,
             (255, 0, 0), (128, 0, 127), (0, 0, 255)),
            ("bands without msimg32", ("top=0x0000FF", "bottom=0xFF0000"),
             {"WINEDLLOVERRIDES": "msimg32=d"}, (255, 0, 0), (128, 0, 127), (0, 0, 255)),
            ("one colour", ("top=0x00FF00", "bottom=0x00FF00"), None,
             (0, 255, 0), (0, 255, 0), (0, 255, 0)),
        ]
        for what, values, env, top, middle, bottom in cases:
            with self.subTest(what):
                program, window = self.show(*values, env=env)
                shot = settled(self, what.split()[0], lambda s: near(pixel(s, 5, 0), top, 4))
                width, height, _ = shot
                self.assertEqual(window.data["rect"], [0, 0, width, height])
                self.assertTrue(near(pixel(shot, 5, 0), top, 4), pixel(shot, 5, 0))
                self.assertTrue(near(pixel(shot, 5, height // 2), middle, 8),
                                pixel(shot, 5, height // 2))
                self.assertTrue(near(pixel(shot, 5, height - 1), bottom, 4),
                                pixel(shot, 5, height - 1))
                # Bands of height / 224 pixels (kept to 1..3) change colour only where one
                # band ends; the system's gradient changes wherever its steps fall.
                band = min(3, max(1, height // 224))
                steps = {y % band for y in range(1, height)
                         if pixel(shot, 5, y) != pixel(shot, 5, y - 1)}
                if "bands" in what:
                    self.assertEqual(steps, {0})
                elif what == "gradient":
                    self.assertGreater(len(steps), 1)
                program.kill()

    def test_transparent_parts_show_the_background(self):
        dark = (128, 0, 0)
        cases = [
            # what, file, extra values, corner, middle
            ("palette, entry 0 transparent", palette_file(64), ("tpi=0",), dark, (0, 255, 0)),
            ("palette, nothing transparent", palette_file(64), (), (255, 255, 255), (0, 255, 0)),
            ("alpha", alpha_file(64), (), dark, (0, 0, 255)),
        ]
        for what, data, extra, corner, middle in cases:
            with self.subTest(what):
                picture = vdwine.drive_c() / f"{vdwine.unique_name('VdPic')}.bmp"
                picture.write_bytes(data)
                self.addCleanup(picture.unlink)
                program, _ = self.show("top=0x000080", "bottom=0x000080", "mode=0", "share=100",
                                       f"picture={vdwine.win_path(picture)}", *extra)
                shot = settled(self, "transparent", lambda s: near(pixel(s, 10, 10), corner))
                width, height, _ = shot
                program.kill()
                self.assertTrue(near(pixel(shot, 10, 10), corner), pixel(shot, 10, 10))
                self.assertTrue(near(pixel(shot, width // 2, height // 2), middle),
                                pixel(shot, width // 2, height // 2))

    def test_close_request_leaves_it_standing(self):
        # It owns the wizard's dialogs; the user leaves through the wizard instead.
        program, window = self.show()
        window.close()
        time.sleep(0.5)
        self.assertEqual(window.refresh().cls, CLASS)
        self.assertFalse(program.ended())

    def title_box(self, shot):
        """The box around the white pixels on the black background, in the bands at the top
        and the bottom where titles stand (the middle is where other scenarios' boxes go)."""
        width, height, pixels = shot
        xs, ys = [], []
        for y in list(range(80)) + list(range(height - 80, height)):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            for x in range(0, width, 1):
                if row[3 * x] > 200 and row[3 * x + 1] > 200 and row[3 * x + 2] > 200:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    def test_title_stands_where_its_position_puts_it(self):
        for position in range(0, 7):
            with self.subTest(position=position):
                program, _ = self.show("top=0", "bottom=0", "title=HMH Setup", f"pos={position}",
                                       "shadow=0")
                shot = settled(self, f"title-{position}",
                               lambda s: (self.title_box(s) is None) == (position == 0))
                width, height, _ = shot
                box = self.title_box(shot)
                program.kill()
                if position == 0:
                    self.assertIsNone(box)
                    continue
                left, top, right, bottom = box
                column = (position - 1) % 3
                if column == 0:
                    self.assertLess(left, width // 200 + 8, box)
                elif column == 1:
                    self.assertLess(abs((left + right) // 2 - width // 2), 12, box)
                else:
                    self.assertGreater(right, width - width // 200 - 12, box)
                if position <= 3:
                    self.assertLess(top, 16, box)
                else:
                    self.assertGreater(bottom, height - 16, box)
                    self.assertLess(bottom, height - height // 400, box)

    def test_long_title_shrinks_to_fit_the_width(self):
        program, _ = self.show("top=0", "bottom=0", "title=" + "W" * 60, "pos=1", "shadow=0")
        shot = settled(self, "title-long", lambda s: self.title_box(s) is not None)
        left, top, right, bottom = self.title_box(shot)
        program.kill()
        self.assertLess(right, shot[0] - shot[0] // 200)  # inside the right edge
        self.assertLess(bottom - top, 30)  # well below the 26 points it started at

    def test_tiled_picture_fills_columns_and_rows(self):
        picture = vdwine.drive_c() / f"{vdwine.unique_name('VdTile')}.bmp"
        picture.write_bytes(bitmap_file(100, 100, (0, 0, 200)))
        self.addCleanup(picture.unlink)
        program, _ = self.show("top=0", "bottom=0", f"picture={vdwine.win_path(picture)}",
                               "mode=3", "share=100")
        shot = settled(self, "tiles", lambda s: near(pixel(s, 150, 150), (0, 0, 200)))
        width, height, _ = shot
        program.kill()
        red = lambda p: p[0] > 200 and p[1] < 60 and p[2] < 60
        columns = [x for x in range(width) if red(pixel(shot, x, 50))]
        rows = [y for y in range(height) if red(pixel(shot, 50, y))]
        self.assertEqual(columns, list(range(0, width, 100)))
        self.assertEqual(rows, list(range(0, height, 100)))
        self.assertTrue(near(pixel(shot, 150, 150), (0, 0, 200)))


PROJECT = """
[product]
name = "{name}"

[install]
folder = 'C:\\{name}'

# No pages: the closing box is the one window over the background.
[wizard]
show_progress = false
greeting = false
ask_folder = false

[background]
taskbar_text = "Veldrane Demo Installer"
{title}
top_color = "#204080"
bottom_color = "#102040"
{extra}
[[files]]
source = "files/one.txt"
"""


class Roads(vdwine.WineTestCase):
    def setup_exe(self, prefix: str, extra: str = "", title='title = "Veldrane Demo 1.0"',
                  product: str = "", install: str = ""):
        name, work = scratch_product(self, prefix)
        toml = PROJECT.format(name=name, extra=extra, title=title)
        toml = toml.replace("[product]\n", "[product]\n" + product, 1)
        toml = toml.replace("[install]\n", "[install]\n" + install, 1)
        files = {"files/one.txt": b"one", "side.bmp": bitmap_file(212, 424, (250, 200, 0))}
        return name, install_helpers.build(work / "project", toml, files)

    def closing_box(self, program):
        return program.wait_window("Installation Complete", timeout=180)

    def test_installer_window_stands_behind_the_closing_box(self):
        name, setup = self.setup_exe("VdBgRoad")
        with self.start(setup) as program:
            box = self.closing_box(program)
            window = background_of(program)
            self.assertEqual(window.title, "Veldrane Demo Installer")
            time.sleep(0.5)
            shot = settled(self, "installer",
                           lambda s: near(pixel(s, s[0] - 3, 40), (0x20, 0x40, 0x80)))
            width, height, _ = shot
            self.assertEqual(window.data["rect"], [0, 0, width, height])
            self.assertTrue(near(pixel(shot, width - 3, 40), (0x20, 0x40, 0x80)),
                            pixel(shot, width - 3, 40))
            self.assertTrue(near(pixel(shot, width - 3, height - 40), (0x10, 0x20, 0x40)),
                            pixel(shot, width - 3, height - 40))
            box.click(id=1)
            self.assertEqual(program.wait(), 1)

    def test_owns_the_greeting_page_and_stands_behind_it(self):
        # With its pages on, the wizard's first page belongs to the background window and
        # stands over it: the gradient around the page, the page's own face over its middle.
        name, work = scratch_product(self, "VdBgPage")
        toml = PROJECT.replace("greeting = false\n", 'layout = "picture"\n').format(
            name=name, extra="", title='title = "Veldrane Demo 1.0"')
        setup = install_helpers.build(work / "project", toml, {"files/one.txt": b"one"})
        with self.start(setup) as program:
            window = background_of(program)
            page = None
            for _ in range(120):
                pages = [w for w in program.windows()
                         if w.cls == "#32770" and any(c["id"] == 1001 for c in w.controls)]
                if pages:
                    page = pages[0]
                    break
                time.sleep(0.5)
            self.assertIsNotNone(page, program.windows())
            self.assertEqual(page.data["owner"], window.hwnd)
            left, top, right, bottom = page.data["rect"]
            middle = ((left + right) // 2, (top + bottom) // 2)
            shot = settled(self, "page", lambda s: near(pixel(s, s[0] - 3, 40), (0x20, 0x40, 0x80))
                           and not near(pixel(s, *middle), (0x20, 0x40, 0x80), 40))
            self.assertTrue(near(pixel(shot, shot[0] - 3, 40), (0x20, 0x40, 0x80)),
                            pixel(shot, shot[0] - 3, 40))
            self.assertFalse(near(pixel(shot, *middle), (0x20, 0x40, 0x80), 40),
                             pixel(shot, *middle))
            page.click(id=1001)
            self.closing_box(program).click(id=1)
            self.assertEqual(program.wait(), 1)

    def test_title_falls_back_to_message_0_and_hides_at_position_0(self):
        def white_at_top_left(shot):
            return any(near(pixel(shot, x, y), (255, 255, 255), 30)
                       for y in range(4, 30) for x in range(6, 200))
        cases = [
            # what, the title's lines in [background], title expected
            ("no title: message 0", "", True),
            ("hidden", 'title = "Veldrane Demo 1.0"\ntitle_position = "hidden"', False),
        ]
        for what, title, shown in cases:
            with self.subTest(what):
                _, setup = self.setup_exe("VdBgTitle", title=title)
                with self.start(setup) as program:
                    box = self.closing_box(program)
                    background_of(program)
                    shot = settled(self, "title-fallback", lambda s: white_at_top_left(s) == shown)
                    self.assertEqual(white_at_top_left(shot), shown)
                    box.click(id=1)
                    program.wait()

    def test_none_when_turned_off_or_automatic(self):
        cases = [
            # what, [background], [product] and [install] lines, the box to wait for
            ("turned off", "enabled = false\n", "", "", "Installation Complete"),
            # An automatic run shows no wizard; the refusal of this Windows is its one box.
            ("automatic", "", 'excluded_systems = ["10", "7", "8", "xp", "other"]\n',
             'mode = "automatic"\nerrors_in_automatic_mode = true\n', "Error"),
        ]
        for what, extra, product, install, title in cases:
            with self.subTest(what):
                _, setup = self.setup_exe("VdBgNone", extra, product=product, install=install)
                with self.start(setup) as program:
                    box = program.wait_window(title, timeout=180)
                    if what == "automatic":  # the system's name reads as it should
                        self.assertRegex(box.message, r"cannot be installed on Windows \w+\.$")
                    self.assertEqual([w for w in program.windows() if w.cls == CLASS], [])
                    box.click(id=1)
                    program.wait()

    def test_uninstaller_takes_its_look_from_the_entry(self):
        name, setup = self.setup_exe("VdBgUn", 'image = "side.bmp"\nimage_mode = "tile"\n')
        with self.start(setup, "/a") as program:
            self.assertTrue(program.ended(timeout=180), program.windows())
        values = vdwine.reg_values(rf"{install_helpers.UNINSTALL}\{name}")
        command = values["UninstallString"].data
        exe, rest = command[1:command.index('"', 1)], command[command.index('"', 1) + 1:]
        with self.start(vdwine.unix_path(exe), cmdline=rest.strip()) as running:
            question = running.wait_window(f"Uninstall {name}")
            window = background_of(running)
            self.assertEqual(window.title, "Veldrane Demo Installer")
            time.sleep(0.5)
            shot = settled(self, "uninstaller", lambda s: near(pixel(s, 0, 0), (255, 0, 0)))
            # The kept picture is tiled from the top left: its red first row and column.
            self.assertTrue(near(pixel(shot, 0, 0), (255, 0, 0)), pixel(shot, 0, 0))
            self.assertTrue(near(pixel(shot, 212, 5), (255, 0, 0)), pixel(shot, 212, 5))
            self.assertTrue(near(pixel(shot, 100, 100), (250, 200, 0)), pixel(shot, 100, 100))
            question.click(id=7)  # No: nothing is removed
            self.assertEqual(running.wait(), 1)

    def test_vendor_picture_replaces_the_engines(self):
        name, work = scratch_product(self, "VdBgArt")
        toml = PROJECT.format(name=name, extra="", title="").replace(
            "[wizard]\n", '[wizard]\nside_picture = "side.bmp"\n')
        side = bitmap_file(212, 424, (250, 200, 0))
        setup = install_helpers.build(work / "project", toml,
                                      {"files/one.txt": b"one", "side.bmp": side})
        report = json.loads(subprocess.run(
            [str(install_helpers.VELDRANE), "inspect", "--json", str(setup)], check=True,
            capture_output=True, text=True).stdout)
        pictures = report["resources"]["wizardPictures"]
        self.assertEqual({p["name"]: p["replaced"] for p in pictures},
                         {"side_picture": True, "header_picture": False, "icon_ok": False,
                          "icon_cancel": False, "icon_browse": False, "icon_retry": False})
        stored = {n: data for (t, n, _), data in
                  peresources.resources(setup.read_bytes()).items() if t == RT_RCDATA}
        self.assertEqual(sorted(stored), [2, 3, 4, 5, 6, 7])
        self.assertEqual(zlib.decompress(stored[2])[54:], side[54:])  # the same pixels


if __name__ == "__main__":
    unittest.main()
