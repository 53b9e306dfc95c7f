"""The batch files end to end: a product whose every batch leaves what it saw (its variables
as `set` prints them, its working folder and its own file) in a folder of the test, installed,
installed again and removed by the real setup.exe under Wine, whose cmd.exe runs them."""

import re
import shutil

import vdwine
from install_helpers import UNINSTALL, build, scratch_product

POINTS = ("pre_install", "upgrade", "reinstall", "post_install", "exit", "uninstall_before",
          "uninstall_after")
# The SET lines of every batch, in their order.
SET_NAMES = (
    "InstallDir InstallDrive Bits UninstallDir SharedDir InstallerFilepath InstallerDir "
    "InstallerFilename InstallerDrive SystemDir DeviceDir MediaDir FavoritesDir FavoritesAllDir "
    "FontDir DesktopDir DesktopAllDir DocumentDir DocumentAllDir ProductName ProgramsDir "
    "ProgramsDir32 ProgramsDir64 StartMenuAllDir StartMenuChosen StartMenuDir SMProgramsDir "
    "SMProgramsAllDir StartupDir StartupAllDir BootDrive CommonDir CommonDir32 CommonDir64 Inetpub "
    "AppDataDir AppDataAllDir Version OldVersion OldVersionMajor OldVersionMinor").split()
PAUSES = ["pause", "  @  Pause  "]


def script(point: str, out: str) -> str:
    """What a batch runs: it records itself into OUT, prints a line for the log, and never
    reaches its PAUSE lines, which stay only when it shows and the run asks questions."""
    return "\r\n".join([
        f'set > "{out}\\{point}.env"',
        f'cd > "{out}\\{point}.cwd"',
        # By name: the batch runs in its own folder.
        f'copy /y "%~nx0" "{out}\\{point}.bat" >nul',
        f"echo output of {point}",
        "goto skip",
        *PAUSES,
        "pause >nul",
        ":skip",
        ""])


def project(name: str, version: str, out: str, batches: dict, extra: str = "") -> str:
    """BATCHES: point -> its options (TOML lines, "" for the defaults)."""
    tables = "".join(f"\n[batch.{point}]\nscript = '''{script(point, out)}'''\n{options}\n"
                     for point, options in batches.items())
    return f"""
[product]
name = "{name}"
version = "{version}"

[start_menu]
folder = "VdBatches"

[log]
always = true

[[files]]
source = "files"
{extra}{tables}"""


class Seen:
    """What one batch left in the test's folder."""

    def __init__(self, out, point: str):
        self.point = point
        raw = (out / f"{point}.bat").read_bytes()
        self.utf8 = raw.startswith(b"@chcp 65001 >nul\r\n")
        encoding = "utf-8" if self.utf8 else "cp1252"
        self.text = raw.decode(encoding)
        self.env = {}
        # What `set` printed; Wine's cmd reads a UTF-8 batch in its own code page, so only
        # the file itself shows the UTF-8 form right.
        env = (out / f"{point}.env").read_bytes().decode(encoding, "replace")
        for line in env.split("\r\n"):
            key, sep, value = line.partition("=")
            if sep:
                self.env[key.lower()] = value
        self.cwd = (out / f"{point}.cwd").read_bytes().decode(encoding, "replace").strip()

    def value(self, name: str):
        """The variable as the batch saw it; None when it is not set (an empty SET clears)."""
        return self.env.get(name.lower())

    def set_names(self) -> list:
        return re.findall(r"^SET ([^=]+)=", self.text, re.M)

    def script_lines(self) -> list:
        return self.text.split("\r\n")[2 + len(SET_NAMES):]


class Batches(vdwine.WineTestCase):
    def setUp(self):
        self.name, self.work = scratch_product(self, "VdBat")
        self.out = self.work / "out"
        self.out.mkdir(parents=True)
        self.target = f"C:\\{self.name}\\App"

    def build(self, version: str, batches: dict, folder: str = None, extra: str = ""):
        return build(self.work / (folder or f"v{version}"),
                     project(self.name, version, vdwine.win_path(self.out), batches, extra),
                     {"files/app.txt": f"app {version}"})

    def install(self, setup, cmdline: str = None, interactive: bool = False):
        """Runs SETUP into the test's folder; the points that ran, with what each saw."""
        for old in self.out.iterdir():
            old.unlink()
        line = cmdline if cmdline is not None else f'/d:"{self.target}"'
        program = self.start(setup, cmdline=line if interactive else "/a " + line)
        if interactive:
            self.walk_wizard(program)
            program.wait_window("Installation Complete", timeout=240).click(text="OK")
        self.assertTrue(program.ended(timeout=240), program.windows())
        self.assertEqual(program.wait(), 1)
        return self.seen()

    def walk_wizard(self, program):
        """Goes through the pages an interactive run shows before it installs: the welcome
        page, then the folder page with the folder /d: gave."""
        for page in ("Welcome", "Installation Folder"):
            program.wait_window(f"{self.name} Setup", has_text=page, timeout=240).click(id=1001)

    def remove(self):
        """Runs the command of the product's uninstall entry to its end."""
        command = vdwine.reg_values(rf"{UNINSTALL}\{self.name}")["QuietUninstallString"].data
        m = re.match(r'"([^"]+)"\s*(.*)$', command)
        removal = self.start(vdwine.unix_path(m.group(1)), cmdline=m.group(2))
        self.assertTrue(removal.ended(timeout=180), removal.windows())

    def seen(self) -> dict:
        return {p: Seen(self.out, p) for p in POINTS if (self.out / f"{p}.bat").exists()}

    def log(self, folder: str = None) -> str:
        path = vdwine.unix_path(folder or self.target) / "uninstall" / "Install.LOG"
        return path.read_bytes().decode("utf-8-sig")

    def assert_no_leftovers(self, *folders):
        for folder in folders:
            left = [p.name for p in vdwine.unix_path(folder).iterdir()
                    if p.name.lower() in ("setupbat.bat", "cs_batch.log")]
            self.assertEqual(left, [], folder)

    def test_each_point_runs_in_its_case_with_the_installation_values(self):
        every = {p: "" for p in POINTS}
        setup = self.build("1.0", every)
        out = vdwine.win_path(self.out)
        added = (f'/b1:"echo one>`{out}\\b1.txt`~~echo two>>`{out}\\b1.txt`" '
                 f'/b2:"echo b2>`{out}\\b2.txt`" /b3:"echo b3>`{out}\\b3.txt`"')
        seen = self.install(setup, f'{added} /d:"{self.target}"')
        self.assertEqual(sorted(seen), sorted(["pre_install", "post_install", "exit"]))
        for point in ("b1", "b2", "b3"):
            self.assertTrue((self.out / f"{point}.txt").exists(), point)
        self.assertEqual((self.out / "b1.txt").read_bytes(), b"one\r\ntwo\r\n")

        pre = seen["pre_install"]
        self.assertEqual(pre.set_names(), SET_NAMES)
        self.assertTrue(pre.text.startswith("@chcp 1252 >nul\r\n@echo off\r\nSET InstallDir="))
        # Automatic mode drops the PAUSE lines even of a batch that shows; "pause >nul" stays.
        self.assertEqual(pre.script_lines()[:7], [
            f'set > "{out}\\pre_install.env"', f'cd > "{out}\\pre_install.cwd"',
            f'copy /y "%~nx0" "{out}\\pre_install.bat" >nul', "echo output of pre_install",
            "goto skip", "pause >nul", ":skip"])
        self.assertEqual(pre.script_lines()[7:], [f"echo one>\"{out}\\b1.txt\"",
                                                   f"echo two>>\"{out}\\b1.txt\"", ""])
        installer = vdwine.win_path(self.work / "v1.0" / "setup.exe")
        expected = {
            "InstallDir": self.target, "InstallDrive": "C:", "Bits": "64",
            "UninstallDir": self.target + "\\uninstall", "InstallerFilepath": installer,
            "InstallerDir": installer.rsplit("\\", 1)[0], "InstallerFilename": "setup.exe",
            "InstallerDrive": "C:", "ProductName": self.name, "Version": "1.0",
            "ProgramsDir": "C:\\Program Files (x86)", "ProgramsDir32": "C:\\Program Files (x86)",
            "ProgramsDir64": "C:\\Program Files", "CommonDir64": "C:\\Program Files\\Common Files",
            "AppDataAllDir": "C:\\ProgramData", "BootDrive": "C:",
            "OldVersion": None, "OldVersionMajor": None, "OldVersionMinor": None,
        }
        for point in ("pre_install", "post_install", "exit"):
            with self.subTest(point=point):
                self.assertEqual({k: seen[point].value(k) for k in expected}, expected)
                self.assertEqual(seen[point].cwd.lower(), self.target.lower())
        self.assertTrue(pre.value("StartMenuChosen").endswith("\\Programs\\VdBatches"),
                        pre.value("StartMenuChosen"))
        self.assertEqual(pre.value("SystemDir").lower(), "c:\\windows\\system32")

        # Logged batches announce themselves, and their output follows; the exit batch is never
        # logged. What the batch wrote lands in the log, not beside it.
        log = self.log()
        self.assertIn("\r\nRunning Pre-Installation Batch...\r\noutput of pre_install\r\n\r\n", log)
        self.assertIn("\r\nRunning Post-Installation Batch...\r\noutput of post_install\r\n", log)
        self.assertNotIn("output of exit", log)
        self.assertNotIn("Running Upgrade", log)
        self.assert_no_leftovers(self.target)

        # The same product again finds its earlier installation: the reinstall batch, with the
        # version it replaces.
        seen = self.install(setup)
        self.assertEqual(sorted(seen), sorted(["pre_install", "reinstall", "post_install", "exit"]))
        self.assertEqual([seen["reinstall"].value(k) for k in ("OldVersion", "OldVersionMajor",
                                                             "OldVersionMinor")], ["1.0", "1", "0"])
        self.assertIn("\r\nRunning Reinstall Batch...\r\noutput of reinstall\r\n", self.log())

        # Removal: both batches with the entry's values, in the installation folder (where
        # the uninstaller itself still is).
        for old in self.out.iterdir():
            old.unlink()
        self.remove()
        seen = self.seen()
        self.assertEqual(sorted(seen), ["uninstall_after", "uninstall_before"])
        for point in seen.values():
            self.assertEqual(point.cwd.lower(), self.target.lower())
            self.assertEqual(point.value("InstallDir"), self.target)
            self.assertEqual(point.value("Version"), "1.0")
            self.assertEqual(point.value("ProductName"), self.name)
            self.assertEqual(point.value("UninstallDir"), self.target + "\\uninstall")

    def test_upgrade_and_same_version_reinstall(self):
        batches = {"pre_install": "", "upgrade": "", "reinstall": "same_version_only = true"}
        self.install(self.build("1.0", batches))
        seen = self.install(self.build("1.1", batches))
        self.assertEqual(sorted(seen), ["pre_install", "upgrade"])
        up = seen["upgrade"]
        self.assertEqual([up.value(k) for k in ("Version", "OldVersion", "OldVersionMajor",
                                                 "OldVersionMinor")], ["1.1", "1.0", "1", "0"])
        self.assertIn("\r\nRunning Upgrade Batch...\r\noutput of upgrade\r\n", self.log())
        seen = self.install(self.build("1.1", batches, folder="again"))
        self.assertEqual(sorted(seen), ["pre_install", "reinstall"])
        # Back to 1.0: neither an upgrade nor the same version.
        seen = self.install(self.build("1.0", batches, folder="back"))
        self.assertEqual(sorted(seen), ["pre_install"])
        self.assertEqual(seen["pre_install"].value("OldVersion"), "1.1")

    def test_shown_and_quiet_batches_of_an_interactive_run_and_the_utf8_form(self):
        # A folder with a character code page 1252 lacks: the batch is UTF-8 (Wine reports
        # Windows 7) and sets the folder exactly.
        self.target = f"C:\\{self.name}\\\u03a9mega caf\u00e9"
        batches = {"pre_install": "quiet = false", "post_install": "log = false",
                   "exit": "quiet = false"}
        seen = self.install(self.build("1.0", batches), interactive=True)
        self.assertEqual(sorted(seen), ["exit", "post_install", "pre_install"])
        shown, quiet = seen["pre_install"], seen["post_install"]
        for point in seen.values():
            self.assertTrue(point.utf8, point.point)
            self.assertIn(f"\r\nSET InstallDir={self.target}\r\n", point.text)
        for line in PAUSES:
            self.assertIn(line, shown.script_lines())
            self.assertIn(line, seen["exit"].script_lines())
            self.assertNotIn(line, quiet.script_lines())
        self.assertIn("pause >nul", quiet.script_lines())
        log = self.log()
        self.assertIn("\r\nRunning Pre-Installation Batch...\r\noutput of pre_install\r\n", log)
        self.assertNotIn("Post-Installation", log)
        self.assertNotIn("output of post_install", log)

    def test_hostile_folder_and_product_name_are_only_values(self):
        # The user's folder and a product name (here from /n:) hold what the command processor
        # would obey; the batch sees exactly those texts and nothing else runs.
        self.target = f"C:\\{self.name}\\A&B %PATH% (x86)"
        product = 'Q"&echo x>pwned&"'
        setup = self.build("1.0", {"pre_install": "", "post_install": "quiet = false"},
                           extra=f'\n[uninstall]\nkey = "{self.name}"\n')
        seen = self.install(setup, f'/d:"{self.target}" /n:"Q""&echo x>pwned&"""')
        self.assertEqual(sorted(seen), ["post_install", "pre_install"])
        for point in seen.values():
            with self.subTest(point=point.point):
                self.assertEqual(point.value("InstallDir"), self.target)
                self.assertEqual(point.value("UninstallDir"), self.target + "\\uninstall")
                self.assertEqual(point.value("ProductName"), product)
                self.assertEqual(point.cwd, self.target)
        self.assertIn("\r\nSET ProductName=Q^\"^&echo x^>pwned^&^\"\r\n", seen["pre_install"].text)
        # Without questions even a batch that shows loses its PAUSE lines.
        for line in PAUSES:
            self.assertNotIn(line, seen["post_install"].script_lines())
        self.assertIn("\r\nRunning Pre-Installation Batch...\r\noutput of pre_install\r\n",
                      self.log())
        # The folders a redirection could land in: this test's own ones throughout, the
        # shared ones (where other tests come and go) only at their top.
        c = vdwine.drive_c()
        strays = [p for place in (self.work, vdwine.unix_path(self.target))
                  for p in place.rglob("pwned*")]
        strays += [p for place in (c, c / "windows", c / "windows" / "system32",
                                   *c.glob("users/*/Temp"))
                   for p in place.glob("pwned*")]
        self.assertEqual(strays, [])
        self.assert_no_leftovers(self.target)

    def test_a_batch_that_cannot_be_written_is_shown_and_the_installation_goes_on(self):
        setup = self.build("1.0", {"pre_install": ""})
        # Something in the way of the batch file: a folder of its name.
        (vdwine.unix_path(self.target) / "SETUPBAT.BAT").mkdir(parents=True)
        program = self.start(setup, cmdline=f'/d:"{self.target}"')
        self.walk_wizard(program)
        box = program.wait_window("Error", timeout=240)
        self.assertTrue(box.message.startswith(
            f'Unable to create batch file "{self.target}\\SETUPBAT.BAT".'), box.message)
        box.click(text="OK")
        program.wait_window("Installation Complete", timeout=240).click(text="OK")
        self.assertTrue(program.ended(timeout=240), program.windows())
        self.assertEqual(self.seen(), {})
        self.assertTrue((vdwine.unix_path(self.target) / "app.txt").exists())
        self.assertIn(f'\r\nRunning Pre-Installation Batch...\r\nUnable to create batch file '
                      f'"{self.target}\\SETUPBAT.BAT".\r\n\r\n', self.log())

    def test_the_example_keeps_the_settings_across_an_upgrade(self):
        example = (vdwine.ROOT / "examples" / "batches" / "project.toml").read_text()
        example = example.replace("Example Notes", self.name)
        setups = {}
        for version in ("1.0", "1.1"):
            folder = self.work / f"example-{version}"
            shutil.copytree(vdwine.ROOT / "examples" / "batches" / "files", folder / "files")
            text = example.replace('version = "1.0"', f'version = "{version}"')
            setups[version] = build(folder, text, {})
        self.install(setups["1.0"])
        settings = vdwine.unix_path(self.target) / "settings.ini"
        self.assertEqual(settings.read_bytes(), b"language=en\r\n")
        settings.write_bytes(b"language=fr\r\n")
        notes = vdwine.unix_path(vdwine.wine("cmd", "/c", "echo %APPDATA%").stdout.strip()) / self.name
        self.addCleanup(shutil.rmtree, notes, ignore_errors=True)
        notes.mkdir()
        (notes / "notes.txt").write_text("mine")

        self.install(setups["1.1"])
        self.assertEqual(settings.read_bytes(), b"language=fr\r\n")
        self.assertIn(f'Upgrading 1.0 to 1.1 in "{self.target}"', self.log())

        self.remove()
        self.assertFalse(notes.exists())
