"""The uninstaller end to end: a product installed by the real builder's setup.exe, then
removed through the command its uninstall entry gives, the machine compared before and after."""

import os
import re
import shlex
import time

import vdwine
from install_helpers import SHARED_DLLS, UNINSTALL, build, hold, make_shared_dlls_key, scratch_product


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

    def product(self, prefix: str, extra: str = "", files: dict = None):
        """A product with nested folders and two shared files, installed; returns its name,
        installation folder (Windows path) and entry."""
        name, work = scratch_product(self, prefix)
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

[[files]]
source = "files"

[[files]]
source = "shared"
kind = "shared"
{extra}"""
        payload = {"files/app.txt": "application", "files/a/b/c/deep.bin": bytes(300),
                   "files/a/side.txt": "side", "shared/common.dll": b"MZ shared",
                   "shared/other.dat": "other"}
        payload.update(files or {})
        setup = build(work / "project", toml, payload)
        # The test's own folders: the project and the parents it chose for the product.
        self.before = snapshot(name) | {name, f"{name}\\Program Files"}
        self.before_counts = shared_counts(name)
        self.assertEqual(install(setup, target), 1)
        return name, target, entry(name)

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
        self.assertTrue(wait_gone(folder), f"left: {sorted(snapshot(name))}")
        self.assertEqual(snapshot(name) - self.before, set())
