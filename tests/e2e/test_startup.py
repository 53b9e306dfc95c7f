"""Start-up of the bare engine (no package): command-line errors, the usage asked for, the
no-package message,
the limit of examined switches and the uninstall road, seen as a user sees them."""

import shutil
import unittest

import vdwine

ENGINE = vdwine.engine_exe()

USAGE = (
    "%s\r\n\r\nUsage:\r\n%s [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] [/d:\"dir\"] "
    "[/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n\r\n"
    "/a                  \tAutomatic mode.\r\n"
    "/d:\"dir\"        \tOverride installation path.\r\n"
    "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
    "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
    "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
    "/n:\"name\"\tOverride product name.\r\n"
    "/u:\"name\"\tUninstall product by name.\r\n"
    "/r:\"program\"\tRun the specified program after a successful installation."
)

NO_PACKAGE = (
    "This program performs installations and uninstallations.\r\n"
    "There is no installation data present.\r\n"
    "No uninstallation parameters were specified.\r\n\r\n"
    "You should not delete this program or execute it directly."
)


def usage(message: str, program: str = "veldrane-engine.exe") -> str:
    return USAGE.replace("%s", message, 1).replace("%s", program, 1)


def illegal(atom):
    return usage("Illegal command line atom:\r\n" + atom)


def unexpected(atom):
    return usage("Unexpected command line parameter:\r\n" + atom)


NAME_REQUIRED = usage("Product name required")

# (command line after the program's path, text of the "Error" box)
ERROR_CASES = [
    ("/x", illegal("/x")),
    ("-x", illegal("-x")),
    ("foo", unexpected("foo")),
    ('"/x y"', unexpected('"/x y"')),  # a quoted stretch keeps its quotes in the atom
    ("/u", NAME_REQUIRED),
    ("/U", NAME_REQUIRED),
    ("/u:", NAME_REQUIRED),
    ("/uninstall:x", NAME_REQUIRED),  # U is a prefix; the colon is not right after it
    ("/A /MIN /min /x", illegal("/x")),
    ("/a\t/x", illegal("/x")),
    ('/d:"C:\\Program Files\\X" /q', illegal("/q")),  # the quoted folder is one atom
    ('/n:"My Product" foo', unexpected("foo")),
    ('/d:"C:\\x"y /q', illegal("/q")),
    ("/r:prog.exe", illegal("/r:prog.exe")),  # /r: and /b1: to /b3: need the opening quote
    ("/b1:echo", illegal("/b1:echo")),
    ("/b4:\"echo\"", illegal("/b4:\"echo\"")),
    ("/dir", illegal("/dir")),
    ('/u:"Name" /x', illegal("/x")),  # the whole line is parsed before a road is taken
    (" ".join(["/a"] * 18 + ["/x"]), illegal("/x")),  # the 19th atom is still examined
    ("", NO_PACKAGE),
    ("/a /d:C:\\X /n:Name", NO_PACKAGE),
    (" ".join(["/a"] * 19 + ["/x"]), NO_PACKAGE),  # the 20th is ignored
    ('/d:"C:\\never closed /x', NO_PACKAGE),  # an open quote takes the rest of the line
]


class Startup(vdwine.WineTestCase):
    def expect_error_box(self, exe, cmdline: str, text: str):
        program = self.start(exe, cmdline=cmdline)
        box = program.wait_window("Error")
        self.assertEqual(box.message, text)
        self.assertEqual(box.buttons(), ["OK"])
        self.assertTrue(any(c.get("icon") for c in box.controls), "the box shows no icon")
        box.click(text="OK")
        self.assertEqual(program.wait(), 1)

    def test_error_boxes(self):
        for cmdline, text in ERROR_CASES:
            with self.subTest(cmdline=cmdline):
                self.expect_error_box(ENGINE, cmdline, text)

    def test_usage_names_the_program_by_its_own_file_name(self):
        folder = vdwine.drive_c() / vdwine.unique_name("VdStartup")
        folder.mkdir()
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        renamed = folder / "Product Setup 2.exe"
        shutil.copy(ENGINE, renamed)
        self.expect_error_box(renamed, "/x", usage("Illegal command line atom:\r\n/x", "Product Setup 2.exe"))

    def test_usage_asked_for_shows_alone_and_ends_with_0(self):
        # No package is read first, so the code is 0 whatever an installer's form.
        alone = USAGE.replace("%s\r\n\r\n", "", 1).replace("%s", "veldrane-engine.exe", 1)
        for cmdline in ["/?", "-?", "/h", "/HELP", "/a /? /x"]:
            with self.subTest(cmdline=cmdline):
                program = self.start(ENGINE, cmdline=cmdline)
                box = program.wait_window("Veldrane Setup")
                self.assertEqual(box.message, alone)
                self.assertEqual(box.buttons(), ["OK"])
                box.click(text="OK")
                self.assertEqual(program.wait(), 0)

    def test_uninstall_road_ends_with_code_0(self):
        # What the uninstaller says about a product that is not installed is its own
        # business; start-up must end this road with 0 whatever it reported.
        name = vdwine.unique_name("VdNoSuchProduct")
        for cmdline in [f'/u:"{name}"', f"/U:{name} /a"]:
            with self.subTest(cmdline=cmdline):
                program = self.start(ENGINE, cmdline=cmdline)
                for title, text in answer_boxes_until_exit(program):
                    self.assertNotIn("Usage:", text, "the uninstall road showed the usage text")
                self.assertEqual(program.wait(), 0)


def answer_boxes_until_exit(program, limit: int = 5) -> list:
    """Presses OK on each message box the program shows until it ends; (title, text) of each."""
    answered = []
    while not program.ended(timeout=1) and len(answered) < limit:
        for box in program.windows():
            if box.cls == "#32770" and "OK" in box.buttons():
                answered.append((box.title, box.message))
                box.click(text="OK")
    return answered


if __name__ == "__main__":
    unittest.main()
