"""The wizard's folder page, Start-menu page and progress window as a user meets them in a
real installer: their texts in each layout, the space lines, the folders the installer refuses
(and says why), the Start-menu names it does not take, and Cancel on each of them."""

import re
import shutil
import subprocess

import vdwine
from install_helpers import UNINSTALL, build, scratch_product

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
# Controls of the wizard's templates.
OK, CANCEL, BAR, PROMPT, BROWSE, EDIT = 1001, 1003, 1007, 1009, 1013, 1015
SIDE, BAND, LINE1, LINE2, NEEDED, FREE = 1021, 1032, 1034, 1035, 1036, 1037
LAYOUTS = ["plain", "picture", "header"]
BACKGROUND = "ZIV Window Class"
SHOTS = vdwine.build_dir()  # screenshots to look at after a run
FILES = {"files/one.txt": b"one"}


def project(name: str, install: str = "", wizard: str = "", more: str = "") -> str:
    return f"""
[product]
name = "{name}"

[install]
exit_codes = "detailed"
{install}
[wizard]
greeting = false
{wizard}
{more}
[[files]]
source = "files/one.txt"
"""


def texts(window) -> dict:
    """Control texts by id; a button's leading space (it carries an icon) left out."""
    return {c["id"]: c["text"].lstrip(" ") for c in window.controls}


def template_of(window) -> str:
    """Which of the three templates a page came from: its picture panel or header band."""
    ids = {c["id"] for c in window.controls}
    return "picture" if SIDE in ids else "header" if BAND in ids else "plain"


class WizardFolders(vdwine.WineTestCase):
    def setUp(self):
        self.name, self.work = scratch_product(self, "VdWiz")
        self.target = f"C:\\{self.name}\\App"
        self.title = f"{self.name} Setup"  # message 65 (and 20)

    def setup_exe(self, label: str, **parts):
        return build(self.work / label, project(self.name, **parts), FILES)

    def page(self, program, layout: str, page_text: str):
        """The page as it shows in LAYOUT: captioned by its page text, or by the general
        title with the page text in the header."""
        window = program.wait_window(self.title if layout == "header" else page_text)
        self.assertEqual(template_of(window), layout)
        if layout == "header":
            self.assertEqual(texts(window)[LINE2], page_text)
        return window

    def assert_over_background(self, program, window):
        """WINDOW is owned by PROGRAM's background window (on unless a project turns it off)."""
        backgrounds = [w.hwnd for w in program.windows() if w.cls == BACKGROUND]
        self.assertEqual(len(backgrounds), 1, program.windows())
        self.assertEqual(window.data["owner"], backgrounds[0])

    def box(self, program, title: str, text: str):
        """The message box of PROGRAM titled TITLE whose message holds TEXT."""
        for _ in range(120):
            for w in program.windows():
                if w.title == title and any(c["id"] == 0xFFFF and text in c["text"]
                                            for c in w.controls):
                    return w
            if program.ended(timeout=0.5):
                self.fail(f"ended with {program.wait()} without the box {text!r}")
        self.fail(f"no box {text!r}; shown: {program.windows()}")

    def answer(self, program, title: str, button: int, text: str = ""):
        self.box(program, title, text).click(id=button)

    def installed(self) -> bool:
        return (vdwine.unix_path(self.target) / "one.txt").exists()

    def registered(self) -> bool:
        return bool(vdwine.reg_values(rf"{UNINSTALL}\{self.name}"))

    def finish(self, program, code: int = 0):
        """The end of a successful run: the closing notice, then the exit code."""
        if code == 0:
            # Nothing to launch or view: a message box rather than the summary page.
            self.answer(program, "Installation Complete", IDOK,
                        f"{self.name} has been installed successfully.")
        self.assertEqual(program.wait(timeout=120), code)

    def cancelled(self, program):
        self.answer(program, "Cancelled", IDOK, "The installation has been cancelled.")
        self.assertEqual(program.wait(), 1602)
        self.assertFalse(self.installed())
        self.assertFalse(self.registered())
        # Nor the folders it made on the way.
        self.assertFalse(vdwine.unix_path(self.target).exists())

    def test_folder_page_in_each_layout_then_the_start_menu_page(self):
        free_drive = shutil.disk_usage(vdwine.drive_c()).free
        for layout in LAYOUTS:
            with self.subTest(layout=layout):
                # A fresh product each time: over an installed one the page is not shown.
                self.name, self.work = scratch_product(self, f"VdWiz{layout}")
                self.target, self.title = f"C:\\{self.name}\\App", f"{self.name} Setup"
                ask_start_menu = layout == "header"  # OK then leads on to that page
                setup = self.setup_exe(
                    layout, install="extra_space = 1099511627776\n",
                    wizard=f'folder_layout = "{layout}"\nstart_menu_layout = "{layout}"\n',
                    more=f"[start_menu]\nask = {str(ask_start_menu).lower()}\n")
                program = self.start(setup)
                page = self.page(program, layout, "Installation Folder")
                t = texts(page)
                self.assertEqual(t[PROMPT], f"Choose the folder in which to install {self.name}:")
                self.assertTrue(t[EDIT].endswith(f"\\{self.name}"), t[EDIT])
                self.assertEqual((t[OK], t[CANCEL], t[BROWSE]),
                                 ("&Next" if ask_start_menu else "&Install", "Cancel", "&Browse..."))
                # 1 TiB of extra space outweighs the rest; the free space is the drive's.
                self.assertEqual(t[NEEDED], "Space required: 1.00 TB")
                m = re.fullmatch(r"Space available: (\d+\.\d\d) (KB|MB|GB|TB)", t[FREE])
                self.assertTrue(m, t[FREE])
                shown = float(m.group(1)) * 1024 ** ("KMGT".index(m.group(2)[0]) + 1)
                self.assertAlmostEqual(shown / free_drive, 1, delta=0.05)
                vdwine.screenshot(SHOTS / f"wizard-folder-{layout}.png", page)
                self.assert_over_background(program, page)
                # Without a drive letter the free space stays as it was.
                page.set_text(r"\\server\share\App", id=EDIT)
                self.assertEqual(texts(page.refresh())[FREE], t[FREE])

                # Not enough space: No asks for the folder again, Yes goes on.
                for button in (IDNO, IDYES):
                    page.set_text(self.target, id=EDIT)
                    page.click(id=OK)
                    self.answer(program, self.title, button, "There may not be enough free disk space")
                    if button == IDNO:
                        page = self.page(program, layout, "Installation Folder")
                if ask_start_menu:
                    self.start_menu_page(program)
                self.finish(program)
                self.assertTrue(self.installed())
                entry = vdwine.reg_values(rf"{UNINSTALL}\{self.name}")
                self.assertEqual(entry["ProductStartMenu"].data,
                                 "Vendor\\Tools" if ask_start_menu else self.name)

    def start_menu_page(self, program):
        page = self.page(program, "header", "Start Menu Folder")
        t = texts(page)
        self.assertEqual(t[PROMPT], f"Choose the Start menu folder for the shortcuts of {self.name}:")
        self.assertEqual((t[EDIT], t[OK], t[CANCEL], t[BROWSE]),
                         (self.name, "&Install", "Cancel", "&Browse..."))
        vdwine.screenshot(SHOTS / "wizard-start-menu-header.png", page)
        self.assert_over_background(program, page)
        for name, allowed in [("Tools\\Sub", True), ("\\Tools", False), ("Tools\\\\Sub", False),
                              ("A:B", False), ("", True), ("A|B", False), ("Vendor\\Tools", True)]:
            with self.subTest(start_menu=name):
                page.set_text(name, id=EDIT)
                self.assertEqual(page.refresh().control(id=OK)["enabled"], allowed)
        page.click(id=OK)

    def test_refused_folders_are_asked_for_again(self):
        # Root bypasses permissions; an immutable folder cannot be written even by root.
        locked = vdwine.drive_c() / self.name / "Locked"
        locked.mkdir(parents=True)
        subprocess.run(["chattr", "+i", str(locked)], check=True)
        self.addCleanup(subprocess.run, ["chattr", "-i", str(locked)], check=False)
        used = {d.name[0].upper() for d in (vdwine.prefix() / "dosdevices").iterdir()}
        missing = next(c for c in "QRSTUVWXY" if c not in used)
        cases = [
            ("C:\\", "cannot be installed in the root folder of a drive"),
            ("C:\\Program Files", "Please choose a folder inside C:\\Program Files, not that"),
            ("C:\\Program Files (x86)\\", "Please choose a folder inside C:\\Program Files (x86), not"),
            (f"{missing}:\\App", f"Drive {missing}: does not exist."),
            # The drive is checked first: no root message for the missing drive's root.
            (f"{missing}:\\", f"Drive {missing}: does not exist."),
            (vdwine.win_path(locked), f"This folder cannot be written to:\r\n\r\n{vdwine.win_path(locked)}"),
            ("App", "Please enter the full path of a folder"),
        ]
        program = self.start(self.setup_exe("refusals", wizard="confirm_folder = true\n"))
        page = self.page(program, "header", "Installation Folder")
        for folder, message in cases:
            with self.subTest(folder=folder):
                page.set_text(folder, id=EDIT)
                page.click(id=OK)
                if folder == vdwine.win_path(locked):  # it passes the rules: confirmed first
                    self.answer(program, "Installation Folder", IDYES, "in this existing folder")
                self.answer(program, "Error", IDOK, message)
                page = self.page(program, "header", "Installation Folder")
        # An accepted folder is confirmed first (message 23 under title 24): No asks again.
        for button in (IDNO, IDYES):
            page.set_text(f"  {self.target}  ", id=EDIT)
            page.click(id=OK)
            self.answer(program, "Installation Folder", button,
                        f"will be installed in this new folder:\r\n\r\n{self.target}\r\n")
            if button == IDNO:
                page = self.page(program, "header", "Installation Folder")
        self.finish(program)
        self.assertTrue(self.installed())

    def test_cancel_on_either_page_installs_nothing(self):
        for how in ["folder page Cancel", "folder page closed", "start-menu page Cancel"]:
            with self.subTest(how=how):
                self.name, self.work = scratch_product(self, "VdWizCancel")
                self.target, self.title = f"C:\\{self.name}\\App", f"{self.name} Setup"
                program = self.start(self.setup_exe("cancel", more="[start_menu]\nask = true\n"))
                page = self.page(program, "header", "Installation Folder")
                if how == "folder page closed":
                    page.close()
                elif how == "folder page Cancel":
                    page.click(id=CANCEL)
                else:
                    page.set_text(self.target, id=EDIT)
                    page.click(id=OK)
                    self.page(program, "header", "Start Menu Folder").click(id=CANCEL)
                self.cancelled(program)

    def test_progress_window_in_each_layout_and_its_cancel(self):
        cases = [
            # layout, Cancel offered, the answer to the Cancel question
            ("plain", True, IDNO),
            ("picture", True, IDYES),
            ("header", False, None),
        ]
        for layout, cancel, answer in cases:
            with self.subTest(layout=layout):
                self.name, self.work = scratch_product(self, f"VdWizProgress{layout}")
                self.target, self.title = f"C:\\{self.name}\\App", f"{self.name} Setup"
                # Each status stays for 4 s, long enough to press Cancel.
                wizard = (f'progress_layout = "{layout}"\nallow_cancel = {str(cancel).lower()}\n'
                          "ask_folder = false\n")
                if layout == "plain":
                    wizard += 'progress_horizontal = "left"\nprogress_vertical = "top"\n'
                setup = self.setup_exe(layout, install="pause = 4000\n",
                                       wizard=wizard)
                program = self.start(setup, f"/d:{self.target}")
                window = self.page(program, layout, "Installing files...")
                t = texts(window)
                self.assertEqual(t[PROMPT], f"Please wait while {self.name} is being installed.")
                self.assertEqual(window.control(id=CANCEL)["enabled"], cancel)
                if layout == "plain":
                    self.assertEqual(window.data["rect"][:2], [0, 0])
                vdwine.screenshot(SHOTS / f"wizard-progress-{layout}.png", window)
                self.assert_over_background(program, window)
                if not cancel:
                    window.close()  # asks nothing and goes on
                    self.finish(program)
                    continue
                window.click(id=CANCEL)
                box = self.box(program, self.title, "Do you really want to cancel the installation?")
                self.assertEqual(box.data["owner"], window.hwnd)
                self.assertEqual([b.strip() for b in box.buttons()], ["&Yes", "&No"])
                box.click(id=answer)
                if answer == IDYES:
                    self.cancelled(program)
                else:
                    self.finish(program)
                    self.assertTrue(self.installed())
                    self.assertTrue(self.registered())


if __name__ == "__main__":
    import unittest
    unittest.main()
