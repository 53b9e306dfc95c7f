"""After `setup.exe /a`, built with the real builder: the product's uninstall entry with its
values, the uninstaller (small or a copy, with the product's icon), Uninstall.DAT, the files
kept for the user, the restart marker, the web notification, and Install.LOG kept or written
after a failure."""

import datetime
import http.server
import re
import shutil
import socket
import struct
import subprocess
import threading
import time
import unittest

import vdwine
from install_helpers import UNINSTALL, build, hold, scratch_product

OBJDUMP = shutil.which("i686-w64-mingw32-objdump")
SESSION = r"HKLM\System\CurrentControlSet\Control\Session Manager"


def icon_file(rgba: bytes) -> bytes:
    """A 16x16 32-bit icon whose pixels all have this colour."""
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, 16 * 16 * 4 + 64, 0, 0, 0, 0)
    image = header + rgba * 256 + bytes(64)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32,
                                                      len(image), 22) + image


def bitmap_file() -> bytes:
    pixels = bytes([0, 0, 255, 0, 255, 0, 0, 0]) * 2  # 2x2, 24-bit, rows padded to 4 bytes
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 54) + info + pixels


# The system's internet functions taken away: the notification then goes over plain sockets.
NO_WININET = {"WINEDLLOVERRIDES": "wininet="}
# How long the installer waits at most for a notification whose server never answers (both
# routes with their time-out and a little more), and room for everything else the run does.
NOTIFICATION_WAIT_LIMIT = 22
RUN_ALLOWANCE = 25


class Notifications(http.server.BaseHTTPRequestHandler):
    requests = []  # (path, protocol): WinINet asks in HTTP/1.1, the sockets in HTTP/1.0

    def do_GET(self):
        Notifications.requests.append((self.path, self.request_version))
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def serve_notifications(test) -> int:
    """Starts a loopback server that records the notifications it gets; returns its port."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Notifications)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return server.server_address[1]


def install(setup, target: str, more: str = "", env: dict = None) -> int:
    with vdwine.start(setup, cmdline=f'/a /d:"{target}"{more}', env=env) as program:
        if not program.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def text_of(path) -> str:
    return path.read_bytes().decode("utf-8-sig")


class Installed(vdwine.WineTestCase):
    """A product that asks for nearly everything this stage writes."""

    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Notifications)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.name = vdwine.unique_name("VdReg")
        cls.work = vdwine.drive_c() / cls.name
        cls.target = f"C:\\{cls.name}\\Program Files\\Product"
        cls.vendor_key = rf"HKLM\Software\{cls.name}"
        cls.icon = icon_file(b"\x10\x20\xF0\xFF")
        port = cls.server.server_address[1]
        toml = f"""
[product]
name = "{cls.name}"
version = "4.12.7 beta"
publisher = "Example Publisher"
icon = "product.ico"

[install]
folder_registry_value = '{cls.vendor_key}\\Path'

[start_menu]
folder = "Reg Demo"

[background]
title = "Big Title"
title_color = "#102030"
top_color = "#112233"
bottom_color = "#445566"
copyright = "(c) Example"
copyright_color = "#AABBCC"
image = "bg.bmp"
image_size = 80

[uninstall]
icon = "uninstaller.ico"
program = "remove.exe"

[wizard]
keep_readme_files = true
keep_license_files = true

[finish]
restart_marker = true

[log]
always = true

[notify]
install = "http://127.0.0.1:{port}/installed?v=%version%&p=1"

[[licenses]]
text = "first licence"

[[licenses]]
text = "second licence"

[[readmes]]
text = "the read-me"

[[files]]
source = "files"

[[uninstall_values]]
name = "HelpLink"
value = "http://example.com/help"

[[uninstall_values]]
name = "Comments"
type = "expand-string"
value = "%InstallDir%"

[[uninstall_values]]
name = "Answer"
type = "dword"
value = 42

[[uninstall_values]]
name = '{cls.vendor_key}\\Sub\\Version'
value = "%Version%"
"""
        cls.setup = build(cls.work / "project", toml, {
            "files/app.txt": "application", "files/sub/data.bin": bytes(range(256)) * 8,
            "product.ico": icon_file(b"\x00\xFF\x00\xFF"), "uninstaller.ico": cls.icon,
            "bg.bmp": bitmap_file()})
        cls.today = datetime.date.today()
        cls.exit_code = install(cls.setup, cls.target)
        cls.entry = vdwine.reg_values(rf"{UNINSTALL}\{cls.name}")
        cls.folder = vdwine.unix_path(cls.target)
        cls.data = cls.folder / "uninstall"
        # Read at once: another test's restart of the prefix would carry the deletion out.
        cls.marker = (cls.folder / "reboot.dat").read_bytes() if (cls.folder / "reboot.dat").exists() else None
        cls.pending = vdwine.reg_values(SESSION, view=64).get("PendingFileRenameOperations")

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        vdwine.reg("delete", rf"{UNINSTALL}\{cls.name}", "/f", check=False)
        vdwine.reg("delete", cls.vendor_key, "/f", check=False)
        shutil.rmtree(cls.work, ignore_errors=True)

    def value(self, name):
        self.assertIn(name, self.entry, f"no {name} in {sorted(self.entry)}")
        return self.entry[name].data

    def test_ends_with_exit_code_1(self):
        self.assertEqual(self.exit_code, 1)

    def test_commands_and_identity(self):
        uninstaller = f"{self.target}\\uninstall\\remove.exe"
        self.assertEqual(self.value("UninstallString"), f'"{uninstaller}" /u:"{self.name}"')
        self.assertEqual(self.value("QuietUninstallString"), f'"{uninstaller}" /a /u:"{self.name}"')
        self.assertEqual(self.value("DisplayName"), self.name)
        self.assertEqual(self.value("InstallSource"), vdwine.win_path(self.setup))
        self.assertEqual(self.value("Publisher"), "Example Publisher")
        self.assertEqual(self.value("DisplayVersion"), "4.12.7 beta")
        self.assertEqual((self.value("VersionMajor"), self.value("VersionMinor")), (4, 12))
        self.assertEqual(self.value("InstallLocation"), self.target)
        self.assertEqual(self.value("ProductStartMenu"), "Reg Demo")

    def test_values_for_the_uninstaller(self):
        flags = int(self.value("ProductFlags"))
        self.assertTrue(flags & (1 << 2) and flags & (1 << 6))  # uninstall support, log kept
        self.assertTrue(int(self.value("ProductFlags2")) & (1 << 5))  # small uninstaller
        self.assertEqual(self.entry["Bitness"].kind, "REG_DWORD")
        self.assertEqual(self.value("DisplayIcon"), f"{self.target}\\uninstall\\product.ico")
        self.assertEqual((self.data / "product.ico").read_bytes(), icon_file(b"\x00\xFF\x00\xFF"))
        self.assertGreater(self.value("EstimatedSize"), 0)
        self.assertNotIn("SharedFiles", self.entry)  # empty values are not written
        self.assertEqual(self.value("ShortcutMode"), 1)  # shortcuts for all users
        date = datetime.datetime.strptime(self.value("InstallDate"), "%Y%m%d").date()
        self.assertLessEqual(abs((date - self.today).days), 1)

    def test_background_values(self):
        self.assertEqual(self.value("DisplayTitle"), "Big Title")
        self.assertEqual(self.value("TitleColor"), 0x302010)  # colour references: red low
        self.assertEqual(self.value("TopColor"), 0x332211)
        self.assertEqual(self.value("BottomColor"), 0x665544)
        self.assertEqual(self.value("MonoColor"), 0)
        self.assertEqual(self.value("CopyrightColor"), "AABBCC")
        self.assertEqual(self.value("CopyrightText"), "(c) Example")
        self.assertEqual(self.value("TitleSize"), "1")
        self.assertEqual(self.value("BitmapSize"), 80)
        self.assertNotIn("BitmapTPI", self.entry)  # none given
        self.assertEqual((self.data / "Installer Background.BMP").read_bytes(), bitmap_file())

    def test_extra_values(self):
        self.assertEqual(self.entry["HelpLink"], vdwine.RegValue("REG_SZ", "http://example.com/help"))
        self.assertEqual(self.entry["Comments"], vdwine.RegValue("REG_EXPAND_SZ", self.target))
        self.assertEqual(self.entry["Answer"], vdwine.RegValue("REG_DWORD", 42))
        self.assertEqual(vdwine.reg_values(rf"{self.vendor_key}\Sub")["Version"].data, "4.12.7 beta")
        self.assertEqual(vdwine.reg_values(self.vendor_key)["Path"].data, self.target)

    @unittest.skipUnless(OBJDUMP, "mingw binutils not installed")
    def test_small_uninstaller_has_no_package_and_the_product_icon(self):
        uninstaller = self.data / "remove.exe"
        sections = subprocess.run([OBJDUMP, "-h", str(uninstaller)], capture_output=True,
                                  text=True, check=True).stdout
        self.assertNotIn(".setup", sections)
        self.assertIn(".rsrc", sections)
        self.assertLess(uninstaller.stat().st_size, self.setup.stat().st_size)
        self.assertIn(self.icon[22:], uninstaller.read_bytes())

    def test_uninstall_data_file(self):
        text = (self.data / "Uninstall.DAT").read_bytes().decode("cp1252")
        self.assertIn("[Strings]\r\n", text)
        self.assertIn(f"{self.target}\\app.txt\r\n", text)
        self.assertIn(f"{self.target}\\uninstall\\product.ico\r\n", text)
        self.assertIn(f"{self.target}\\readme.txt\r\n", text)
        self.assertNotIn("remove.exe", text)  # the uninstaller removes itself

    def test_kept_texts_and_restart_marker(self):
        # The texts keep the bytes the package holds (the builder marks them as UTF-8).
        self.assertEqual(text_of(self.folder / "readme.txt"), "the read-me")
        self.assertEqual(text_of(self.folder / "eula1.txt"), "first licence")
        self.assertEqual(text_of(self.folder / "eula2.txt"), "second licence")
        self.assertEqual(self.marker, b"")
        self.assertIsNotNone(self.pending)
        marker = f"{self.target}\\reboot.dat".lower()
        self.assertTrue(any(p.lower().endswith(marker) for p in self.pending.data), self.pending)

    def test_notification_carries_the_encoded_version(self):
        self.assertIn(("/installed?v=4.12.7%20beta&p=1", "HTTP/1.1"), Notifications.requests)

    def test_log_kept_without_failures(self):
        log = text_of(self.data / "Install.LOG")
        self.assertIn(f"Installation log for: {self.name}", log)
        self.assertNotIn("*** FAILURE SUMMARY ***", log)


class CopiedUninstaller(vdwine.WineTestCase):
    def test_without_small_uninstaller_the_installer_is_copied(self):
        name, work = scratch_product(self, "VdRegCopy")
        setup = build(work / "project", f"""
[product]
name = "{name}"
[uninstall]
small_uninstaller = false
folder = ""
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        target = f"C:\\{name}\\App"
        self.assertEqual(install(setup, target), 1)
        copy = vdwine.unix_path(target) / "uninstall.exe"
        self.assertEqual(copy.read_bytes(), setup.read_bytes())
        entry = vdwine.reg_values(rf"{UNINSTALL}\{name}")
        self.assertEqual(entry["UninstallString"].data, f'"{target}\\uninstall.exe" /u:"{name}"')
        self.assertNotIn("Publisher", entry)


class NotificationOverSockets(vdwine.WineTestCase):
    def test_without_the_internet_functions_the_notification_goes_over_sockets(self):
        port = serve_notifications(self)
        name, work = scratch_product(self, "VdRegSockets")
        setup = build(work / "project", f"""
[product]
name = "{name}"
version = "2.0 rc/1"
[notify]
install = "http://127.0.0.1:{port}/sockets?v=%version%&p=2#not-sent"
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        self.assertEqual(install(setup, f"C:\\{name}\\App", env=NO_WININET), 1)
        self.assertIn(("/sockets?v=2.0%20rc%2F1&p=2", "HTTP/1.0"), Notifications.requests)


class SilentServer(vdwine.WineTestCase):
    def test_a_server_that_never_answers_does_not_keep_the_installer(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        self.addCleanup(listener.close)
        name, work = scratch_product(self, "VdRegSilent")
        address = f"http://127.0.0.1:{listener.getsockname()[1]}/never"
        setup = build(work / "project", f"""
[product]
name = "{name}"
[notify]
install = "{address}"
reinstall = "{address}"
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        # The connection is accepted by the system and then nothing is ever sent back: each
        # route gives up after its time-out, and the exit waits no longer than its limit.
        for label, env in (("both routes", None), ("sockets only", NO_WININET)):
            with self.subTest(label):
                started = time.monotonic()
                self.assertEqual(install(setup, f"C:\\{name}\\App", env=env), 1)
                self.assertLess(time.monotonic() - started, NOTIFICATION_WAIT_LIMIT + RUN_ALLOWANCE)
                self.assertIn("UninstallString", vdwine.reg_values(rf"{UNINSTALL}\{name}"))


class RestorePoint(vdwine.WineTestCase):
    def test_without_system_restore_the_log_says_so_and_the_installation_goes_on(self):
        name, work = scratch_product(self, "VdRegRestore")
        setup = build(work / "project", f"""
[product]
name = "{name}"
[install]
restore_point = true
[log]
always = true
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        target = f"C:\\{name}\\App"
        self.assertEqual(install(setup, target), 1)
        log = text_of(vdwine.unix_path(target) / "uninstall" / "Install.LOG")
        self.assertRegex(log, r"Creating restore point\.\.\.FAILED\r\n.+\r\n\r\n")
        self.assertNotIn("Failed to commit restore point.", log)  # none was begun
        self.assertNotIn("*** FAILURE SUMMARY ***", log)
        self.assertIn("UninstallString", vdwine.reg_values(rf"{UNINSTALL}\{name}"))


class UninstallerInUse(vdwine.WineTestCase):
    def test_a_held_uninstaller_is_replaced_at_the_restart(self):
        name, work = scratch_product(self, "VdRegHeld")
        setup = build(work / "project", f"""
[product]
name = "{name}"
[uninstall]
small_uninstaller = false
folder = ""
[finish]
ask_restart_in_automatic_mode = true
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        target = f"C:\\{name}\\App"
        old = vdwine.unix_path(f"C:\\{name}") / "App" / "uninstall.exe"
        old.parent.mkdir(parents=True)
        old.write_bytes(b"old uninstaller")
        holder, release = hold(self, work, old)
        installer = self.start(setup, cmdline=f'/a /d:"{target}"')
        # The copy waits for the restart, and the package wants to be asked even now.
        question = installer.wait_window(f"{name} Setup", timeout=240, has_text="No")
        self.assertIn("restart", question.message.lower())
        question.click(text="No")
        self.assertTrue(installer.ended(timeout=120), installer.windows())
        self.assertEqual(installer.wait(), 1)
        log = text_of(old.parent / "Install.LOG")
        m = re.search(rf'"{re.escape(target)}\\uninstall\.exe" was successfully registered for '
                      r'replacement\.\r\nTemporary file is "([^"]+)"\r\nReboot will be required\.', log)
        self.assertIsNotNone(m, log)
        # The log names the copy by its short path, which only Windows resolves.
        waiting = old.parent / m.group(1).rsplit("\\", 1)[1]
        self.assertEqual(waiting.read_bytes(), setup.read_bytes())
        pending = vdwine.reg_values(SESSION, view=64)["PendingFileRenameOperations"].data
        names = [p.lower().lstrip("\\?!") for p in pending]
        self.assertIn(f"{target}\\uninstall.exe".lower(), names)
        self.assertNotIn("*** FAILURE SUMMARY ***", log)
        release.touch()
        self.assertTrue(holder.ended(timeout=60))
        self.assertEqual(old.read_bytes(), b"old uninstaller")


class LogOnFailure(vdwine.WineTestCase):
    """Without the kept log, Install.LOG appears only when something failed."""

    def install_product(self, blocked: bool = False, stale_publisher: bool = False, more: str = ""):
        name, work = scratch_product(self, "VdRegLog")
        key = rf"{UNINSTALL}\{name}"
        if stale_publisher:
            vdwine.reg("add", key, "/v", "Publisher", "/d", "Old Publisher", "/f")
        setup = build(work / "project", f"""
[product]
name = "{name}"
[log]
always = false
[wizard]
keep_readme_files = true
[[readmes]]
text = "read me"
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        target = f"C:\\{name}\\App"
        if blocked:  # a folder where the read-me file should go
            (vdwine.unix_path(f"C:\\{name}") / "App" / "readme.txt").mkdir(parents=True)
        code = install(setup, target, more)
        return code, vdwine.unix_path(target) / "uninstall" / "Install.LOG", vdwine.reg_values(key)

    def test_clean_installation_leaves_no_log(self):
        code, log, entry = self.install_product(stale_publisher=True)
        self.assertEqual(code, 1)
        self.assertFalse(log.exists())
        self.assertIn("UninstallString", entry)
        self.assertNotIn("Publisher", entry)  # an empty publisher removes an earlier one

    def test_failure_writes_the_log_with_its_summary(self):
        code, log, entry = self.install_product(blocked=True)
        self.assertEqual(code, 1)
        text = text_of(log)
        self.assertIn("\r\n*** FAILURE SUMMARY ***\r\nCould not write the file ", text)
        summary = text[text.index("*** FAILURE SUMMARY ***"):]
        self.assertIn("\\App\\readme.txt\r\n", summary)
        self.assertTrue(text.endswith("\r\n\r\n"))
        self.assertIn("UninstallString", entry)  # the failure stops nothing else


    def ran_after(self, blocked: bool):
        """Installs with /r: naming a program that leaves a file; returns the log and the file."""
        mark = vdwine.drive_c() / f"{vdwine.unique_name('VdRegRan')}.txt"
        self.addCleanup(mark.unlink, missing_ok=True)
        command = f"cmd.exe /c echo ran> {vdwine.win_path(mark.parent)}\\{mark.name}"
        code, log, _ = self.install_product(blocked=blocked, more=f' /r:"{command}"')
        self.assertEqual(code, 1)
        return log, mark, command

    def test_run_after_a_clean_installation(self):
        _, mark, _ = self.ran_after(blocked=False)
        for _ in range(60):
            if mark.exists():
                break
            time.sleep(0.5)
        self.assertEqual(mark.read_text().strip(), "ran")

    def test_no_run_after_a_failure(self):
        log, mark, command = self.ran_after(blocked=True)
        self.assertIn(f"Launch on exit: {command}\r\n", text_of(log))
        time.sleep(3)
        self.assertFalse(mark.exists())


class EmptyFolders(vdwine.WineTestCase):
    """The shared folder goes at the end when nothing is in it but the shell's own files."""

    def install_with_shared_folder(self, extra_files: dict) -> tuple:
        name, work = scratch_product(self, "VdRegEmpty")
        shared = work / "Shared"
        shared.mkdir(parents=True)
        for file, data in extra_files.items():
            (shared / file).write_text(data)
        setup = build(work / "project", f"""
[product]
name = "{name}"
[install]
shared_folder = '{vdwine.win_path(shared)}'
[[files]]
source = "files"
""", {"files/a.txt": "a"})
        self.assertEqual(install(setup, f"C:\\{name}\\App"), 1)
        return shared

    def test_folder_with_only_shell_files_is_removed(self):
        self.assertFalse(self.install_with_shared_folder({"desktop.ini": "[x]", "Thumbs.db": "t"}).exists())

    def test_folder_with_other_files_keeps_everything(self):
        shared = self.install_with_shared_folder({"desktop.ini": "[x]", "keep.txt": "k"})
        self.assertEqual(sorted(p.name for p in shared.iterdir()), ["desktop.ini", "keep.txt"])


if __name__ == "__main__":
    unittest.main()
