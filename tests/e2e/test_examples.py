"""The examples and the docs cannot rot: every examples/*/project.toml builds with warnings as
errors, every project file a page of docs/ quotes is the example's file word for word, and the
getting-started walk (new, build, sign, install, uninstall) works as docs/getting-started.md
tells it."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import vdwine
from install_helpers import UNINSTALL, VELDRANE
from test_signing import OPENSSL, OSSLSIGNCODE, make_certificate

ROOT = vdwine.ROOT
EXAMPLES = sorted((ROOT / "examples").glob("*/project.toml"))
# Examples whose binaries are made by their own test (a COM server built with mingw, an
# MSI made with wixl), which builds and installs them there.
BUILT_BY_THEIR_TESTS = {"components": "test_components"}
# A quoted project file starts with a comment line that names it.
QUOTE = re.compile(r"```toml\n# (examples/[^\s]+/project\.toml)\n(.*?)```", re.S)


def veldrane(*args, env=None, cwd=None):
    return subprocess.run([str(VELDRANE), *map(str, args)], capture_output=True, text=True,
                          env=env, cwd=cwd)


class Examples(unittest.TestCase):
    def test_every_example_builds_without_warnings(self):
        self.assertTrue(EXAMPLES)
        # What examples take from the build's environment.
        env = dict(os.environ, SETUP_PASSWORD="example-password")
        with tempfile.TemporaryDirectory() as out:
            for project in EXAMPLES:
                if project.parent.name in BUILT_BY_THEIR_TESTS:
                    continue
                with self.subTest(example=project.parent.name):
                    # The CI example takes its version from the build script.
                    built = veldrane("build", project, "--werror", "--json", "-D", "VERSION=1.0.0",
                                     "-o", Path(out) / f"{project.parent.name}.exe", env=env)
                    self.assertEqual(built.returncode, 0, built.stderr)
                    self.assertEqual(json.loads(built.stdout)["warnings"], [])

    def test_quoted_project_files_are_the_examples(self):
        quoted = 0
        for page in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
            for match in QUOTE.finditer(page.read_text()):
                quoted += 1
                path, body = match.groups()
                with self.subTest(page=page.name, example=path):
                    source = ROOT / path
                    self.assertTrue(source.is_file(), f"{page.name} quotes {path}, which is missing")
                    self.assertEqual(f"# {path}\n{body}", source.read_text(),
                                     f"{page.name} quotes {path} differently from the file")
        self.assertGreater(quoted, 0)


@unittest.skipUnless(OPENSSL and OSSLSIGNCODE, "openssl and osslsigncode are needed")
class GettingStarted(vdwine.WineTestCase):
    """The page's steps in its order, in a scratch folder, as a new vendor runs them."""

    def test_new_build_sign_install_uninstall(self):
        name = vdwine.unique_name("VdStart")
        work = vdwine.drive_c() / name
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        self.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{name}", "/f", check=False)
        work.mkdir(parents=True)

        made = veldrane("new", name, cwd=work)
        self.assertEqual(made.returncode, 0, made.stderr)
        project = work / name / "project.toml"
        # The starter project's own folder under Program Files; the test keeps it apart.
        text = project.read_text().replace(f"# folder = '%ProgramsDir%\\{name}'",
                                           f"folder = 'C:\\{name}\\App'")
        project.write_text(text.replace("[install]\n", "[install]\nsingle_instance = false\n", 1))
        built = veldrane("build", project, "-o", work / "setup.exe")
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertIn("setup.exe", built.stdout)

        make_certificate(work)
        env = dict(os.environ, SIGN_PASSWORD="p12-secret")
        signed = veldrane("sign", work / "setup.exe", "--certificate", work / "cert.p12",
                          "--password-env", "SIGN_PASSWORD", env=env)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        shown = veldrane("inspect", work / "setup.exe")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("Veldrane Test Signer", shown.stdout)

        with self.start(work / "setup.exe", "/a") as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            self.assertEqual(program.wait(), 1)
        folder = vdwine.drive_c() / name / "App"
        self.assertEqual((folder / "readme.txt").read_bytes(),
                         (work / name / "files" / "readme.txt").read_bytes())
        quiet = vdwine.reg("query", rf"{UNINSTALL}\{name}", "/v", "QuietUninstallString").stdout
        command = quiet.split("REG_SZ", 1)[1].strip()
        program_path, rest = command[1:].split('"', 1)
        with self.start(vdwine.unix_path(program_path), cmdline=rest.strip()) as uninstaller:
            self.assertTrue(uninstaller.ended(timeout=120), uninstaller.windows())
            self.assertEqual(uninstaller.wait(), 0)
        self.assertFalse((folder / "readme.txt").exists())


if __name__ == "__main__":
    unittest.main()
