"""Installing one product over another version of itself, end to end: builder-made installers
of several versions, run under Wine over each other with and without questions, and the
machine read afterwards (the uninstall entry, the folders, Uninstall.DAT, the counts)."""

import shutil
import subprocess
import time

import vdwine
from install_helpers import SHARED_DLLS, UNINSTALL, build, make_shared_dlls_key, scratch_product
from test_uninstall import snapshot, split_command

EXAMPLES = vdwine.ROOT / "examples" / "upgrades"
# The interactive runs show only what the policy asks: no welcome, folder, progress or summary.
QUIET_WIZARD = """
[wizard]
greeting = false
ask_folder = false
show_progress = false

[finish]
show_summary = false
"""
# The English texts the questions and refusals are built from (builder/data/messages/en.toml).
CASE_TEXT = {
    3: "{name} is already installed in this folder:",
    4: "This version of {name} is already installed in this folder:",
    5: "An older version of {name} is installed in this folder:",
    6: "A newer version of {name} is installed in this folder:",
}
OVER_IT = "Do you want to continue and install this version over it?"
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
UNINSTALL_BUTTON, CANCEL_BUTTON = 1001, 1003


def entry(name: str) -> dict:
    return vdwine.reg_values(rf"{UNINSTALL}\{name}")


def version_of(name: str):
    values = entry(name)
    return values["DisplayVersion"].data if "DisplayVersion" in values else None


def run(setup, cmdline: str, timeout: float = 180) -> int:
    with vdwine.start(setup, cmdline=cmdline) as program:
        if not program.ended(timeout=timeout):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def any_window(program, timeout: float = 60) -> vdwine.Window:
    """The first window the program shows, whatever its title."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = program.windows()
        if shown:
            return shown[0]
        if not program.running():
            raise vdwine.HarnessError(f"{program.cmdline!r} ended with {program.wait()} showing nothing")
        time.sleep(0.2)
    raise vdwine.HarnessError("no window shown")


class Upgrades(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        make_shared_dlls_key()

    def product(self, prefix: str):
        self.name, self.work = scratch_product(self, prefix)
        self.target = f"C:\\{self.name}\\App"
        self.folder = vdwine.unix_path(self.target)
        return self.name

    def version(self, version: str, extra: str = "", files: dict = None, existing: str = ""):
        """setup.exe of VERSION of the test's product (its files name the version)."""
        toml = f"""
[product]
name = "{self.name}"
version = "{version}"

[existing]
{existing}

[start_menu]
folder = "{self.name} {version}"
{QUIET_WIZARD}
[[files]]
source = "files"
{extra}"""
        payload = files if files is not None else {"files/app.txt": f"app {version}"}
        return build(self.work / f"v{version}", toml, payload)

    def install(self, setup, automatic: bool = True) -> int:
        return run(setup, ("/a " if automatic else "") + f'/d:"{self.target}"')

    def answer(self, setup, *steps, cmdline: str = None):
        """Runs SETUP interactively and answers each window of STEPS, (title, button), in turn;
        returns the first window as it was shown and the exit code."""
        program = self.start(setup, cmdline=cmdline if cmdline is not None else f'/d:"{self.target}"')
        shown = []
        for title, press in steps:
            shown.append(program.wait_window(title))
            shown[-1].click(id=press)
        return shown[0], program.wait(timeout=180)

    def test_each_case_asks_its_question_and_keeps_the_earlier_folders(self):
        name = self.product("VdUpCase")
        shared = "[[files]]\nsource = \"shared\"\nkind = \"shared\"\n"
        files = {"files/app.txt": "app", "shared/common.dll": b"MZ shared"}
        setups = {v: self.version(v, shared, files) for v in ("1.0", "1.1")}
        self.assertEqual(self.install(setups["1.0"]), 1)
        self.assertEqual(version_of(name), "1.0")
        first = entry(name)
        counts = {k: v.data for k, v in vdwine.reg_values(SHARED_DLLS).items() if name in k}
        self.assertEqual(set(counts.values()), {1})
        title = f"{name} Is Already Installed"
        cases = [
            # installer, its case, the answer, the version registered afterwards
            ("1.0", 4, IDYES, "1.0"),
            ("1.1", 5, IDNO, "1.0"),
            ("1.1", 5, IDYES, "1.1"),
            ("1.0", 6, IDYES, "1.0"),
        ]
        for version, case, press, after in cases:
            with self.subTest(version=version, press=press):
                # No /d: this time: the earlier folder is the one, not the package's default.
                steps = [(title, press)] + ([("Cancelled", IDOK)] if press == IDNO else [])
                box, code = self.answer(setups[version], *steps, cmdline="")
                self.assertEqual(box.message, "\r\n".join(
                    [CASE_TEXT[case].format(name=name), self.target, "", OVER_IT]))
                self.assertEqual(code, 1)
                self.assertEqual(version_of(name), after)
        values = entry(name)
        self.assertEqual(values["InstallLocation"].data, self.target)
        self.assertEqual((self.folder / "app.txt").read_text(), "app")
        # The Start-menu folder the first installation chose stays, and so do the counts.
        self.assertEqual(values["ProductStartMenu"].data, f"{name} 1.0")
        self.assertEqual(values["SharedFiles"].data, first["SharedFiles"].data)
        self.assertEqual({k: v.data for k, v in vdwine.reg_values(SHARED_DLLS).items()
                          if name in k}, counts)

    def test_automatic_mode_and_no_question_install_without_asking(self):
        name = self.product("VdUpAuto")
        self.assertEqual(self.install(self.version("1.0")), 1)
        # Without /a but with the question turned off, and with /a: straight over it.
        quiet = self.version("1.1", existing="ask = false")
        self.assertEqual(run(quiet, ""), 1)
        self.assertEqual(version_of(name), "1.1")
        self.assertEqual(run(self.version("1.2"), "/a"), 1)
        self.assertEqual(version_of(name), "1.2")
        self.assertEqual(entry(name)["InstallLocation"].data, self.target)

    def test_old_version_warning(self):
        name = self.product("VdUpOld")
        self.assertEqual(self.install(self.version("1.0")), 1)
        warned = self.version("3.0", existing='old_versions_below = "2.0"')
        title = f"{name} Is Already Installed"
        for press, after in ((IDCANCEL, "1.0"), (IDOK, "3.0")):
            with self.subTest(press=press):
                program = self.start(warned, cmdline="")
                program.wait_window(title).click(id=IDYES)
                box = program.wait_window(f"{name} Setup")
                self.assertEqual(box.message, f"The installed version of {name} is too old to be "
                                 "updated safely.\r\n\r\nDo you want to install this version "
                                 "over it anyway?")
                self.assertEqual([b.replace("&", "") for b in box.buttons()], ["OK", "Cancel"])
                box.click(id=press)
                self.assertEqual(program.wait(timeout=180), 1)
                self.assertEqual(version_of(name), after)

    def test_downgrade_barrier(self):
        name = self.product("VdUpBar")
        barrier = 'no_downgrade_below = "2.0"'
        self.assertEqual(self.install(self.version("2.0", existing=barrier)), 1)
        for version, after in (("2.0", "2.0"), ("2.1", "2.1")):
            with self.subTest(version=version):
                self.assertEqual(self.install(self.version(version, existing=barrier)), 1)
                self.assertEqual(version_of(name), after)
        older = self.version("1.9")
        # With /a the refusal is silent; without it, message 106 says what may replace it.
        self.assertEqual(self.install(older), 1)
        box, code = self.answer(older, ("Error", IDOK))
        self.assertEqual(box.message, f"The installed version of {name} can only be replaced "
                         "by version 2.0 or later.")
        self.assertEqual(code, 1)
        self.assertEqual(version_of(name), "2.1")
        self.assertEqual((self.folder / "app.txt").read_text(), "app 2.1")

    def test_forced_removal_runs_the_old_uninstaller_which_starts_the_new_installer(self):
        name = self.product("VdUpMust")
        self.assertEqual(self.install(self.version("2.9", files={"files/old.txt": "2.9"})), 1)
        newer = self.version("3.0", existing='must_uninstall_below = "3.0"')
        # Even with /a the dialog asks; Cancel leaves the installed version alone.
        program = self.start(newer, cmdline=f'/a /d:"{self.target}"')
        dialog = program.wait_window("Error", cls="#32770")
        self.assertIn(f"The installed version of {name} must be removed before this version can "
                      "be installed.", dialog.texts())
        self.assertEqual([b.replace("&", "") for b in dialog.buttons()], ["Uninstall", "Cancel"])
        # The package's buttons carry icons (the default), so their texts follow a space.
        self.assertEqual([c["text"][:1] for c in dialog.controls
                          if c["class"] == "Button" and c["visible"]], [" ", " "])
        vdwine.screenshot(vdwine.build_dir() / "must-uninstall.png", dialog)
        dialog.click(id=CANCEL_BUTTON)
        self.assertEqual(program.wait(), 1)
        self.assertEqual(version_of(name), "2.9")

        # Without a command to remove it, the same text as an error, still despite /a.
        commands = {k: v.data for k, v in entry(name).items() if k.endswith("UninstallString")}
        for value in commands:
            vdwine.reg("delete", rf"{UNINSTALL}\{name}", "/v", value, "/f")
        box, code = self.answer(newer, ("Error", IDOK), cmdline=f'/a /d:"{self.target}"')
        self.assertEqual(box.message, f"The installed version of {name} must be removed before "
                         "this version can be installed.")
        self.assertEqual(code, 1)
        for value, data in commands.items():
            vdwine.reg("add", rf"{UNINSTALL}\{name}", "/v", value, "/d", data, "/f")

        program = self.start(newer, cmdline=f'/a /d:"{self.target}"')
        program.wait_window("Error").click(id=UNINSTALL_BUTTON)
        # Only its end: the uninstaller it started holds the launcher's output until it is done.
        self.assertTrue(program.ended(timeout=60))
        # The old uninstaller removes 2.9, then starts this installer again with /a and the
        # folder, which finds nothing to remove now and installs 3.0.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and version_of(name) != "3.0":
            time.sleep(0.5)
        self.assertEqual(version_of(name), "3.0")
        for _ in range(120):
            if (self.folder / "app.txt").exists():
                break
            time.sleep(0.5)
        self.assertEqual((self.folder / "app.txt").read_text(), "app 3.0")
        self.assertFalse((self.folder / "old.txt").exists())
        # 3.0 over 3.0 asks nothing.
        self.assertEqual(self.install(newer), 1)
        self.assertEqual(version_of(name), "3.0")

    def test_deleted_installation_folder_counts_as_none(self):
        name = self.product("VdUpGone")
        self.assertEqual(self.install(self.version("1.0")), 1)
        shutil.rmtree(self.folder)
        elsewhere = f"C:\\{name}\\Elsewhere"
        # Were it counted, 1.1 would go into the deleted folder despite /d:.
        self.assertEqual(run(self.version("1.1"), f'/a /d:"{elsewhere}"'), 1)
        self.assertEqual(entry(name)["InstallLocation"].data, elsewhere)
        self.assertTrue((vdwine.unix_path(elsewhere) / "app.txt").exists())
        self.assertFalse(self.folder.exists())

    def test_folder_from_a_registry_value_wins_over_the_earlier_installation(self):
        name = self.product("VdUpReg")
        self.assertEqual(self.install(self.version("1.0")), 1)
        key = rf"HKCU\Software\{name}"
        self.addCleanup(vdwine.reg, "delete", key, "/f", check=False)
        setup = self.version("1.1", extra=f"[install]\nfolder = '{key}\\Dir'\n")
        chosen = self.work / "v1.1" / "Chosen"
        cases = [
            # the value (None: none), the refusal shown
            (None, f'Failed to obtain installation path from "{key}\\Dir"'),
            (r"%InstallerDir%\Missing", f'Installation path "{vdwine.win_path(chosen.parent)}'
             f'\\Missing" obtained from "{key}\\Dir" does not exist.'),
            (r"%InstallerDir%\Chosen", None),
        ]
        chosen.mkdir()
        for value, refusal in cases:
            with self.subTest(value=value):
                if value:
                    vdwine.reg("add", key, "/v", "Dir", "/d", value, "/f")
                if refusal:
                    box, code = self.answer(setup, ("Error", IDOK), cmdline="")
                    self.assertEqual(box.message, refusal)
                    self.assertEqual(version_of(name), "1.0")
                else:
                    # No question about the earlier installation: this folder is the one.
                    self.assertEqual(run(setup, ""), 1)
                    self.assertEqual(version_of(name), "1.1")
                    self.assertEqual(entry(name)["InstallLocation"].data,
                                     vdwine.win_path(chosen))
                    self.assertTrue((chosen / "app.txt").exists())

    def test_folder_found_through_the_products_own_value(self):
        name = self.product("VdUpVal")
        key = rf"HKLM\Software\{name}"
        self.addCleanup(vdwine.reg, "delete", key, "/f", check=False)
        extra = f"[install]\nfolder_registry_value = '{key}\\Path'\nremove_folder_value = true\n"
        self.assertEqual(self.install(self.version("1.0", extra)), 1)
        # An entry without its folder: the product's own value says where it is.
        vdwine.reg("delete", rf"{UNINSTALL}\{name}", "/v", "InstallLocation", "/f")
        self.assertEqual(run(self.version("1.1", extra), "/a"), 1)
        values = entry(name)
        self.assertEqual(values["InstallLocation"].data, self.target)
        self.assertEqual(vdwine.reg_values(key)["Path"].data, self.target)
        program, rest = split_command(values["QuietUninstallString"].data)
        self.assertEqual(run(program, rest), 0)
        self.assertNotIn("Path", vdwine.reg_values(key))

    def test_master_product(self):
        name = self.product("VdUpPlug")
        master = vdwine.unique_name("VdUpHost")
        key = rf"{UNINSTALL}\{master}"
        self.addCleanup(vdwine.reg, "delete", key, "/f", check=False)
        host = f"C:\\{name}\\Host"
        vdwine.unix_path(host).mkdir(parents=True)
        setup = build(self.work / "plugin", f"""
[product]
name = "{name}"
version = "1.0"

[install]
folder = "<master>"

[master]
name = "{master}"
title = "Host Program"
min_version = "2.0"
{QUIET_WIZARD}
[[files]]
source = "files"
""", {"files/plugin.txt": "plugin"})
        missing = f"{name} requires Host Program, which is not installed on this computer. " \
                  "Please install it first, then run this setup again."
        too_old = f"{name} requires version 2.0 or later of Host Program. Please update it " \
                  "first, then run this setup again."
        cases = [
            # the master's entry (None: none), the refusal shown
            (None, missing),
            ({"UninstallString": "x", "DisplayVersion": "1.5", "InstallLocation": host}, too_old),
            # Its folder is where the plug-in goes: without one, it counts as missing.
            ({"QuietUninstallString": "x", "DisplayVersion": "2.0"}, missing),
            ({"DisplayVersion": "2.0", "InstallLocation": host}, missing),
            ({"UninstallString": "x", "DisplayVersion": "2.1", "InstallLocation": host}, None),
        ]
        for values, refusal in cases:
            with self.subTest(values=values):
                vdwine.reg("delete", key, "/f", check=False)
                for value, data in (values or {}).items():
                    vdwine.reg("add", key, "/v", value, "/d", data, "/f")
                if refusal:
                    box, code = self.answer(setup, ("Error", IDOK), cmdline="")
                    self.assertEqual(box.message, refusal)
                    self.assertEqual(code, 1)
                    self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)
                else:
                    self.assertEqual(run(setup, "/a"), 1)
                    self.assertEqual(entry(name)["InstallLocation"].data, host)
                    self.assertTrue((vdwine.unix_path(host) / "plugin.txt").exists())


class WorkedExample(vdwine.WineTestCase):
    """The versions of docs/upgrades.md, built from examples/upgrades as a vendor would."""

    def setup_of(self, version: str):
        folder = self.work / version
        shutil.copytree(EXAMPLES / version, folder)
        project = folder / "project.toml"
        text = project.read_text()
        self.assertIn('name = "Quill Notes"', text)
        project.write_text(text.replace('name = "Quill Notes"', f'name = "{self.name}"')
                           .replace('folder = "Quill Notes', f'folder = "{self.name}'))
        setup = folder / "setup.exe"
        subprocess.run([str(vdwine.dist_dir() / "veldrane"), "build", str(project), "--werror",
                        "-o", str(setup)], check=True, capture_output=True)
        return setup

    def test_one_point_zero_to_two_point_zero_and_back(self):
        self.name, self.work = scratch_product(self, "VdUpQuill")
        target = f"C:\\{self.name}\\Quill"
        folder = vdwine.unix_path(target)
        setups = {v: self.setup_of(v) for v in ("1.0", "1.1", "2.0")}
        before = snapshot(self.name)
        self.assertEqual(run(setups["1.0"], f'/a /d:"{target}"'), 1)
        self.assertTrue((folder / "faq.txt").exists())
        # 2.0 does not install over 1.0: that one must go first (the dialog even with /a).
        program = self.start(setups["2.0"], cmdline="/a")
        program.wait_window("Error").click(id=CANCEL_BUTTON)
        self.assertEqual(program.wait(), 1)
        self.assertEqual(version_of(self.name), "1.0")
        for version in ("1.1", "2.0"):
            self.assertEqual(run(setups[version], "/a"), 1)
            self.assertEqual(version_of(self.name), version)
        values = entry(self.name)
        self.assertEqual(values["InstallLocation"].data, target)
        self.assertEqual(values["ProductStartMenu"].data, self.name)
        # faq.txt is 1.x's, not 2.0's: it stays on disk, and 2.0's Uninstall.DAT holds it.
        data = (folder / "uninstall" / "Uninstall.DAT").read_bytes().decode("cp1252")
        self.assertIn(f"{target}\\faq.txt\r\n", data)
        self.assertIn(f"{target}\\help.txt\r\n", data)
        # An older installer refuses to replace 2.0.
        self.assertEqual(run(setups["1.1"], "/a"), 1)
        self.assertEqual(version_of(self.name), "2.0")
        self.assertEqual((folder / "quill.txt").read_bytes(), b"Quill Notes 2.0\r\n")

        program, rest = split_command(values["QuietUninstallString"].data)
        self.assertEqual(run(program, rest), 0)
        for _ in range(120):
            if not (snapshot(self.name) - before):
                break
            time.sleep(0.5)
        self.assertEqual(snapshot(self.name) - before, set())
        self.assertNotIn(self.name, vdwine.reg("query", UNINSTALL).stdout)
