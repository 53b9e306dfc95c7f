"""The installer's exit codes as a deployment tool sees them: with exit_codes = "detailed", 0 on
success, 3010 when a file waits for the restart, 1602 when the user cancels, 1603 on failure and
1618 while another installer runs; a classic installer ends with 1 in each of these cases."""

import shutil
import subprocess
import unittest

import vdwine
from install_helpers import UNINSTALL, build, hold, scratch_product
from test_install_files import place, utc
from test_package import PeLayout

# The code each form ends with, by outcome.
FORMS = {
    "detailed": {"success": 0, "restart": 3010, "cancelled": 1602, "failed": 1603, "busy": 1618},
    "classic": {"success": 1, "restart": 1, "cancelled": 1, "failed": 1, "busy": 1},
}


def project(name: str, form: str, extra: str = "") -> str:
    return f"""
[product]
name = "{name}"

[install]
exit_codes = "{form}"
{extra}
[[files]]
source = "files/one.txt"
"""


FILES = {"files/one.txt": b"one"}


def box_with(program, button: str, timeout: float = 120):
    """The first message box of PROGRAM that offers BUTTON."""
    for _ in range(int(timeout)):
        for box in program.windows():
            if box.cls == "#32770" and button in box.buttons():
                return box
        if program.ended(timeout=1):
            raise AssertionError(f"{program.cmdline!r} ended with {program.wait()} "
                                 f"without a box offering {button}")
    raise AssertionError(f"no box offering {button}; shown: {program.windows()}")


class ExitCodes(vdwine.WineTestCase):
    def setUp(self):
        self.name, self.work = scratch_product(self, "VdExit")
        self.target = f"C:\\{self.name}\\App"
        self.folder = vdwine.unix_path(self.target)

    def setup_exe(self, form: str, extra: str = "", guard: bool = False):
        return build(self.work / form, project(self.name, form, extra), FILES, guard=guard)

    def install(self, setup, *args) -> int:
        with self.start(setup, "/a", *args) as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            return program.wait()

    def test_silent_success_and_unwritable_destination(self):
        for form, codes in FORMS.items():
            with self.subTest(form=form):
                setup = self.setup_exe(form)
                self.assertEqual(self.install(setup, f"/d:{self.target}"), codes["success"])
                self.assertEqual((self.folder / "one.txt").read_bytes(), b"one")
                # A file stands where the installation folder should be. Forgotten first,
                # the installation above would be found and its folder taken instead.
                vdwine.reg("delete", rf"{UNINSTALL}\{self.name}", "/f", check=False)
                blocked = self.folder.parent / f"Blocked-{form}"
                place(blocked, b"not a folder", utc(2020, 1, 1))
                self.assertEqual(self.install(setup, f"/d:{vdwine.win_path(blocked)}"),
                                 codes["failed"])
                shutil.rmtree(self.folder, ignore_errors=True)

    def test_damaged_package(self):
        for form, codes in FORMS.items():
            with self.subTest(form=form):
                data = bytearray(self.setup_exe(form).read_bytes())
                pe = PeLayout(bytes(data))
                # Found after the settings are read (the stub checksum): the form is known.
                stub = pe.headers_size - 1
                data[stub] ^= 0x5A
                damaged = self.work / f"damaged-{form}.exe"
                damaged.write_bytes(bytes(data))
                # Found in the header, before the form is known: 1 in either form.
                data[stub] ^= 0x5A
                data[pe.package] = 0
                early = self.work / f"bad-magic-{form}.exe"
                early.write_bytes(bytes(data))
                for exe, code in [(damaged, codes["failed"]), (early, 1)]:
                    program = self.start(exe, "/a")
                    program.wait_window("Error").click(text="OK")
                    self.assertEqual(program.wait(), code, exe.name)

    def start_holder(self, setup, busy: int):
        """Starts an installer that holds the guard while it asks to close a program, and its
        question. Another test's installer may hold the guard for a moment: then again."""
        for _ in range(5):
            holder = self.start(setup)
            try:
                return holder, box_with(holder, "&Retry")
            except AssertionError:
                if holder.wait() != busy:
                    raise
        self.fail("the guard stayed busy")

    def test_another_installer_running_then_cancel(self):
        self.work.mkdir(parents=True)
        hold(self, self.work, "-", f"{self.name} busy")
        # The holder runs interactively: straight to the question, without the greeting.
        ask = f"""single_instance = true

[wizard]
greeting = false

[[close_programs]]
window_title = "{self.name} busy"
name = "Busy"
action = "ask"
"""
        for form, codes in FORMS.items():
            with self.subTest(form=form):
                holder_setup = build(self.work / f"holder-{form}", project(self.name, form, ask),
                                     FILES, guard=True)
                holder, question = self.start_holder(holder_setup, codes["busy"])
                second = self.setup_exe(form, "single_instance = true\n", guard=True)
                self.assertEqual(self.install(second, f"/d:{self.target}"), codes["busy"])
                # Cancel, then the box that says the installation was cancelled.
                question.click(text="Cancel")
                box_with(holder, "OK").click(text="OK")
                self.assertEqual(holder.wait(), codes["cancelled"])


class RestartNeeded(vdwine.WineTestCase):
    """A locked file that existed and was compared goes in at the next restart; the
    installation succeeded but needs the restart."""

    def setUp(self):
        # Booting a new session carries out pending renames: keep them until the restart.
        subprocess.run(["wineserver", "-p"], env=vdwine.environment(), timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.name, self.work = scratch_product(self, "VdExitRestart")

    def test_file_in_use_registered_for_the_restart(self):
        holders = []
        for form, codes in FORMS.items():
            with self.subTest(form=form):
                target = f"C:\\{self.name}\\{form}"
                locked = vdwine.unix_path(target) / "locked.dll"
                place(locked, b"old library", utc(2020, 1, 1))
                holders.append(hold(self, self.work, locked))
                setup = build(self.work / form, f"""
[product]
name = "{self.name}"

[install]
exit_codes = "{form}"
replace_in_use_at_restart = false

[finish]
ask_restart_in_automatic_mode = true

[[files]]
source = "files/locked.dll"
kind = "versioned"
stamp = 2030-01-01T00:00:00Z
""", {"files/locked.dll": b"new library"})
                installer = self.start(setup, "/a", f"/d:{target}")
                installer.wait_window(f"{self.name} Setup", timeout=240, has_text="No").click(text="No")
                self.assertTrue(installer.ended(timeout=120), installer.windows())
                self.assertEqual(installer.wait(), codes["restart"])
        for holder, release in holders:
            release.touch()
            self.assertTrue(holder.ended(timeout=60))
        # Carry the renames out now, so they wait for no later test's restart.
        subprocess.run(["wineboot", "-r"], env=vdwine.environment(), check=True,
                       capture_output=True, timeout=300)


if __name__ == "__main__":
    unittest.main()
