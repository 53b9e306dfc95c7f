"""The deletion mechanics through real programs: an installer built by the builder takes
pending renames aimed at the files it installed out of PendingFileRenameOperations (the
source of such a move goes to the Recycle Bin) and carries out the package's conditional
deletions of the installation, one of them left for the restart; and the self-removal batch,
run by the Windows tests' program, removes a stand-in uninstaller, its empty folders and
itself."""

import shutil
import subprocess
import tempfile
import unittest

import vdwine
from install_helpers import build, scratch_product

SESSION = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"


def win_tests_exe():
    return vdwine.build_dir() / "win32" / "tests" / "win_tests.exe"


def pending_pairs() -> list:
    value = vdwine.reg_values(SESSION, view=64).get("PendingFileRenameOperations")
    names = [s.lower().lstrip("\\?!") for s in (value.data if value else [])]
    # A deletion's empty target at the very end reads as no string at all.
    if len(names) % 2:
        names.append("")
    return list(zip(names[0::2], names[1::2]))


def run_win_test(name: str, env: dict):
    # Into a file, not a pipe: the programs of a session that this start boots keep the
    # handles they inherit, and a pipe would not end before them.
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(["wine", str(win_tests_exe()), f"--gtest_filter={name}"],
                                env={**vdwine.environment(), **env}, stdin=subprocess.DEVNULL,
                                stdout=output, stderr=subprocess.STDOUT, timeout=300)
        output.seek(0)
        out = output.read().decode("utf-8", "replace")
    if result.returncode != 0 or "[  PASSED  ] 1 test" not in out:
        raise AssertionError(out)


class InstallationCleansUp(vdwine.WineTestCase):
    def setUp(self):
        if not win_tests_exe().is_file():
            self.skipTest(f"{win_tests_exe()} is not built")
        # A Wine session that starts afresh boots and carries out pending renames: the
        # server stays up from the registration on (the harness ends it with the prefix).
        subprocess.run(["wineserver", "-p"], env=vdwine.environment(), timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def test_pending_renames_and_conditional_deletions(self):
        name, work = scratch_product(self, "VdRemove")
        target = f"C:\\{name}\\App"
        setup = build(work / "project", f"""
[product]
name = "{name}"
[finish]
ask_restart_in_automatic_mode = true
[[files]]
source = "files"
[[deletions]]
path = "*.log"
condition = "size-at-most"
value = 10
[[deletions]]
path = "%InstallDir%\\\\later.tmp"
at_restart = "always"
[[deletions]]
path = "uninstalling.dat"
when = "uninstall"
""", {"files/app.txt": "installed app", "files/data.txt": "installed data"})
        folder = vdwine.unix_path(target)
        folder.mkdir(parents=True)
        for file, data in {"pending.new": "moved at the restart", "small.log": "abc",
                           "large.log": "x" * 500, "later.tmp": "until the restart",
                           "uninstalling.dat": "u"}.items():
            (folder / file).write_text(data)
        # The system's own registration: a move onto a file the installer writes, and a
        # deletion of another one.
        run_win_test("RestartRegistration.FromTheEnvironment", {
            "VD_RESTART_FROM": f"{target}\\pending.new",
            "VD_RESTART_TO": f"{target}\\app.txt",
            "VD_RESTART_DELETE": f"{target}\\data.txt"})
        lower = target.lower()
        self.assertIn((f"{lower}\\pending.new", f"{lower}\\app.txt"), pending_pairs())

        installer = self.start(setup, cmdline=f'/a /d:"{target}"')
        # The deletion left for the restart asks for one.
        question = installer.wait_window(f"{name} Setup", timeout=240, has_text="No")
        self.assertIn("restart", question.message.lower())
        question.click(text="No")
        self.assertTrue(installer.ended(timeout=120), installer.windows())

        pairs = pending_pairs()
        self.assertNotIn((f"{lower}\\pending.new", f"{lower}\\app.txt"), pairs)
        self.assertNotIn((f"{lower}\\data.txt", ""), pairs)
        self.assertIn((f"{lower}\\later.tmp", ""), pairs)
        self.assertFalse((folder / "pending.new").exists())
        self.assertEqual((folder / "app.txt").read_text(), "installed app")
        self.assertEqual((folder / "data.txt").read_text(), "installed data")
        self.assertFalse((folder / "small.log").exists())
        self.assertTrue((folder / "large.log").exists())
        self.assertTrue((folder / "later.tmp").exists())
        self.assertTrue((folder / "uninstalling.dat").exists())

        log = (folder / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")
        for line in (f"Deleted file: {target}\\small.log\r\n",
                     f'File "{target}\\later.tmp" will be deleted after rebooting.\r\n',
                     f'File "{lower}\\app.txt" was removed from the list of pending moves.\r\n',
                     f'File "{lower}\\data.txt" was removed from the list of pending deletions.'
                     "\r\n"):
            self.assertIn(line, log)
        self.assertNotIn("*** FAILURE SUMMARY ***", log)


class SelfRemovalBatch(vdwine.WineTestCase):
    def setUp(self):
        if not win_tests_exe().is_file():
            self.skipTest(f"{win_tests_exe()} is not built")

    def test_the_batch_removes_the_uninstaller_its_folders_and_itself(self):
        root = vdwine.drive_c() / vdwine.unique_name("VdSelf")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        install = root / "Product 50% off"
        bin_folder = install / "un inst" / "bin"
        bin_folder.mkdir(parents=True)
        # A copy of a small program that is not running stands for the uninstaller.
        shutil.copy(vdwine.tool("holdfile"), bin_folder / "uninstall.exe")
        beside = root / "beside.txt"
        beside.write_text("not the product's")
        # The batch's name is fixed and other tests' uninstallers write theirs into the
        # shared temporary folder: this one gets a folder of its own.
        temp = root / "temp"

        run_win_test("RemovalMechanics.TheBatchRemovesTheUninstallerItsEmptyFoldersAndItself", {
            "VD_SELF_REMOVAL_DIR": vdwine.win_path(install),
            "VD_SELF_REMOVAL_SUBDIR": "un inst\\bin",
            "VD_SELF_REMOVAL_TEMP": vdwine.win_path(temp)})

        self.assertFalse(install.exists())
        self.assertTrue(beside.exists())
        self.assertEqual(list(temp.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
