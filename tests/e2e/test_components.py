"""Components end to end. The components example (examples/components), with a COM server and a
type library of our own (tests/support), its driver package, a Windows Installer package made
with wixl and a Control Panel applet, is built by the real builder, installed with `/a`, looked
at (registry, Install.LOG, Uninstall.DAT) and removed by its own uninstaller; a second product
holds the parts that fail: a COM server that refuses to register (kept by the version rule over a
newer copy), a damaged type library and a damaged Windows Installer package, beside an applet
with a name of its own."""

import os
import re
import shutil
import subprocess
import time
import unittest

import vdwine
from install_helpers import SHARED_DLLS, build, make_shared_dlls_key, scratch_product
from test_uninstall import install, split_command

EXAMPLE = vdwine.ROOT / "examples" / "components"
TOOLS = vdwine.dist_dir() / "test-tools"
WIXL = shutil.which("wixl")
APPLETS = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Control Panel\Cpls"
# What the test servers and the type library register (tests/support/comserver.c, typelib.idl).
SERVER_CLASS = r"HKCR\CLSID\{5B0C2A0E-7D3F-4C1B-9E55-6A4F1D2C3B01}"
TYPE_LIBRARY = r"HKCR\TypeLib\{6E1B9A52-3C2D-4F7A-8B10-2D5E7C9A4F01}"
# The example's Windows Installer package (examples/components/runtime/runtime.wxs).
MSI_PRODUCT = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" \
              r"\{8C1D4E2A-5B3F-4A6C-9D7E-1F2A3B4C5D01}"
SYSTEM = "C:\\windows\\system32"


def system_file(name: str):
    """Where a file of SYSTEM lands for our 32-bit engine (SysWOW64 on a 64-bit Windows)."""
    wow = vdwine.drive_c() / "windows" / "syswow64"
    return (wow if wow.is_dir() else vdwine.drive_c() / "windows" / "system32") / name


def exists(key: str) -> bool:
    return vdwine.reg("query", key, check=False).returncode == 0


def value_or_none(key: str, name: str):
    if not exists(key):
        return None
    found = vdwine.reg_values(key).get(name)
    return found.data if found else None


def text_of(path) -> str:
    return path.read_bytes().decode("utf-8-sig").replace("\r\n", "\n")


def sections(path) -> dict:
    """{header: [lines]} of an Uninstall.DAT."""
    found, current = {}, None
    for line in path.read_bytes().decode("utf-8").split("\r\n"):
        if line.startswith("[") and line.endswith("]"):
            current = found.setdefault(line, [])
        elif current is not None and line:
            current.append(line)
    return found


def make_applet_key():
    # Windows always has it; a fresh Wine prefix does not, and the installer never makes it.
    vdwine.reg("add", APPLETS, "/f")


def uninstall(name: str) -> int:
    command = vdwine.reg_values(
        rf"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{name}")["QuietUninstallString"]
    program, rest = split_command(command.data)
    with vdwine.start(program, cmdline=rest) as running:
        if not running.ended(timeout=180):
            raise vdwine.HarnessError(f"still running; windows: {running.windows()}")
        return running.wait()


@unittest.skipUnless(WIXL, "wixl is missing (scripts/bootstrap installs it)")
class ComponentsExample(vdwine.WineTestCase):
    """Everything is looked at in setUpClass, after the installation and after the removal, so
    each test reads one moment and none depends on another's order."""

    @classmethod
    def setUpClass(cls):
        make_shared_dlls_key()
        make_applet_key()
        cls.name = vdwine.unique_name("VdComp")
        work = vdwine.drive_c() / cls.name
        project = work / "project"
        shutil.copytree(EXAMPLE, project)
        shutil.copy(TOOLS / "comserver.dll", project / "files" / "demo_server.dll")
        shutil.copy(TOOLS / "comserver.dll", project / "files" / "demo.cpl")
        shutil.copy(TOOLS / "typelib.tlb", project / "files" / "demo.tlb")
        subprocess.run([WIXL, "-o", str(project / "files" / "runtime.msi"), "runtime.wxs"],
                       cwd=project / "runtime", check=True, capture_output=True)
        toml = (project / "project.toml").read_text().replace(
            'name = "Components Demo"', f'name = "{cls.name}"', 1)
        setup = build(project, toml, {})
        cls.target = f"C:\\{cls.name}\\Product"
        cls.folder = vdwine.unix_path(f"C:\\{cls.name}") / "Product"
        cls.inf_folder = vdwine.drive_c() / "windows" / "inf"
        cls.before_inf = set(p.name for p in cls.inf_folder.iterdir())
        try:
            install(setup, cls.target)
            cls.installed = cls.look(cls)
            cls.log = text_of(cls.folder / "uninstall" / "Install.LOG")
            cls.records = sections(cls.folder / "uninstall" / "Uninstall.DAT")
            cls.uninstall_code = uninstall(cls.name)
            cls.removed = cls.look(cls)
        finally:
            shutil.rmtree(work, ignore_errors=True)
            cls.clean_up()

    @classmethod
    def clean_up(cls):
        """What a failed removal left would change the next run's installation."""
        if exists(MSI_PRODUCT):
            vdwine.wine("msiexec", "/x", "{8C1D4E2A-5B3F-4A6C-9D7E-1F2A3B4C5D01}", "/qn",
                        check=False)
        for key in (SERVER_CLASS, TYPE_LIBRARY):
            vdwine.reg("delete", key, "/f", check=False)
        vdwine.reg("delete", APPLETS, "/v", "demo.cpl", "/f", check=False)
        for name in ("demo_server.dll", "demo.tlb"):
            system_file(name).unlink(missing_ok=True)
            vdwine.reg("delete", SHARED_DLLS, "/v", rf"{SYSTEM}\{name}", "/f", check=False)
        for name in ("demo_driver.inf", "demo_driver.pnf"):
            (cls.inf_folder / name).unlink(missing_ok=True)

    def look(self) -> dict:
        runtime = vdwine.drive_c() / "Program Files (x86)" / "Components Demo Runtime"
        return {
            "server": value_or_none(rf"{SERVER_CLASS}\InprocServer32", ""),
            "library": value_or_none(rf"{TYPE_LIBRARY}\1.0\0\win32", ""),
            "applet": value_or_none(APPLETS, "demo.cpl"),
            "msi": exists(MSI_PRODUCT),
            "runtime": (runtime / "runtime.txt").exists(),
            "inf": sorted(set(p.name for p in self.inf_folder.iterdir()) - self.before_inf),
            "system files": [n for n in ("demo_server.dll", "demo.tlb") if system_file(n).exists()],
            "counts": sorted(k for k in vdwine.reg_values(SHARED_DLLS)
                             if k.lower().endswith(("\\demo_server.dll", "\\demo.tlb"))),
        }

    def test_installation_registers_each_component(self):
        got = self.installed
        self.assertEqual(got["server"], rf"{SYSTEM}\demo_server.dll")
        self.assertEqual(got["library"], rf"{SYSTEM}\demo.tlb")
        self.assertEqual(got["applet"], rf"{self.target}\demo.cpl")
        self.assertTrue(got["msi"] and got["runtime"], got)
        self.assertIn("demo_driver.inf", got["inf"])
        self.assertEqual(got["system files"], ["demo_server.dll", "demo.tlb"])
        self.assertEqual(got["counts"], [rf"{SYSTEM}\demo.tlb", rf"{SYSTEM}\demo_server.dll"])

    def test_log_tells_each_step(self):
        for line in (rf'Installing MSI package "{self.target}\runtime.msi"...OK',
                     'Registering control panel applet "demo.cpl"...OK',
                     rf'Registering COM File "{SYSTEM}\demo_server.dll"...OK',
                     rf'Registering Type Library "{SYSTEM}\demo.tlb"...OK',
                     rf'Installing driver "{self.target}\demo_driver.inf"...OK',
                     r"Final driver location: C:\windows\inf\demo_driver.inf"):
            self.assertIn(line + "\n", self.log)
        self.assertNotIn("FAILURE SUMMARY", self.log)

    def test_uninstall_data_records_what_the_uninstaller_undoes(self):
        self.assertEqual(self.records["[INF]"], [r"C:\windows\inf\demo_driver.inf"])
        self.assertEqual(self.records["[MSI]"], [rf'"{self.target}\runtime.msi",2'])
        self.assertEqual(self.records["[Registry]"], [rf"\{APPLETS}\demo.cpl"])

    def test_uninstaller_takes_every_component_away(self):
        self.assertEqual(self.uninstall_code, 0)
        self.assertEqual(self.removed, {"server": None, "library": None, "applet": None,
                                        "msi": False, "runtime": False, "inf": [],
                                        "system files": [], "counts": []})


class FailingComponents(vdwine.WineTestCase):
    """Parts that do not register: each is logged as failed and never as "OK"; the COM server and
    the Windows Installer package reach the failure summary, and a failed package is not
    recorded for removal."""

    @classmethod
    def setUpClass(cls):
        make_shared_dlls_key()
        make_applet_key()

    def test_failures_are_reported_and_the_named_applet_comes_and_goes(self):
        name, work = scratch_product(self, "VdCompF")
        server = f"{name.lower()}.dll"
        applet = "Vd Démo Applet"
        toml = f"""
[product]
name = "{name}"
version = "1.0"

[[files]]
source = "refuses.dll"
destination = "{server}"
kind = "com-server"

[[files]]
source = "broken.tlb"
destination = "{name.lower()}.tlb"
kind = "type-library"

[[files]]
source = "broken.msi"
kind = "msi"
msi_ui_level = "none"

[[files]]
source = "panel.cpl"
kind = "control-panel"
applet_name = "{applet}"
"""
        refuses = (TOOLS / "comfail.dll").read_bytes()
        setup = build(work / "project", toml, {"refuses.dll": refuses, "broken.tlb": b"MSFT" + bytes(60),
                                               "broken.msi": b"not a package", "panel.cpl": b"MZ"})
        self.addCleanup(vdwine.reg, "delete", APPLETS, "/v", applet, "/f", check=False)
        for file in (server, f"{name.lower()}.tlb"):
            self.addCleanup(lambda f=file: system_file(f).unlink(missing_ok=True))
        # A newer copy is there already: the version rule keeps it, and it is registered all
        # the same.
        system_file(server).write_bytes(refuses)
        os.utime(system_file(server), (time.time() + 86400,) * 2)
        target = f"C:\\{name}\\Product"
        install(setup, target)
        folder = vdwine.unix_path(target)
        log = text_of(folder / "uninstall" / "Install.LOG")
        body, _, summary = log.partition("*** FAILURE SUMMARY ***\n")
        self.assertNotIn(f"{server} >>> ", body)  # kept, not written
        # The server answered E_FAIL to regsvr32 and to us.
        self.assertIn(rf'Registering COM File "{SYSTEM}\{server}"...FAILED, code 0x80004005' + "\n",
                      body)
        self.assertIn(f"Failed to register COM file {server}, code 0x80004005\n", summary)
        # Wine's reader of type libraries faults on this one, which the guard turns into a
        # failed step; a reader that refuses it tells why.
        library = re.search(re.escape(rf'Registering Type Library "{SYSTEM}\{name.lower()}.tlb"...') +
                            r"(FAILED\n.+|CRASHED!)\n", body)
        self.assertTrue(library, body)
        self.assertEqual(library.group(1) == "CRASHED!",
                         f"Crashed while registering TLB file {name.lower()}.tlb\n" in summary)
        self.assertRegex(body, re.escape(rf'Installing MSI package "{target}\broken.msi"...') +
                         r"FAILED code 16\d\d: .+\n")
        self.assertRegex(summary, r'Installing MSI package ".*broken\.msi"\.\.\.FAILED code 16\d\d')
        self.assertIn(f'Registering control panel applet "{applet}"...OK\n', body)
        self.assertEqual(vdwine.reg_values(APPLETS)[applet].data, rf"{target}\panel.cpl")
        records = sections(folder / "uninstall" / "Uninstall.DAT")
        self.assertNotIn("[MSI]", records)
        self.assertEqual(records["[Registry]"], [rf"\{APPLETS}\{applet}"])

        self.assertEqual(uninstall(name), 0)
        self.assertNotIn(applet, vdwine.reg_values(APPLETS))
        self.assertFalse(system_file(server).exists())
