"""A move and a deletion registered for the next restart happen when the prefix restarts.

The engine's file operations register them (through the Windows tests' program, which
links them); `wineboot -r` then plays the restart of this test's Wine prefix.
"""

import shutil
import subprocess
import unittest

import vdwine

SESSION_MANAGER = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"


def win_tests_exe():
    return vdwine.build_dir() / "win32" / "tests" / "win_tests.exe"


class RestartMoveTest(unittest.TestCase):
    def setUp(self):
        if not win_tests_exe().is_file():
            self.skipTest(f"{win_tests_exe()} is not built")
        # A Wine session that starts afresh boots, and booting carries out pending
        # renames: the session must last from the registration to the restart. This
        # keeps the prefix's server up (it returns at once when one is running; the
        # harness ends it with the prefix).
        subprocess.run(["wineserver", "-p"], env=vdwine.environment(), timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.folder = vdwine.drive_c() / vdwine.unique_name("VdRestart")
        self.folder.mkdir()
        self.new = self.folder / "new.dll"
        self.old = self.folder / "old.dll"
        self.gone = self.folder / "gone.tmp"
        self.new.write_bytes(b"new version")
        self.old.write_bytes(b"old version")
        self.gone.write_bytes(b"scratch")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def register(self):
        env = {**vdwine.environment(),
               "VD_RESTART_FROM": vdwine.win_path(self.new),
               "VD_RESTART_TO": vdwine.win_path(self.old),
               "VD_RESTART_DELETE": vdwine.win_path(self.gone)}
        result = subprocess.run(["wine", str(win_tests_exe()),
                                 "--gtest_filter=RestartRegistration.FromTheEnvironment"],
                                env=env, capture_output=True, timeout=300)
        out = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, out)
        self.assertIn("[  PASSED  ] 1 test", out)

    def pending(self):
        value = vdwine.reg_values(SESSION_MANAGER, view=64).get("PendingFileRenameOperations")
        names = [s.lower().lstrip("\\?!") for s in (value.data if value else [])]
        # A deletion's empty target at the very end reads as no string at all.
        if len(names) % 2:
            names.append("")
        return list(zip(names[0::2], names[1::2]))

    def test_restart_carries_out_the_move_and_the_deletion(self):
        self.register()
        # Nothing happens before the restart, but the system knows what to do.
        self.assertEqual(self.old.read_bytes(), b"old version")
        self.assertTrue(self.gone.exists())
        new, old, gone = (vdwine.win_path(p).lower() for p in (self.new, self.old, self.gone))
        pairs = self.pending()
        self.assertIn((new, old), pairs)
        self.assertIn((gone, ""), pairs)

        subprocess.run(["wineboot", "-r"], env=vdwine.environment(), check=True,
                       capture_output=True, timeout=300)

        self.assertEqual(self.old.read_bytes(), b"new version")
        self.assertFalse(self.new.exists())
        self.assertFalse(self.gone.exists())
        self.assertNotIn((new, old), self.pending())


if __name__ == "__main__":
    unittest.main()
