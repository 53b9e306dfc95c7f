"""The uninstaller end to end: a product installed by the real builder's setup.exe, then
removed through the command its uninstall entry gives, the machine compared before and after."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import uuid
from pathlib import Path

import vdwine
from install_helpers import (FONT_SOURCE, FONTS_KEY, SHARED_DLLS, UNINSTALL, build, hold,
                             make_shared_dlls_key, scratch_product, search_path_turn)


def install(setup, target: str) -> int:
    with vdwine.start(setup, cmdline=f'/a /d:"{target}"') as program:
        if not program.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
        return program.wait()


def split_command(command: str):
    """'"C:\\x\\uninstall.exe" /a /u:"Name"' as the program and the rest of the line."""
    match = re.match(r'"([^"]+)"\s*(.*)$', command)
    return vdwine.unix_path(match.group(1)), match.group(2)


def entry(name: str) -> dict:
    return vdwine.reg_values(rf"{UNINSTALL}\{name}")


def snapshot(name: str) -> set:
    """Every file and folder on drive C: whose path names the product (the installation and
    shared folders, the Start-menu group), as paths relative to the drive."""
    found = set()
    drive = vdwine.drive_c()
    needle = name.lower()
    for top in ("", "Program Files", "Program Files (x86)", "ProgramData", "users", "windows"):
        base = drive / top
        if not base.is_dir():
            continue
        for root, dirs, files in os.walk(base):
            rel = "" if root == str(drive) else os.path.relpath(root, drive)
            if top == "" and root == str(drive):
                dirs[:] = [d for d in dirs if needle in d.lower()]
            for item in dirs + files:
                path = os.path.join(rel, item)
                if needle in path.lower():
                    found.add(path.replace(os.sep, "\\"))
    return found


# Where an installation may leave registry entries: the machine's and the user's software (every
# class, font, shared count, association and uninstall entry is below one of them, in either
# view) and the environment (the search path).
REGISTRY_ROOTS = [(r"HKLM\Software", 32), (r"HKLM\Software", 64), (r"HKCU\Software", 32),
                  (r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment", 64)]


def registry_mentions(name: str) -> set:
    """Every registry key and value that names the product (in its path, its name or its
    data), as (view, key, value name, kind, data): what the product's installation may have
    made. Other tests' entries, which run beside, carry their own names."""
    needle = name.lower()
    found = set()
    for root, view in REGISTRY_ROOTS:
        for key, values in vdwine.reg_export(root, view).items():
            # Wine's own: the Linux menu entries it makes for links, forgotten when it likes.
            if key.lower().startswith(r"hkey_current_user\software\wine"):
                continue
            if needle in key.lower():
                found.add((view, key.lower(), None, None, None))
            for value, v in values.items():
                data = repr(v.data)
                if needle in key.lower() or needle in value.lower() or needle in data.lower():
                    found.add((view, key.lower(), value.lower(), v.kind, data))
    return found


def windows_installer_package(name: str) -> bytes:
    """A Windows Installer package (made with wixl) called NAME that puts one file into its
    own folder under Program Files."""
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "package.wxs"
        (Path(folder) / "note.txt").write_text(f"installed by {name}")
        source.write_text(f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="{name}" Language="1033" Version="1.0.0" Manufacturer="Vd"
           UpgradeCode="{uuid.uuid4()}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="package.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="{name} Package">
          <Component Id="Main" Guid="{uuid.uuid4()}">
            <File Id="note" Source="note.txt"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="All" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
""")
        subprocess.run(["wixl", "-o", str(Path(folder) / "package.msi"), str(source)], check=True,
                       capture_output=True, cwd=folder)
        return (Path(folder) / "package.msi").read_bytes()


COM_SERVER = r"""
#include <windows.h>
#define KEY L"Software\\Classes\\CLSID\\{" CLSID_TEXT L"}"
static HINSTANCE self;
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID unused) {
    if (reason == DLL_PROCESS_ATTACH) self = h;
    return TRUE;
}
__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
    wchar_t path[MAX_PATH];
    HKEY key;
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KEY L"\\InprocServer32", 0, NULL, 0, KEY_WRITE, NULL,
                        &key, NULL))
        return E_FAIL;
    RegSetValueExW(key, NULL, 0, REG_SZ, (const BYTE*)path, (n + 1) * 2);
    RegCloseKey(key);
    return S_OK;
}
__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, KEY L"\\InprocServer32");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, KEY);
    return S_OK;
}
"""


def com_server(clsid: str) -> bytes:
    """A self-registering COM server DLL (mingw) whose registration is its class key, with
    the DLL's own path, and whose unregistration takes the key away again."""
    with tempfile.TemporaryDirectory() as folder:
        source, dll = Path(folder) / "server.c", Path(folder) / "server.dll"
        source.write_text(COM_SERVER)
        subprocess.run(["i686-w64-mingw32-gcc", "-shared", "-O1", f'-DCLSID_TEXT=L"{clsid}"',
                        "-o", str(dll), str(source), "-Wl,--kill-at"], check=True,
                       capture_output=True)
        return dll.read_bytes()


def type_library(name: str, guid: str) -> bytes:
    """A type library (widl) of its own GUID, named after the product."""
    with tempfile.TemporaryDirectory() as folder:
        source, library = Path(folder) / "types.idl", Path(folder) / "types.tlb"
        source.write_text(f'[uuid({guid}), version(1.0), helpstring("{name} types")]\n'
                          f"library VdRoundTripLib {{\n    [uuid({uuid.uuid4()})] coclass VdRoundTrip {{}};\n}}\n")
        subprocess.run(["i686-w64-mingw32-widl", "-t", "-o", str(library), str(source)], check=True,
                       capture_output=True)
        return library.read_bytes()


def shared_counts(name: str) -> dict:
    return {k: v.data for k, v in vdwine.reg_values(SHARED_DLLS).items() if name.lower() in k.lower()}


def wait_gone(path, timeout: float = 30) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not path.exists():
            return True
        time.sleep(0.25)
    return not path.exists()


class Uninstall(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        make_shared_dlls_key()

    def product(self, prefix: str, extra: str = "", preset=None, install_keys: str = "",
                extra_files=None):
        """A product with nested folders and two shared files, installed (after PRESET(name),
        when given); returns its name, installation folder (Windows path) and entry. EXTRA and
        EXTRA_FILES may be functions of the product's name."""
        name, work = scratch_product(self, prefix)
        extra = extra(name) if callable(extra) else extra
        self.addCleanup(vdwine.reg, "delete", rf"HKLM\Software\{name}", "/f", check=False)
        target = f"C:\\{name}\\Program Files\\Product"
        toml = f"""
[product]
name = "{name}"
version = "2.5"
registry_key = '{name}'

[install]
folder_registry_value = 'HKLM\\Software\\{name}\\Path'
shared_folder = '{name} Shared'
{install_keys}

[[files]]
source = "files"

[[files]]
source = "shared"
kind = "shared"
{extra}"""
        payload = {"files/app.txt": "application", "files/a/b/c/deep.bin": bytes(300),
                   "files/a/side.txt": "side", "shared/common.dll": b"MZ shared",
                   "shared/other.dat": "other"}
        payload.update(extra_files(name) if extra_files else {})
        setup = build(work / "project", toml, payload)
        # The test's own folders: the project and the parents it chose for the product.
        self.before = snapshot(name) | {name, f"{name}\\Program Files"}
        if preset:
            preset(name)
        self.before_counts = shared_counts(name)
        self.assertEqual(install(setup, target), 0 if "detailed" in install_keys else 1)
        return name, target, entry(name)

    def question_about(self, program, text: str, timeout: float = 60) -> vdwine.Window:
        """The shared-file question whose text names TEXT."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in program.windows():
                if window.title == "Remove Shared File?" and text in window.message:
                    return window
            time.sleep(0.2)
        raise vdwine.HarnessError(f"no question about {text}; windows: {program.windows()}")

    def left(self, name: str) -> set:
        """What the installation made and the uninstallation left (the project folder is the
        test's own)."""
        return {p for p in snapshot(name) - self.before if not p.startswith(f"{name}\\project")}

    def run_uninstaller(self, values: dict, quiet: bool = True, timeout: float = 120) -> int:
        program, rest = split_command(values["QuietUninstallString" if quiet else "UninstallString"].data)
        with vdwine.start(program, cmdline=rest) as running:
            if not running.ended(timeout=timeout):
                raise vdwine.HarnessError(f"still running; windows: {running.windows()}")
            return running.wait()

    def test_round_trip_leaves_nothing(self):
        name, target, values = self.product("VdUnRt")
        folder = vdwine.unix_path(target)
        uninstaller, _ = split_command(values["QuietUninstallString"].data)
        shared = vdwine.unix_path(values["SharedPath"].data)
        self.assertTrue((folder / "a" / "b" / "c" / "deep.bin").exists())
        self.assertTrue((shared / "common.dll").exists())
        self.assertEqual(set(shared_counts(name).values()), {1})
        # What the product itself wrote later into its key, which goes with it.
        vdwine.reg("add", rf"HKLM\Software\{name}\Settings", "/v", "Size", "/d", "3", "/f")

        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)
        self.assertEqual(vdwine.reg("query", rf"HKLM\Software\{name}", check=False).returncode, 1)
        self.assertEqual(shared_counts(name), self.before_counts)
        self.assertTrue(wait_gone(uninstaller), "the self-removal batch did not delete the uninstaller")
        self.assertTrue(wait_gone(folder), f"left: {sorted(self.left(name))}")
        self.assertEqual(self.left(name), set())

    def test_round_trip_of_everything_registered(self):
        """A product that registers with Windows what the installation knows how to: a font,
        the search path, folder rights, firewall exceptions, registry entries in the machine's,
        the user's and every user's keys, a file type, shortcuts and a Windows Installer
        package, a COM server, a type library and a Control Panel applet. After its installation and its removal the prefix's registry and files are as
        before."""
        def extra(name):
            return f"""
[[files]]
source = "fonts/{name}.ttf"
kind = "font"
font_name = "{name} Mono (TrueType)"

[[shortcuts]]
target = '%InstallDir%\\app.txt'
name = "{name} App"
desktop = true

[[registry]]
key = 'HKCU\\Software\\{name}'
name = "Seen"
data = "1"

[[registry]]
key = 'HKAU\\Software\\{name}\\Every'
name = "User"
data = "%ProductName%"

[[associations]]
extension = ".{name}"
file_type = "{name}.Document"
command = '"%InstallDir%\\app.txt" "%1"'

[[files]]
source = "com/{name}.dll"
kind = "com-server"

[[files]]
source = "com/{name}.tlb"
kind = "type-library"

[[files]]
source = "com/{name}.cpl"
kind = "control-panel"
applet_name = "{name} Applet"

[[files]]
source = "setup/{name}.msi"
kind = "msi"
msi_ui_level = "none"

[[firewall]]
port = 8126
name = "{name} port"
udp = true

[[firewall]]
program = 'app.txt'
name = "{name} program"
"""

        def before(name):
            # Windows has the applets' list; a fresh Wine prefix does not, and it is never made.
            vdwine.reg("add", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Control Panel\Cpls", "/f")
            self.registry_before = registry_mentions(name)

        clsid, library = str(uuid.uuid4()).upper(), str(uuid.uuid4()).upper()
        server = com_server(clsid)  # an applet is a DLL as well

        with search_path_turn():
            name, target, values = self.product(
                "VdUnAll", extra, preset=before,
                install_keys="add_to_path = true\ngrant_folder_rights = true",
                extra_files=lambda name: {f"fonts/{name}.ttf": Path(FONT_SOURCE).read_bytes(),
                                          f"setup/{name}.msi": windows_installer_package(name),
                                          f"com/{name}.dll": server,
                                          f"com/{name}.cpl": server,
                                          f"com/{name}.tlb": type_library(name, library)})
            self.addCleanup(vdwine.reg, "delete", FONTS_KEY, "/v", f"{name} Mono (TrueType)", "/f",
                            view=64, check=False)
            installed = registry_mentions(name) - self.registry_before
            made = {(key, value) for _, key, value, _, _ in installed}
            for key, value in [(rf"hkey_local_machine\software\microsoft\windows nt\currentversion\fonts",
                                f"{name.lower()} mono (truetype)"),
                               (r"hkey_local_machine\system\currentcontrolset\control\session manager\environment",
                                "path"),
                               (rf"hkey_current_user\software\{name.lower()}\every", "user"),
                               (rf"hkey_local_machine\software\classes\.{name.lower()}", "")]:
                self.assertIn((key, value), made)
            # The server's class, registered with its path in the system folder.
            made_keys = {key for _, key, _, _, _ in installed}
            self.assertIn(rf"hkey_local_machine\software\classes\clsid\{{{clsid.lower()}}}\inprocserver32",
                          made_keys)
            # The type library's registration, and the applet's listing by its name.
            self.assertTrue(any(rf"\typelib\{{{library.lower()}}}" in key for key in made_keys), made_keys)
            self.assertIn(f"{name.lower()} applet", {value for _, value in made})
            # The package's own entry in the list of installed programs.
            self.assertIn(("displayname", repr(name)),
                          {(value, data) for _, _, value, _, data in installed})
            self.assertIn(f"Desktop\\{name} App.lnk".lower(),
                          {p.lower().split("users\\public\\")[-1] for p in snapshot(name)})
            self.assertEqual(self.run_uninstaller(values), 0)
            self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)
            self.assertTrue(wait_gone(vdwine.unix_path(target)), f"left: {sorted(self.left(name))}")
            self.assertEqual(self.left(name), set())
            self.assertEqual(registry_mentions(name), self.registry_before)

    def removal_lines(self, target) -> list:
        text = (vdwine.unix_path(target) / "uninstall" / "Uninstall.DAT").read_bytes().decode("latin-1")
        return [line for line in text.split("\r\n\r\n[Strings]")[0].split("\r\n") if line]

    def test_locked_file_stays_recorded_until_a_second_run(self):
        name, target, values = self.product("VdUnLk")
        folder = vdwine.unix_path(target)
        locked = folder / "a" / "side.txt"
        holder, release = hold(self, vdwine.unix_path(f"C:\\{name}\\project"), locked)
        program, rest = split_command(values["UninstallString"].data)
        with vdwine.start(program, cmdline=rest) as running:
            running.wait_window(f"Uninstall {name}").click(id=6)  # Yes
            report = running.wait_window(f"{name} Setup")
            vdwine.screenshot(vdwine.build_dir() / "uninstall-failure-report.png", report)
            self.assertIn(f"Could not delete the file {target}\\a\\side.txt", report.message)
            report.click(id=1)  # OK
            self.assertEqual(running.wait(), 0)
        # The entry stays, and Uninstall.DAT holds only what is left to do.
        self.assertEqual(entry(name)["InstallLocation"].data, target)
        self.assertEqual(self.removal_lines(target), [f"{target}\\a\\side.txt"])
        text = (folder / "uninstall" / "Uninstall.DAT").read_bytes().decode("latin-1")
        self.assertIn("\r\n[Strings]\r\n~10\r\n", text)
        self.assertFalse((folder / "a" / "b").exists())
        self.assertFalse((folder / "app.txt").exists())
        self.assertTrue(locked.exists())

        release.touch()
        self.assertEqual(holder.wait(), 0)
        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)
        self.assertTrue(wait_gone(folder), f"left: {sorted(self.left(name))}")
        self.assertEqual(self.left(name), set())

    def test_no_to_the_confirmation_removes_nothing(self):
        name, target, values = self.product("VdUnNo")
        files = snapshot(name)
        program, rest = split_command(values["UninstallString"].data)
        with vdwine.start(program, cmdline=rest) as running:
            question = running.wait_window(f"Uninstall {name}")
            vdwine.screenshot(vdwine.build_dir() / "uninstall-confirmation.png", question)
            self.assertEqual(question.message,
                             f"Do you want to completely remove {name} and all of its components?")
            # The package's buttons carry icons (the default), so their texts follow a space.
            self.assertEqual(sorted(c["text"] for c in question.controls if c["class"] == "Button"),
                             [" &No", " &Yes"])
            question.click(id=7)  # No
            self.assertEqual(running.wait(), 1)
        self.assertEqual(snapshot(name), files)
        self.assertEqual(entry(name), values)

    def test_detailed_exit_codes(self):
        """A product built with exit_codes = "detailed": 1602 for a no, 1603 while a file could
        not be removed, 0 once everything is gone."""
        name, target, values = self.product("VdUnEx", install_keys='exit_codes = "detailed"')
        program, rest = split_command(values["UninstallString"].data)
        with vdwine.start(program, cmdline=rest) as running:
            running.wait_window(f"Uninstall {name}").click(id=7)  # No
            self.assertEqual(running.wait(), 1602)
        locked = vdwine.unix_path(target) / "app.txt"
        holder, release = hold(self, vdwine.unix_path(f"C:\\{name}\\project"), locked)
        self.assertEqual(self.run_uninstaller(values), 1603)
        release.touch()
        self.assertEqual(holder.wait(), 0)
        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)

    def test_shared_counts_drop_and_the_last_user_removes_the_file(self):
        def shared_dll(name):
            return f"C:\\Program Files (x86)\\Common Files\\{name} Shared\\common.dll"

        def used_by_two_others(name):
            vdwine.reg("add", SHARED_DLLS, "/v", shared_dll(name), "/t", "REG_DWORD", "/d", "2", "/f")
            self.addCleanup(vdwine.reg, "delete", SHARED_DLLS, "/v", shared_dll(name), "/f",
                            check=False)
            self.addCleanup(shutil.rmtree, vdwine.unix_path(shared_dll(name)).parent,
                            ignore_errors=True)

        name, target, values = self.product("VdUnSh", preset=used_by_two_others)
        common = shared_dll(name)
        other = common.replace("common.dll", "other.dat")
        self.assertEqual(shared_counts(name), {common: 3, other: 1})
        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertEqual(shared_counts(name), {common: 2})
        self.assertTrue(vdwine.unix_path(common).exists())
        self.assertFalse(vdwine.unix_path(other).exists())

    def test_no_to_the_shared_file_question_keeps_the_file(self):
        name, target, values = self.product("VdUnAsk", "[uninstall]\nask_before_removing_shared_files = true\n")
        shared = vdwine.unix_path(values["SharedPath"].data)
        program, rest = split_command(values["UninstallString"].data)
        with vdwine.start(program, cmdline=rest) as running:
            running.wait_window(f"Uninstall {name}").click(id=6)  # Yes
            for file in ("common.dll", "other.dat"):
                question = self.question_about(running, f"{values['SharedPath'].data}\\{file}")
                if file == "common.dll":  # the progress dialog stands behind the question
                    vdwine.screenshot(vdwine.build_dir() / "uninstall-progress.png")
                question.click(id=7)  # No
            done = running.wait_window("Uninstall Complete")
            self.assertEqual(done.message, f"{name} has been removed from your computer.")
            done.click(id=1)
            self.assertEqual(running.wait(), 0)
        self.assertEqual(sorted(p.name for p in shared.iterdir()), ["common.dll", "other.dat"])
        self.assertEqual(shared_counts(name), {})
        self.addCleanup(shutil.rmtree, shared, ignore_errors=True)
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)

    def test_conditional_deletions_of_the_uninstallation(self):
        deletions = """
[[deletions]]
path = "*.log"
condition = "size-at-least"
value = 0
when = "uninstall"

[[deletions]]
path = "*.tmp"
condition = "size-at-most"
value = 0
when = "both"
"""
        name, target, values = self.product("VdUnCd", deletions)
        folder = vdwine.unix_path(target)
        # What the product made later: the rules decide which of it goes.
        (folder / "run.log").write_bytes(b"a log")
        (folder / "empty.tmp").write_bytes(b"")
        (folder / "kept.tmp").write_bytes(b"data")
        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertFalse((folder / "run.log").exists())
        self.assertFalse((folder / "empty.tmp").exists())
        self.assertTrue((folder / "kept.tmp").exists())
        self.assertNotIn(name, vdwine.reg("query", UNINSTALL).stdout)

    def test_sections_the_installation_does_not_write_yet(self):
        """[Registry], [Registry2], [Firewall], [INF] and [MSI] lines, added to the file as the
        installation's operations will write them: a package that cannot be removed is a
        failure that keeps the entry and its line; Wine's partial firewall loses nothing."""
        name, target, values = self.product("VdUnSec")
        key = rf"HKLM\Software\{name}-R"
        self.addCleanup(vdwine.reg, "delete", key, "/f", check=False)
        vdwine.reg("add", key, "/v", "R1", "/d", "y", "/f")
        # Made through a value, so that it has none of reg's empty default value.
        vdwine.reg("add", rf"{key}\Gone", "/v", "t", "/d", "1", "/f")
        vdwine.reg("delete", rf"{key}\Gone", "/v", "t", "/f")
        vdwine.reg("add", rf"{key}\Keep", "/v", "Val", "/d", "x", "/f")
        dat = vdwine.unix_path(target) / "uninstall" / "Uninstall.DAT"
        msi = f'"C:\\{name}\\missing.msi",2'
        added = (f"\r\n\r\n[Firewall]\r\n8123;Port;3;\r\nbin\\app.exe;App;1;\r\n"
                 f"\r\n\r\n[INF]\r\nC:\\windows\\inf\\{name}.inf\r\n"
                 f"\r\n\r\n[MSI]\r\n{msi}\r\n"
                 f"\r\n\r\n[Registry]\r\n\\{key}\\R1\r\n"
                 f"\r\n\r\n[Registry2]\r\n\\{key}\\Gone\r\n\\{key}\\Keep,Val,1,x,1,1\r\n")
        dat.write_bytes(dat.read_bytes() + added.encode())

        self.assertEqual(self.run_uninstaller(values), 0)
        self.assertEqual(vdwine.reg_values(key), {})
        self.assertEqual(vdwine.reg("query", rf"{key}\Gone", check=False).returncode, 1)
        self.assertEqual(vdwine.reg_values(rf"{key}\Keep"), {})
        self.assertEqual(entry(name)["InstallLocation"].data, target)  # the failure keeps it
        text = dat.read_bytes().decode("latin-1")
        self.assertEqual(self.removal_lines(target), [])
        self.assertIn(f"\r\n\r\n[MSI]\r\n{msi}\r\n", text)
        self.assertIn(f"\r\n\r\n[Registry2]\r\n\\{key}\\Gone\r\n", text)
        self.assertNotIn("[Firewall]", text)
        self.assertNotIn("[Registry]\r\n", text)
        self.assertFalse((vdwine.unix_path(target) / "app.txt").exists())


class EntryChecks(vdwine.WineTestCase):
    """The checks before anything is removed: each shows its text and changes nothing."""

    def test_each_check_shows_its_text(self):
        name = vdwine.unique_name("VdUnEc")
        missing_dat = vdwine.drive_c() / name / "uninstall"
        missing_dat.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, missing_dat.parent, ignore_errors=True)
        cases = [
            (f"{name}-none", None, f"No product named '{name}-none' is installed."),
            (f"{name}-blank", {"DisplayName": f"{name} Blank", "InstallLocation": " "},
             f"The uninstall information for {name} Blank is corrupt.\r\n\r\n"
             "The uninstallation cannot be performed."),
            (f"{name}-nodat", {"InstallLocation": f"C:\\{name}", "UninstallSubdir": "uninstall"},
             f"The uninstall information for {name}-nodat could not be loaded.\r\n\r\n"
             f"Filepath: C:\\{name}\\uninstall\\Uninstall.DAT\r\nCode 3: "),
        ]
        for key, values, text in cases:
            with self.subTest(key):
                path = rf"{UNINSTALL}\{key}"
                self.addCleanup(vdwine.reg, "delete", path, "/f", check=False)
                for value, data in (values or {}).items():
                    vdwine.reg("add", path, "/v", value, "/d", data, "/f")
                with vdwine.start(vdwine.engine_exe(), cmdline=f'/u:"{key}"') as running:
                    box = running.wait_window("Error")
                    self.assertTrue(box.message.startswith(text), box.message)
                    box.click(id=1)
                    self.assertEqual(running.wait(), 0)
                self.assertEqual(vdwine.reg_values(path) if values else None,
                                 {k: vdwine.RegValue("REG_SZ", v) for k, v in values.items()} if values else None)
                self.assertEqual(list(missing_dat.iterdir()), [])
                # Automatic mode shows nothing and ends the same way.
                with vdwine.start(vdwine.engine_exe(), cmdline=f'/a /u:"{key}"') as running:
                    if not running.ended(timeout=60):
                        self.fail(f"still running; windows: {running.windows()}")
                    self.assertEqual(running.wait(), 0)
