"""The builder for Windows, veldrane.exe, run under Wine as a vendor on Windows runs it: it
builds every example with warnings as errors into installers that the Linux builder's inspect
finds sound and that hold the same files and settings (their compressed bytes differ: the
Windows builder deflates with zlib), its errors name the project file, and what it builds
installs and uninstalls."""

import json
import os
import shutil
import subprocess
import unittest

import vdwine
from install_helpers import UNINSTALL, VELDRANE
from test_examples import BUILT_BY_THEIR_TESTS

ROOT = vdwine.ROOT
WINDOWS_VELDRANE = vdwine.dist_dir() / "veldrane.exe"
WINE_RUN = ROOT / "tests" / "support" / "wine-run"
# What only the compression changes.
COMPRESSION_FIELDS = ("peChecksum", "settingsSize", "stubChecksum", "packageLength", "dataLength",
                      "dataChecksum", "headerCheck", "fileSize", "size", "rawSize", "virtualSize",
                      "storedSize", "sha256")


# What examples take from the build's environment.
EXAMPLE_ENV = {"SETUP_PASSWORD": "example-password"}


def windows_veldrane(*args, cwd=None):
    return subprocess.run([str(WINE_RUN), str(WINDOWS_VELDRANE), *map(str, args)],
                          capture_output=True, text=True, cwd=cwd,
                          env=dict(vdwine.environment(), **EXAMPLE_ENV), timeout=300)


def inspected(setup) -> dict:
    shown = subprocess.run([str(VELDRANE), "inspect", str(setup), "--json"], capture_output=True,
                           text=True)
    assert shown.returncode == 0, shown.stdout + shown.stderr
    return json.loads(shown.stdout)


def without(value, keys):
    """VALUE with every dictionary entry named in KEYS left out, at any depth."""
    if isinstance(value, dict):
        return {k: without(v, keys) for k, v in value.items() if k not in keys}
    if isinstance(value, list):
        return [without(v, keys) for v in value]
    return value


@unittest.skipUnless(WINDOWS_VELDRANE.is_file(), "veldrane.exe is not built")
class WindowsBuilder(vdwine.WineTestCase):
    def setUp(self):
        self.name = vdwine.unique_name("VdWinB")
        self.work = vdwine.drive_c() / self.name
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.work.mkdir(parents=True)

    def test_examples_build_as_the_linux_builder_builds_them(self):
        for project in sorted((ROOT / "examples").glob("*/project.toml")):
            if project.parent.name in BUILT_BY_THEIR_TESTS:
                continue
            with self.subTest(example=project.parent.name):
                here = self.work / project.parent.name
                shutil.copytree(project.parent, here)
                # One name for both: it stands in the version resource.
                (here / "win").mkdir()
                (here / "linux").mkdir()
                built = windows_veldrane("build", vdwine.win_path(here / "project.toml"),
                                         "--werror", "--json", "-D", "VERSION=1.0.0",
                                         "-o", vdwine.win_path(here / "win" / "setup.exe"))
                self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
                self.assertEqual(json.loads(built.stdout)["warnings"], [])
                linux = subprocess.run([str(VELDRANE), "build", str(here / "project.toml"), "-q",
                                        "-D", "VERSION=1.0.0", "-o", str(here / "linux" / "setup.exe")],
                                       capture_output=True, text=True,
                                       env=dict(os.environ, **EXAMPLE_ENV))
                self.assertEqual(linux.returncode, 0, linux.stderr)
                self.maxDiff = 4000
                ignored = COMPRESSION_FIELDS + ("file",)
                self.assertEqual(without(inspected(here / "win" / "setup.exe"), ignored),
                                 without(inspected(here / "linux" / "setup.exe"), ignored))

    def test_errors_name_the_project_file(self):
        project = self.work / "project.toml"
        project.write_text('[product]\nname = "X"\nversoin = "1.0"\n')
        built = windows_veldrane("build", vdwine.win_path(project))
        self.assertEqual(built.returncode, 1)
        self.assertIn('project.toml:3:1: error: unknown key "versoin" in [product]', built.stderr)

    def test_what_it_builds_installs_and_uninstalls(self):
        (self.work / "files").mkdir()
        (self.work / "files" / "tool.txt").write_text("from the Windows builder")
        (self.work / "project.toml").write_text(f"""[product]
name = "{self.name}"
version = "1.0"

[install]
folder = 'C:\\{self.name}\\App'
single_instance = false

[[files]]
source = "files"
""")
        self.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{self.name}", "/f", check=False)
        built = windows_veldrane("build", "project.toml", "-o", "setup.exe", cwd=self.work)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        with self.start(self.work / "setup.exe", "/a") as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            self.assertEqual(program.wait(), 1)
        installed = self.work / "App" / "tool.txt"
        self.assertEqual(installed.read_text(), "from the Windows builder")
        with self.start(self.work / "App" / "uninstall" / "uninstall.exe", "/a",
                        f"/u:{self.name}") as uninstaller:
            self.assertTrue(uninstaller.ended(timeout=120), uninstaller.windows())
            self.assertEqual(uninstaller.wait(), 0)
        self.assertFalse(installed.exists())


if __name__ == "__main__":
    unittest.main()
