"""Shortcuts end to end: two products made by the real builder, installed by their setup.exe
and removed by their uninstaller. Every link is read back through the shell's link object.

- the shortcuts example (examples/shortcuts), for all users: links from [[files]] and
  [[shortcuts]], the uninstaller's and the log's links, the desktop folder with its icon, a
  link kept at uninstallation, and a taskbar pin, which Wine (no taskbar) refuses;
- a product for the installing user on a removable drive: the root shortcut, a request
  with all three places, a target taken from the arguments, a caption from message 38, a
  working folder that does not exist, and a link that cannot be made;
- a product whose Start-menu folder cannot be made: the uninstaller's link there fails
  without a report;
- a product on a removable drive that makes no links there but the root shortcut."""

import json
import re
import shutil
import struct
from pathlib import Path

import vdwine
from install_helpers import UNINSTALL, build, removable_drive, scratch_product

EXAMPLE = vdwine.ROOT / "examples" / "shortcuts"
SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE = 1, 3, 7
HIDDEN, SYSTEM, DIRECTORY = 0x2, 0x4, 0x10


def run(exe, cmdline: str) -> int:
    with vdwine.start(exe, cmdline=cmdline) as program:
        if not program.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def folders() -> dict:
    return json.loads(vdwine.wine(vdwine.tool("linkinfo"), "--folders").stdout)


def read_links(paths) -> dict:
    """What the shell's link object gives back for each Windows path, with the show command
    from the file's header: Wine's object gives back 1 whatever the file says."""
    out = vdwine.wine(vdwine.tool("linkinfo"), *paths).stdout
    found = {}
    for line in out.splitlines():
        info = json.loads(line)
        file = vdwine.unix_path(info["path"])
        if "target" in info and file.exists():
            info["show"] = struct.unpack_from("<I", file.read_bytes(), 0x3C)[0]
        found[info["path"]] = info
    return found


def removal_lines(uninstall_dir: Path) -> list:
    text = (uninstall_dir / "Uninstall.DAT").read_bytes().decode("latin-1")
    return [line for line in text.split("\r\n\r\n[Strings]")[0].split("\r\n") if line]


def uninstall(name: str) -> int:
    command = vdwine.reg_values(rf"{UNINSTALL}\{name}")["QuietUninstallString"].data
    program, rest = re.match(r'"([^"]+)"\s*(.*)$', command).groups()
    return run(vdwine.unix_path(program), rest)


class Installed:
    """One product's links after installation and what is left of them after removal."""

    def __init__(self, name, target, links):
        self.name, self.target = name, target
        self.uninstall_dir = vdwine.unix_path(target) / "uninstall"
        self.log = (self.uninstall_dir / "Install.LOG").read_bytes().decode("utf-8-sig")
        self.removals = removal_lines(self.uninstall_dir)
        self.links = read_links(links)
        self.uninstall_code = uninstall(name)
        self.left = {p for p in links if vdwine.unix_path(p).exists()}


class AllUsersExample(vdwine.WineTestCase):

    @classmethod
    def setUpClass(cls):
        cls.name = name = vdwine.unique_name("VdLinks")
        cls.work = vdwine.drive_c() / name
        cls.addClassCleanup(cls.cleanup)
        project = cls.work / "project"
        shutil.copytree(EXAMPLE, project)
        # The example under a name of its own, so that runs side by side do not meet.
        toml = (project / "project.toml").read_text().replace("Shortcut Demo", name)
        cls.target = target = f"C:\\{name}\\Product"
        setup = build(project, toml, {})
        f = folders()
        cls.menu = menu = rf"{f['common_programs']}\Example Publisher\{name}"
        cls.desk = desk = rf"{f['common_desktop']}\{name}"
        cls.kept_folder = rf"C:\users\Public\Documents\{name} Links"
        cls.pin = rf"{f['appdata']}\Microsoft\Internet Explorer\Quick Launch\User Pinned\TaskBar\{name}.lnk"
        cls.expected = {
            rf"{desk}\{name}.LNK": (rf"{target}\demo.cmd", "--hello", target, rf"{target}\demo.cmd", SW_SHOWNORMAL),
            rf"{menu}\{name}.LNK": (rf"{target}\demo.cmd", "--hello", target, rf"{target}\demo.cmd", SW_SHOWNORMAL),
            rf"{f['common_startup']}\{name} Tray.LNK": (rf"{target}\tray.cmd", "", target, rf"{target}\tray.cmd", SW_SHOWNORMAL),
            rf"{menu}\Help\Read Me.LNK": (rf"{target}\docs\readme.txt", "", rf"{target}\docs", r"C:\windows\notepad.exe", SW_SHOWMAXIMIZED),
            rf"{desk}\Uninstall {name}.LNK": (rf"{target}\uninstall\uninstall.exe", f'/u:"{name}"', target, rf"{target}\uninstall\uninstall.exe", SW_SHOWNORMAL),
            rf"{menu}\Uninstall {name}.LNK": (rf"{target}\uninstall\uninstall.exe", f'/u:"{name}"', target, rf"{target}\uninstall\uninstall.exe", SW_SHOWNORMAL),
            rf"{menu}\Installation Log.LNK": (rf"{target}\uninstall\Install.LOG", "", target, rf"{target}\uninstall\Install.LOG", SW_SHOWNORMAL),
            rf"{cls.kept_folder}\Demo (kept).LNK": (rf"{target}\demo.cmd", '--kept "two words"', target, rf"{target}\demo.cmd", SW_SHOWNORMAL),
        }
        # The shell's folder stays when the product's last link in it goes.
        vdwine.unix_path(f["common_desktop"]).mkdir(parents=True, exist_ok=True)
        cls.install_code = run(setup, f'/a /d:"{target}"')
        cls.ini = rf"{desk}\Desktop.ini"
        cls.ini_text = vdwine.unix_path(cls.ini).read_bytes().decode("utf-16")
        cls.icon = rf"{target}\uninstall\Desktop Icon.ico"
        cls.icon_bytes = vdwine.unix_path(cls.icon).read_bytes()
        paths = list(cls.expected) + [cls.ini, desk, menu, rf"{f['common_programs']}\Example Publisher"]
        cls.product = Installed(name, target, paths)
        cls.common_desktop_stays = vdwine.unix_path(f["common_desktop"]).is_dir()

    @classmethod
    def cleanup(cls):
        vdwine.reg("delete", rf"{UNINSTALL}\{cls.name}", "/f", check=False)
        for path in (cls.work, vdwine.unix_path(cls.kept_folder), vdwine.unix_path(cls.desk),
                     vdwine.unix_path(cls.menu).parent):
            shutil.rmtree(path, ignore_errors=True)

    def test_every_link_reads_back(self):
        self.assertEqual(self.install_code, 1)
        for path, (target, arguments, folder, icon, show) in self.expected.items():
            with self.subTest(link=path):
                link = self.product.links[path]
                self.assertEqual((link["target"], link["arguments"], link["folder"], link["icon"],
                                  link["index"], link["show"]),
                                 (target, arguments, folder, icon, 0, show))

    def test_desktop_folder_has_its_icon(self):
        self.assertEqual(self.ini_text,
                         f"[.ShellClassInfo]\r\nIconFile={self.icon}\r\nIconIndex=0\r\n")
        self.assertEqual(self.product.links[self.ini]["attributes"] & (HIDDEN | SYSTEM), HIDDEN | SYSTEM)
        self.assertEqual(self.product.links[self.desk]["attributes"] & (SYSTEM | DIRECTORY),
                         SYSTEM | DIRECTORY)
        self.assertEqual(self.icon_bytes, (EXAMPLE / "folder.ico").read_bytes())

    def test_log_lines(self):
        log, name, desk, menu = self.product.log, self.name, self.desk, self.menu
        for line in (rf"Desktop Folder Shortcut({name}) >>> {desk}\{name}.LNK",
                     rf"Start Menu Shortcut(Help\Read Me) >>> {menu}\Help\Read Me.LNK",
                     rf"Startup Shortcut({name} Tray) >>> ",
                     rf"Shortcut(Demo (kept)) >>> {self.kept_folder}\Demo (kept).LNK",
                     rf"Desktop Folder Shortcut(Uninstall {name}) >>> ",
                     rf"Start Menu Shortcut(Installation Log) >>> {menu}\Installation Log.LNK"):
            self.assertIn(line, log)
        # No taskbar under Wine: the pin fails, says why, and nothing else is troubled.
        pin = re.search(rf"Pin to taskbar\({re.escape(self.target)}\\demo\.cmd\): (\w+)\r\n(.*)\r\n", log)
        self.assertIsNotNone(pin, log)
        self.assertEqual(pin.group(1), "FAIL")
        self.assertNotEqual(pin.group(2).strip(), "")
        self.assertNotIn("*** FAILURE SUMMARY ***", log)
        self.assertTrue(log.rstrip().endswith("Installation Complete"), log[-200:])

    def test_records_for_removal(self):
        removals, menu, desk = self.product.removals, self.menu, self.desk
        for line in [p for p in self.expected if "(kept)" not in p] + [
                "~" + rf"{menu}\Help", self.ini, "~" + desk,
                self.icon, self.pin]:
            self.assertIn(line, removals)
        # Kept: neither the link nor its folder; plain Start-menu links record no folder.
        self.assertFalse([l for l in removals if "(kept)" in l or " Links" in l], removals)
        self.assertNotIn("~" + menu, removals)

    def test_uninstaller_removes_every_link_but_the_kept_one(self):
        self.assertEqual(self.product.uninstall_code, 0)
        self.assertEqual(self.product.left, {rf"{self.kept_folder}\Demo (kept).LNK"})
        self.assertTrue(self.common_desktop_stays)


class PerUserOnRemovableDrive(vdwine.WineTestCase):

    @classmethod
    def setUpClass(cls):
        cls.name = name = vdwine.unique_name("VdLinkR")
        cls.work = vdwine.drive_c() / name
        cls.addClassCleanup(cls.cleanup)
        cls.drive, cls.media = removable_drive(cls.addClassCleanup, "rstuvwxyopqnmlkjihg")
        cls.target = target = f"{cls.drive}:\\{name}"
        toml = f"""
[product]
name = "{name}"
version = "1.0"

[install]
all_users = false

[taskbar]
pin = '"%InstallDir%\\run.cmd"'

[uninstall]
folder_shortcut = true

[portable]
root_shortcut = '"%InstallDir%\\run.cmd" /portable here'
root_shortcut_name = "Run <product>"

[[files]]
source = "files"

[[shortcuts]]
target = 'unused.cmd'
arguments = '~"%InstallDir%\\run.cmd" --from-tilde'
working_folder = '%InstallDir%\\missing'
desktop = true
startup = true
show = "minimized"

[[shortcuts]]
target = 'run.cmd'
name = "Broken"
start_menu = false
folder = 'C:\\{name}\\bad|folder'
"""
        setup = build(cls.work / "project", toml, {"files/run.cmd": "@echo run\r\n"})
        f = folders()
        cls.menu = rf"{f['programs']}\{name}"
        cls.desktop = rf"{f['desktop']}\run.cmd.LNK"
        cls.startup = rf"{f['startup']}\run.cmd.LNK"
        cls.root = rf"{cls.drive}:\Run {name}.lnk"
        cls.install_code = run(setup, f'/a /d:"{target}"')
        cls.own = rf"{target}\uninstall\Uninstall {name}.LNK"
        cls.links = [cls.root, cls.desktop, rf"{cls.menu}\run.cmd.LNK", cls.startup,
                     rf"{cls.menu}\Uninstall {name}.LNK", cls.own, cls.menu]
        cls.product = Installed(name, target, cls.links)

    @classmethod
    def cleanup(cls):
        vdwine.reg("delete", rf"{UNINSTALL}\{cls.name}", "/f", check=False)
        shutil.rmtree(cls.work, ignore_errors=True)
        f = folders()
        shutil.rmtree(vdwine.unix_path(rf"{f['programs']}\{cls.name}"), ignore_errors=True)
        for link in (rf"{f['desktop']}\run.cmd.LNK", rf"{f['startup']}\run.cmd.LNK"):
            vdwine.unix_path(link).unlink(missing_ok=True)

    def test_links_for_the_user(self):
        self.assertEqual(self.install_code, 1)
        run_cmd = rf"{self.target}\run.cmd"
        expected = {
            self.root: (run_cmd, "/portable here", self.target, run_cmd, SW_SHOWNORMAL),
            self.desktop: (run_cmd, "--from-tilde", self.target, run_cmd, SW_SHOWMINNOACTIVE),
            rf"{self.menu}\run.cmd.LNK": (run_cmd, "--from-tilde", self.target, run_cmd, SW_SHOWMINNOACTIVE),
            self.startup: (run_cmd, "--from-tilde", self.target, run_cmd, SW_SHOWMINNOACTIVE),
            self.own: (rf"{self.target}\uninstall\uninstall.exe", f'/u:"{self.name}"', self.target,
                       rf"{self.target}\uninstall\uninstall.exe", SW_SHOWNORMAL),
        }
        for path, (target, arguments, folder, icon, show) in expected.items():
            with self.subTest(link=path):
                link = self.product.links[path]
                self.assertEqual((link["target"], link["arguments"], link["folder"], link["icon"],
                                  link["show"]), (target, arguments, folder, icon, show))

    def test_log_records_and_failures(self):
        log, removals = self.product.log, self.product.removals
        self.assertIn(rf"Root Shortcut(Run {self.name}) >>> {self.root}", log)
        self.assertIn(self.root, removals)
        self.assertIn(self.startup, removals)
        # A link in a folder of its own records the folder too.
        self.assertIn(self.own, removals)
        self.assertIn(rf"~{self.target}\uninstall", removals)
        # A link on a portable drive is never pinned to this machine's taskbar.
        self.assertNotIn("Pin to taskbar", log)
        self.assertFalse([l for l in removals if "User Pinned" in l])
        # The link that cannot be made is reported with its path; the others are made.
        summary = log.split("*** FAILURE SUMMARY ***\r\n")[1]
        self.assertIn(rf"Could not write the file C:\{self.name}\bad|folder\Broken.LNK", summary)
        # Startup links record no folder; the user's Startup folder stays.
        self.assertFalse([l for l in removals if l.startswith("~") and "StartUp" in l], removals)

    def test_uninstaller_removes_them(self):
        self.assertEqual(self.product.uninstall_code, 0)
        self.assertEqual(self.product.left, set())


class FailuresOfTheUninstallersLinks(vdwine.WineTestCase):

    def test_are_not_reported(self):
        """A file where the Start-menu folder should be: the product's link there is
        reported, the uninstaller's beside it is not. The desktop link goes into a folder
        named after the product."""
        name, work = scratch_product(self, "VdLinkQ")
        blocker = vdwine.unix_path(rf"{folders()['programs']}\{name}")
        blocker.write_text("not a folder")
        self.addCleanup(blocker.unlink, missing_ok=True)
        self.addCleanup(shutil.rmtree, vdwine.unix_path(rf"{folders()['desktop']}\{name}"),
                        ignore_errors=True)
        toml = f"""
[product]
name = "{name}"
version = "1.0"

[install]
all_users = false

[desktop]
folder_is_product = true

[[files]]
source = "files/app.cmd"
start_menu_shortcut = true
desktop_shortcut = true
"""
        setup = build(work / "project", toml, {"files/app.cmd": "@echo app\r\n"})
        target = f"C:\\{name}\\Product"
        self.assertEqual(run(setup, f'/a /d:"{target}"'), 1)
        log = (vdwine.unix_path(target) / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")
        summary = log.split("*** FAILURE SUMMARY ***\r\n")[1]
        self.assertEqual(summary.count("Could not write the file"), 1, summary)
        self.assertIn(rf"{blocker.name}\app.LNK", summary)
        self.assertNotIn("Uninstall", summary)
        # The desktop folder is named after the product.
        desktop_link = rf"{folders()['desktop']}\{name}\app.LNK"
        self.assertTrue(vdwine.unix_path(desktop_link).exists())
        self.assertEqual(uninstall(name), 0)
        self.assertFalse(vdwine.unix_path(desktop_link).parent.exists())


class NoShortcutsOnRemovableDrives(vdwine.WineTestCase):

    def test_only_the_root_shortcut(self):
        """portable.no_shortcuts leaves the machine without links, the drive with its own."""
        name, work = scratch_product(self, "VdLinkN")
        drive, media = removable_drive(self.addCleanup, "ghijklmnopqstuvwxy")
        toml = f"""
[product]
name = "{name}"
version = "1.0"

[portable]
no_shortcuts = true
root_shortcut = 'app.cmd'

[[files]]
source = "files/app.cmd"
desktop_shortcut = true
start_menu_shortcut = true
"""
        setup = build(work / "project", toml, {"files/app.cmd": "@echo app\r\n"})
        target = f"{drive}:\\{name}"
        self.assertEqual(run(setup, f'/a /d:"{target}"'), 1)
        removals = removal_lines(vdwine.unix_path(target) / "uninstall")
        root = rf"{drive}:\{name}.lnk"  # named after the product
        self.assertEqual([l for l in removals if l.upper().endswith(".LNK")], [root])
        # A relative command lies in the installation folder.
        self.assertEqual(read_links([root])[root]["target"], rf"{target}\app.cmd")
        self.assertEqual(uninstall(name), 0)
        self.assertFalse((media / f"{name}.lnk").exists())
