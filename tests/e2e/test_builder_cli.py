"""The builder's command line from the outside: a new project builds into an installer
that inspect reads back, the same inputs give the same bytes, and mistakes give their
exit codes and compiler-style messages."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import vdwine

VELDRANE = vdwine.dist_dir() / "veldrane"
EXAMPLE = vdwine.ROOT / "examples" / "hello" / "project.toml"


def run(*args, cwd=None, env=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, cwd=cwd,
                          env=env, timeout=300)


@unittest.skipUnless(VELDRANE.is_file(), f"no builder at {VELDRANE}")
class BuilderCli(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="vd-builder-cli-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def inspect(self, setup: Path) -> dict:
        result = run(VELDRANE, "inspect", setup, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def test_new_then_build_makes_an_installer_inspect_reads(self):
        self.assertEqual(run(VELDRANE, "new", "x", cwd=self.folder).returncode, 0)
        result = run(VELDRANE, "build", "x/project.toml", "-o", "setup.exe", cwd=self.folder)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        report = self.inspect(self.folder / "setup.exe")
        self.assertEqual(report["settings"]["ProductName"], "X")
        self.assertEqual([f["name"] for f in report["files"]], ["readme.txt"])
        self.assertEqual([(l["name"], l["messageCount"]) for l in report["languages"]],
                         [("English", 114)])
        self.assertIn("uninstall_support", report["settings"]["ProductFlags"]["names"])

    def test_same_inputs_give_the_same_bytes(self):
        project = self.folder / "p"
        run(VELDRANE, "new", project)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        first, second = self.folder / "a.exe", self.folder / "b.exe"
        for out in (first, second):
            result = run(VELDRANE, "build", project / "project.toml", "-o", out, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(first.read_bytes(), second.read_bytes())

    def test_the_example_product_builds(self):
        setup = self.folder / "hello-setup.exe"
        result = run(VELDRANE, "build", EXAMPLE, "-o", setup)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = self.inspect(setup)
        self.assertEqual([l["name"] for l in report["languages"]], ["English", "Deutsch", "Français"])
        self.assertEqual(sorted(f["name"] for f in report["files"]),
                         ["docs\\guide.txt", "hello.cmd", "readme.txt"])

    def test_a_bad_project_is_reported_where_it_is_wrong(self):
        project = self.folder / "project.toml"
        project.write_text('[product]\nname = "App"\n[wizard]\ncolour = 1\n')
        result = run(VELDRANE, "build", "project.toml", cwd=self.folder)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, 'project.toml:4:1: error: unknown key "colour" in [wizard]\n')
        self.assertFalse((self.folder / "setup.exe").exists())

    def test_usage_mistakes_exit_with_two(self):
        for args in ([], ["frobnicate"], ["build"], ["build", "a.toml", "--bogus"], ["new"]):
            with self.subTest(args=args):
                result = run(VELDRANE, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("veldrane: error: "), result.stderr)

    def test_help_and_version(self):
        self.assertIn("veldrane build PROJECT.toml", run(VELDRANE, "--help").stdout)
        self.assertRegex(run(VELDRANE, "--version").stdout, r"^veldrane \d+\.\d+\.\d+\n$")

    def test_new_leaves_an_existing_project_alone(self):
        project = self.folder / "keep"
        run(VELDRANE, "new", project)
        (project / "project.toml").write_text("# mine\n")
        result = run(VELDRANE, "new", project)
        self.assertEqual(result.returncode, 1)
        self.assertEqual((project / "project.toml").read_text(), "# mine\n")


if __name__ == "__main__":
    unittest.main()
