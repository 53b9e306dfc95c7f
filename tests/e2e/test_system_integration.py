"""Fonts, firewall exceptions, the search path and folder rights, end to end: products built by
the real builder, installed by their setup.exe under Wine and removed by their uninstallers. The
machine's search path is made long first (over 6,000 characters, as on a developer's machine),
with entries that look like the installation folder without being it."""

import re
import shutil
import subprocess
import unittest

import vdwine
from install_helpers import (FONT_SOURCE, FONTS_KEY, UNINSTALL, VELDRANE, build, search_path,
                             removable_drive, scratch_product, search_path_turn,
                             set_search_path)

SEARCH_PATH_FLAG = 1 << 12


def run(exe, cmdline: str, env: dict = None) -> int:
    with vdwine.start(exe, cmdline=cmdline, env=env) as program:
        if not program.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def sections(folder) -> dict:
    text = (folder / "uninstall" / "Uninstall.DAT").read_bytes().decode("cp1252")
    found = {}
    for block in text.split("\r\n\r\n[")[1:]:
        header, _, body = block.partition("]\r\n")
        found[header] = body.splitlines()
    return found


class Product:
    """One product with a font, four firewall rules, the search path and folder rights;
    what the machine shows after each of its installations and after its removal."""

    def __init__(self, prefix: str, env: dict = None):
        self.name = vdwine.unique_name(prefix)
        self.id = self.name.split("-", 1)[1]
        self.work = vdwine.drive_c() / self.name
        self.target = f"C:\\{self.name}\\App"
        self.folder = vdwine.unix_path(self.target)
        self.font_file = f"vdmono-{self.id}.ttf"
        self.font_name = f"Vd Mono {self.id} (TrueType)"
        self.env = env
        fonts = self.work / "project" / "fonts"
        fonts.mkdir(parents=True)
        shutil.copyfile(FONT_SOURCE, fonts / self.font_file)
        self.setup = build(self.work / "project", self.project(), {"files/app.exe": "MZ app"})

    def project(self) -> str:
        return f"""
[product]
name = "{self.name}"
version = "1.0"

[install]
add_to_path = true
grant_folder_rights = true
grant_shared_folder_rights = true
shared_folder = '{self.name} Shared'

[[files]]
source = "files"

[[files]]
source = "fonts/{self.font_file}"
kind = "font"
font_name = "{self.font_name}"

[[firewall]]
port = 8123
name = "Vd both"
udp = true

[[firewall]]
port = 8124
name = "Vd kept"
keep = true

[[firewall]]
program = 'app.exe'
name = "Vd app"

[[firewall]]
program = '%InstallDir%\\missing.exe'
name = "Vd missing"
"""

    def install(self) -> dict:
        code = run(self.setup, f'/a /d:"{self.target}"', self.env)
        entry = vdwine.reg_values(rf"{UNINSTALL}\{self.name}")
        return {"code": code, "path": search_path(), "entry": entry,
                "flags": int(entry["ProductFlags"].data),
                "font": vdwine.reg_values(FONTS_KEY, view=64).get(self.font_name)}

    def uninstall(self, entry: dict) -> dict:
        command = re.match(r'"([^"]+)"\s*(.*)$', entry["QuietUninstallString"].data)
        code = run(vdwine.unix_path(command.group(1)), command.group(2))
        return {"code": code, "path": search_path(),
                "font": vdwine.reg_values(FONTS_KEY, view=64).get(self.font_name)}

    def log(self) -> str:
        return (self.folder / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")

    def font_path(self):
        return vdwine.unix_path(rf"C:\windows\Fonts\{self.font_file}")

    def clean(self):
        vdwine.reg("delete", rf"{UNINSTALL}\{self.name}", "/f", check=False)
        vdwine.reg("delete", FONTS_KEY, "/v", self.font_name, "/f", view=64, check=False)
        self.font_path().unlink(missing_ok=True)
        shutil.rmtree(self.work, ignore_errors=True)


class SystemIntegration(vdwine.WineTestCase):

    @classmethod
    def setUpClass(cls):
        cls.turn = search_path_turn()
        cls.turn.__enter__()
        cls.original_path = search_path()
        try:
            cls.run_products()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def run_products(cls):
        # Installed twice, then removed: the firewall as Wine gives it.
        cls.main = Product("VdSys")
        decoys = [f"{cls.main.target}2", f"{cls.main.target}\\bin", f"D:\\Tools\\{cls.main.name}\\App"]
        filler = [f"C:\\Tools\\{i:03d}\\{'x' * 80}" for i in range(62)]
        cls.long_path = vdwine.RegValue(
            "REG_EXPAND_SZ", ";".join([cls.original_path.data, *decoys, *filler]))
        assert len(cls.long_path.data) > 6000
        set_search_path(cls.long_path)
        cls.first = cls.main.install()
        cls.main_font_installed = cls.main.font_path().exists()
        cls.second = cls.main.install()
        cls.main_log = cls.main.log()
        cls.main_sections = sections(cls.main.folder)
        cls.removed = cls.main.uninstall(cls.second["entry"])
        cls.main_font_left = cls.main.font_path().exists()

        # Its folder on the path already (as a user wrote it), and no firewall objects at all.
        cls.other = Product("VdSysNoFw", env={"WINEDLLOVERRIDES": "mscoree,mshtml,hnetcfg="})
        cls.user_path = vdwine.RegValue(
            "REG_EXPAND_SZ", f"{cls.long_path.data};{cls.other.target.upper()}\\")
        set_search_path(cls.user_path)
        cls.other_installed = cls.other.install()
        cls.other_log = cls.other.log()
        cls.other_sections = sections(cls.other.folder)
        cls.other_removed = cls.other.uninstall(cls.other_installed["entry"])

    @classmethod
    def tearDownClass(cls):
        set_search_path(cls.original_path)
        cls.turn.__exit__(None, None, None)
        for product in ("main", "other"):
            if hasattr(cls, product):
                getattr(cls, product).clean()

    def test_every_run_ends_as_a_success(self):
        for what, code in [("first", self.first["code"]), ("second", self.second["code"]),
                           ("uninstall", self.removed["code"]),
                           ("without firewall", self.other_installed["code"]),
                           ("its uninstall", self.other_removed["code"])]:
            self.assertEqual(code, 0 if "uninstall" in what else 1, what)
        self.assertNotIn("FAILURE SUMMARY", self.main_log + self.other_log)

    def test_search_path_gains_one_entry_and_loses_exactly_it(self):
        added = vdwine.RegValue("REG_EXPAND_SZ", f"{self.long_path.data};{self.main.target}")
        self.assertEqual(self.first["path"], added)
        self.assertEqual(self.second["path"], added)  # once, not twice
        self.assertEqual(self.main_log.count(f"Added to the search path: {self.main.target}\r\n"), 1)
        # The second installation found it there, put there by the first: still ours to remove.
        self.assertTrue(self.second["flags"] & SEARCH_PATH_FLAG)
        self.assertEqual(self.removed["path"], self.long_path)

    def test_a_folder_on_the_path_before_stays_there(self):
        self.assertEqual(self.other_installed["path"], self.user_path)
        self.assertNotIn("search path", self.other_log)
        self.assertFalse(self.other_installed["flags"] & SEARCH_PATH_FLAG)
        self.assertEqual(self.other_removed["path"], self.user_path)

    def test_font_listed_loaded_and_removed(self):
        p = self.main
        self.assertEqual(self.first["font"], vdwine.RegValue("REG_SZ", p.font_file))
        self.assertTrue(self.main_font_installed)
        self.assertEqual(self.first["entry"]["ProductFonts"].data,
                         f'"{p.font_name}" "{p.font_file}" ')
        self.assertIn(f"{p.font_file} >>> C:\\windows\\Fonts\\{p.font_file}\r\n", self.main_log)
        self.assertNotIn("Failed to l", self.main_log)  # neither listing nor loading failed
        self.assertIsNone(self.removed["font"])
        self.assertFalse(self.main_font_left)

    def test_firewall_rules_as_wine_gives_them(self):
        # Wine's firewall objects take every exception (and keep none); a program that is not
        # there fails before the firewall is asked, and an exception kept for good or one that
        # failed is not recorded for removal.
        lines = [f"Added firewall exception: {kind} port {port}\r\n"
                 for kind, port in (("TCP", 8123), ("UDP", 8123), ("TCP", 8124))]
        lines.append(f"Added firewall exception: {self.main.target}\\app.exe\r\n")
        lines.append(f'Failed to add firewall exception for "{self.main.target}\\missing.exe": '
                     "file does not exist\r\n")
        for line in lines:
            self.assertEqual(self.main_log.count(line), 2, line)  # each installation
        self.assertEqual(self.main_sections["Firewall"], ["8123;Vd both;3;0", "app.exe;Vd app;0;0"])

    def test_firewall_missing_is_logged_and_the_rest_goes_on(self):
        self.assertIn("Failed to connect to the firewall service: code 2\r\n", self.other_log)
        self.assertNotIn("firewall exception", self.other_log)
        self.assertNotIn("Firewall", self.other_sections)
        self.assertEqual(self.other_installed["font"], vdwine.RegValue("REG_SZ", self.other.font_file))
        self.assertIn("InstallLocation", self.other_installed["entry"])

    def test_folder_rights_are_granted_on_both_folders(self):
        # Wine keeps no access lists for files (it answers every change with success and shows
        # one made from the Unix mode), so the log is what tells here; the list the grant writes
        # is read back on a registry key by the Windows tests.
        shared = self.first["entry"]["SharedPath"].data
        for folder in (self.main.target, shared):
            self.assertEqual(self.main_log.count(f'Granting rights to directory "{folder}"...OK\r\n'), 2,
                             folder)


class RemovableDestination(vdwine.WineTestCase):
    """On removable media a product with [portable] no_firewall opens no exception at all."""

    def test_no_firewall_on_removable_media(self):
        name, work = scratch_product(self, "VdSysRm")
        # From the other end of the alphabet than the shortcut tests, which make one too.
        drive, media = removable_drive(self.addCleanup, "ponmlkjihg")
        setup = build(work / "project", f"""
[product]
name = "{name}"

[portable]
no_firewall = true

[[files]]
source = "files"

[[firewall]]
port = 8127
name = "Vd removable"

[[firewall]]
program = 'app.exe'
name = "Vd removable app"
""", {"files/app.exe": "MZ"})
        target = f"{drive}:\\{name}"
        self.assertEqual(run(setup, f'/a /d:"{target}"'), 1)
        folder = vdwine.unix_path(target)
        log = (folder / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")
        self.assertIn(f"app.exe >>> {target}\\app.exe\r\n", log)
        self.assertNotIn("firewall", log.lower())
        self.assertNotIn("Firewall", sections(folder))
        entry = vdwine.reg_values(rf"{UNINSTALL}\{name}")
        command = re.match(r'"([^"]+)"\s*(.*)$', entry["QuietUninstallString"].data)
        self.assertEqual(run(vdwine.unix_path(command.group(1)), command.group(2)), 0)


class FontQuestion(vdwine.WineTestCase):
    """With ask_before_removing_fonts the uninstaller asks for each font; "No" keeps it listed
    and in place, and is no failure: the product's entry goes."""

    def test_no_keeps_the_font(self):
        name, work = scratch_product(self, "VdFontAsk")
        font_file, font_name = f"{name}.ttf", f"{name} Mono (TrueType)"
        font = vdwine.unix_path(rf"C:\windows\Fonts\{font_file}")
        self.addCleanup(font.unlink, missing_ok=True)
        self.addCleanup(vdwine.reg, "delete", FONTS_KEY, "/v", font_name, "/f", view=64, check=False)
        toml = f"""
[product]
name = "{name}"
version = "1.0"

[uninstall]
ask_before_removing_fonts = true

[[files]]
source = "{font_file}"
kind = "font"
font_name = "{font_name}"
"""
        (work / "project").mkdir(parents=True)
        shutil.copyfile(FONT_SOURCE, work / "project" / font_file)
        setup = build(work / "project", toml, {})
        self.assertEqual(run(setup, f'/a /d:"C:\\{name}\\App"'), 1)
        entry = vdwine.reg_values(rf"{UNINSTALL}\{name}")
        program, rest = re.match(r'"([^"]+)"\s*(.*)$', entry["UninstallString"].data).groups()
        with vdwine.start(vdwine.unix_path(program), cmdline=rest) as running:
            running.wait_window(f"Uninstall {name}").click(id=6)  # Yes
            question = running.wait_window("Remove Font?")
            vdwine.screenshot(vdwine.build_dir() / "uninstall-font-question.png", question)
            self.assertEqual(question.message,
                             f'The font "{font_name}" was installed with {name}. Do you want to '
                             "remove it?\r\n\r\nOther programs may still need this font.")
            question.click(id=7)  # No
            running.wait_window("Uninstall Complete").click(id=1)
            self.assertEqual(running.wait(), 0)
        self.assertEqual(vdwine.reg_values(FONTS_KEY, view=64).get(font_name),
                         vdwine.RegValue("REG_SZ", font_file))
        self.assertTrue(font.exists())
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)


class ExampleProduct(vdwine.WineTestCase):
    """examples/system, which docs/fonts-firewall-path.md shows, built and installed as it is."""

    def test_example_installs_and_uninstalls(self):
        name = "Example Tools"
        work = vdwine.drive_c() / vdwine.unique_name("VdExample")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        self.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{name}", "/f", check=False)
        # As it is, but for the guard against two installers at once: tests run side by side.
        project = work / "project"
        shutil.copytree(vdwine.ROOT / "examples" / "system", project)
        text = (project / "project.toml").read_text()
        (project / "project.toml").write_text(text.replace("[install]\n", "[install]\nsingle_instance = false\n"))
        setup = work / "setup.exe"
        subprocess.run([str(VELDRANE), "build", str(project / "project.toml"), "-o", str(setup)],
                       check=True, capture_output=True)
        target = f"{vdwine.win_path(work)}\\Example Tools"
        with search_path_turn():
            before = search_path()
            self.addCleanup(set_search_path, before)
            self.assertEqual(run(setup, f'/a /d:"{target}"'), 1)
            log = (vdwine.unix_path(target) / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")
            for line in ("Added firewall exception: TCP port 8080", "Added firewall exception: UDP port 8080",
                         f"Added firewall exception: {target}\\serve.cmd",
                         f"Added to the search path: {target}", f'Granting rights to directory "{target}"...OK'):
                self.assertIn(line + "\r\n", log)
            font = vdwine.reg_values(FONTS_KEY, view=64).get("DejaVu Sans Mono (TrueType)")
            self.assertEqual(font, vdwine.RegValue("REG_SZ", "DejaVuSansMono.ttf"))
            entry = vdwine.reg_values(rf"{UNINSTALL}\{name}")
            command = re.match(r'"([^"]+)"\s*(.*)$', entry["QuietUninstallString"].data)
            self.assertEqual(run(vdwine.unix_path(command.group(1)), command.group(2)), 0)
            self.assertEqual(search_path(), before)
        self.assertNotIn("DejaVu Sans Mono (TrueType)", vdwine.reg_values(FONTS_KEY, view=64))
        self.assertFalse(vdwine.unix_path(r"C:\windows\Fonts\DejaVuSansMono.ttf").exists())


if __name__ == "__main__":
    unittest.main()
