"""The builder's command line from the outside: a new project builds into an installer
that inspect reads back, the same inputs give the same bytes, and mistakes give their
exit codes and compiler-style messages. The output never destroys what it must not: no
device, FIFO, folder or input is replaced, and a failed or interrupted build leaves no
partial file and an earlier output as it was."""

import base64
import hashlib
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import time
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
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^veldrane: wrote setup\.exe: [\d,]+ bytes, 1 file, "
                                        r"[\d,]+ bytes of data stored in [\d,]+ \(\d+%\), "
                                        r"\d+\.\d\d s\n$")
        report = self.inspect(self.folder / "setup.exe")
        self.assertEqual(report["settings"]["ProductName"]["value"], "X")
        self.assertEqual([f["name"] for f in report["files"]], ["readme.txt"])
        self.assertEqual([(l["name"], l["messageCount"]) for l in report["languages"]["value"]],
                         [("English", 114)])
        self.assertIn("uninstall_support", report["settings"]["ProductFlags"]["value"]["names"])

    def test_same_inputs_give_the_same_bytes(self):
        project = self.folder / "p"
        run(VELDRANE, "new", project)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        # The output's name is one of the inputs: the version resource carries it.
        first, second = self.folder / "a" / "setup.exe", self.folder / "b" / "setup.exe"
        for out in (first, second):
            result = run(VELDRANE, "build", project / "project.toml", "-o", out, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(first.read_bytes(), second.read_bytes())

    def test_the_example_product_builds(self):
        setup = self.folder / "hello-setup.exe"
        result = run(VELDRANE, "build", EXAMPLE, "-o", setup)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = self.inspect(setup)
        self.assertEqual([l["name"] for l in report["languages"]["value"]], ["English", "Deutsch", "Français"])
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
        cases = [  # (arguments, the command whose help the hint names)
            ([], ""), (["frobnicate"], ""), (["build"], " build"),
            (["build", "a.toml", "--bogus"], " build"), (["build", "a.toml", "--quiet=yes"], " build"),
            (["build", "a.toml", "-D", "1X=2"], " build"), (["build", "a.toml", "--output="], " build"),
            (["inspect", "--output=x"], " inspect"),
            (["new"], " new"),
            (["diff", "a.exe"], " diff"), (["diff", "a.exe", "b.exe", "c.exe"], " diff"),
        ]
        for args, command in cases:
            with self.subTest(args=args):
                result = run(VELDRANE, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertRegex(result.stderr, r"^veldrane: error: [^\n]+\n"
                                 f'veldrane: run "veldrane{command} --help" for the usage\n$')

    def test_help_and_version(self):
        self.assertIn("veldrane build PROJECT.toml", run(VELDRANE, "--help").stdout)
        self.assertRegex(run(VELDRANE, "--version").stdout, r"^veldrane \d+\.\d+\.\d+\n$")
        for args, shows in ((["build", "--help"], "--define NAME=VALUE"),
                            (["build", "x.toml", "-h"], "--werror"),
                            (["help", "build"], "--output FILE"),
                            (["inspect", "--help"], "--json"),
                            (["diff", "--help"], "Exit status: 0 the same, 1 different"),
                            (["new", "--help"], "veldrane new DIR")):
            with self.subTest(args=args):
                result = run(VELDRANE, *args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                command = args[1] if args[0] == "help" else args[0]
                self.assertTrue(result.stdout.startswith("usage: veldrane " + command), result.stdout)
                self.assertIn(shows, result.stdout)

    def test_quiet_verbose_and_json(self):
        run(VELDRANE, "new", "x", cwd=self.folder)
        build = ["build", "x/project.toml", "--output=setup.exe"]
        quiet = run(VELDRANE, *build, "-q", cwd=self.folder)
        self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (0, "", ""))
        verbose = run(VELDRANE, *build, "--verbose", cwd=self.folder)
        self.assertEqual(verbose.returncode, 0, verbose.stderr)
        self.assertEqual(verbose.stdout.splitlines()[:-1], [
            "veldrane: reads x/project.toml (the project file)",
            "veldrane: reads x/files/readme.txt (the source file)",
            f"veldrane: uses the built-in engine ({(vdwine.dist_dir() / 'veldrane-engine.exe').stat().st_size:,} bytes)",
            "veldrane: writes setup.exe"])
        result = run(VELDRANE, *build, "--json", cwd=self.folder)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        report = json.loads(result.stdout)
        setup = self.folder / "setup.exe"
        self.assertEqual(report["output"], "setup.exe")
        self.assertEqual(report["size"], str(setup.stat().st_size))
        self.assertEqual(report["sha256"], hashlib.sha256(setup.read_bytes()).hexdigest())
        self.assertEqual(report["files"], 1)
        self.assertEqual(report["payloadBytes"], str((self.folder / "x/files/readme.txt").stat().st_size))
        self.assertIsInstance(report["storedBytes"], str)
        self.assertEqual(report["warnings"], [])

    def test_defines_and_warnings(self):
        project = self.folder / "project.toml"
        (self.folder / "app.exe").write_text("MZ")
        project.write_text('[product]\nname = "App"\nversion = "${VERSION}"\n'
                           '[install]\nfolder = "%ProgramFile%\\\\App"\n'
                           '[[files]]\nsource = "app.exe"\n')
        missing = run(VELDRANE, "build", "project.toml", cwd=self.folder)
        self.assertEqual((missing.returncode, missing.stderr), (1, 'project.toml:3:11: error: '
                         '"${VERSION}" is not defined; give it with --define VERSION=VALUE\n'))
        text = ('"%ProgramFile%" is no variable of the installer nor of Windows\' usual '
                'environment (did you mean "%ProgramFiles%"?)')
        warning = "project.toml:5:10: {}: " + text
        built = run(VELDRANE, "build", "project.toml", "-DVERSION=2.0", "--json", cwd=self.folder)
        self.assertEqual((built.returncode, built.stderr), (0, warning.format("warning") + "\n"))
        self.assertEqual(json.loads(built.stdout)["warnings"], [{
            "file": "project.toml", "line": 5, "column": 10,
            "text": text}])
        self.assertEqual(self.inspect(self.folder / "setup.exe")["settings"]["DisplayVersion"]["value"],
                         "2.0")
        (self.folder / "setup.exe").unlink()
        strict = run(VELDRANE, "build", "project.toml", "--define", "VERSION=2.0", "--werror",
                     cwd=self.folder)
        self.assertEqual((strict.returncode, strict.stdout, strict.stderr),
                         (1, "", warning.format("error") + " [--werror]\n"))
        self.assertFalse((self.folder / "setup.exe").exists())

    def test_diff_lists_what_differs_and_exits_like_cmp(self):
        # The example twice, once with another version and one more file.
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        shutil.copytree(EXAMPLE.parent, self.folder / "b")
        project = self.folder / "b" / "project.toml"
        project.write_text(project.read_text().replace('version = "1.0"', 'version = "2.0"', 1))
        (self.folder / "b" / "files" / "added.txt").write_text("one more\n")
        # a2 is a in another folder: the file name is an input (the version resource holds it).
        (self.folder / "again").mkdir()
        for name, source in (("a.exe", EXAMPLE), ("again/a.exe", EXAMPLE), ("b.exe", project)):
            built = run(VELDRANE, "build", source, "-o", self.folder / name, "-q", env=env)
            self.assertEqual(built.returncode, 0, built.stderr)
        damaged = bytearray((self.folder / "a.exe").read_bytes())
        damaged[self.inspect(self.folder / "a.exe")["section"]["fileOffset"] + 200] ^= 0x5A
        (self.folder / "damaged.exe").write_bytes(damaged)
        cases = [  # (installers, exit status, lines of the output, of the error output)
            (["a.exe", "again/a.exe"], 0, [], []),
            (["a.exe", "b.exe"], 1, ['  DisplayVersion  [product] version: "1.0" -> "2.0"',
                                     "  + added.txt (9 bytes)"], []),
            (["a.exe", "damaged.exe"], 2, [], ["veldrane: error: damaged.exe: corrupt package"]),
            (["missing.exe", "a.exe"], 2, [], ["veldrane: error: cannot read missing.exe"]),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                result = run(VELDRANE, "diff", *args, cwd=self.folder)
                self.assertEqual(result.returncode, status, result.stderr)
                lines = result.stdout.splitlines()
                for line in out:
                    self.assertIn(line, lines)
                if not out:
                    self.assertEqual(result.stdout, "")
                for line in err:
                    self.assertIn(line, result.stderr)
        as_json = run(VELDRANE, "diff", "a.exe", "b.exe", "--json", cwd=self.folder)
        self.assertEqual(as_json.returncode, 1, as_json.stderr)
        report = json.loads(as_json.stdout)
        self.assertFalse(report["same"])
        self.assertIn({"name": "DisplayVersion", "key": ["product.version"], "old": '"1.0"',
                       "new": '"2.0"'}, report["settings"])
        self.assertEqual([f["name"] for f in report["files"]["added"]], ["added.txt"])

    def test_new_leaves_an_existing_project_alone(self):
        project = self.folder / "keep"
        run(VELDRANE, "new", project)
        (project / "project.toml").write_text("# mine\n")
        result = run(VELDRANE, "new", project)
        self.assertEqual(result.returncode, 1)
        self.assertEqual((project / "project.toml").read_text(), "# mine\n")


def identity(path: Path):
    """What must not change about an input: its kind, inode and content."""
    st = os.stat(path)
    content = path.read_bytes() if stat.S_ISREG(st.st_mode) else None
    return (stat.S_IFMT(st.st_mode), st.st_dev, st.st_ino, content)


@unittest.skipUnless(VELDRANE.is_file(), f"no builder at {VELDRANE}")
class BuilderOutput(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="vd-builder-out-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.project = self.folder / "project.toml"
        self.project.write_text('[product]\nname = "App"\n[[files]]\nsource = "files"\n')
        (self.folder / "files").mkdir()
        self.source = self.folder / "files" / "app.txt"
        self.source.write_text("the product\n")

    def build(self, *args, **kwargs):
        return subprocess.run([str(VELDRANE), "build", "project.toml", *map(str, args)],
                              capture_output=True, text=True, cwd=self.folder, timeout=300,
                              **kwargs)

    def test_an_output_that_must_not_be_replaced_is_refused(self):
        fifo = self.folder / "fifo"
        os.mkfifo(fifo)
        (self.folder / "folder").mkdir()
        os.link(self.source, self.folder / "hard-link")
        os.symlink("project.toml", self.folder / "link")
        engine = self.folder / "engine.exe"
        shutil.copy(vdwine.dist_dir() / "veldrane-engine.exe", engine)
        cases = [  # (-o and other arguments, the file it must leave alone, what stderr says)
            (["fifo"], fifo, '"fifo": it is a FIFO, not a regular file'),
            (["folder"], self.folder / "folder", '"folder": it is a folder, not a regular file'),
            (["project.toml"], self.project, 'it is the project file "project.toml"'),
            (["files/app.txt"], self.source, 'it is the source file "files/app.txt"'),
            (["hard-link"], self.source, 'it is the source file "files/app.txt"'),
            (["link"], self.project, 'it is the project file "project.toml"'),
            (["engine.exe", "--engine", "engine.exe"], engine, 'it is the engine "engine.exe"'),
        ]
        # Only root can replace /dev/null and /dev/full: this test's own nodes stand in for
        # them, so a builder that gets it wrong breaks nothing beyond the test's folder.
        if os.geteuid() == 0:
            for name, minor in (("null", 3), ("full", 7)):
                os.mknod(self.folder / name, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
                cases.append(([name], self.folder / name,
                              "it is a character device, not a regular file"))
        for args, kept, why in cases:
            with self.subTest(output=args[0]):
                before = identity(kept)
                result = self.build("-o", *args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith(
                    f'veldrane: error: cannot write the installer to "{args[0]}": '), result.stderr)
                self.assertIn(why, result.stderr)
                self.assertEqual(identity(kept), before)
                self.assertFalse(Path(str(kept) + ".partial").exists())
                self.assertFalse((self.folder / (args[0] + ".partial")).exists())

    def test_a_write_error_carries_the_systems_reason_and_keeps_the_old_output(self):
        old = self.folder / "setup.exe"
        old.write_bytes(b"an earlier installer")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        result = self.build("-o", "setup.exe", preexec_fn=small_files)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "veldrane: error: cannot write setup.exe.partial: File too large\n"))
        self.assertEqual(old.read_bytes(), b"an earlier installer")
        self.assertFalse((self.folder / "setup.exe.partial").exists())

    def test_a_signal_during_a_build_removes_the_partial_file(self):
        # Text that compresses slowly at level 9, on one processor: about a second.
        (self.folder / "files" / "payload.txt").write_bytes(
            base64.b64encode(os.urandom(18 << 20)))
        old, partial = self.folder / "setup.exe", self.folder / "setup.exe.partial"
        old.write_bytes(b"an earlier installer")
        cpu = min(os.sched_getaffinity(0))
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                build = subprocess.Popen(
                    [str(VELDRANE), "build", "project.toml", "-o", "setup.exe"], cwd=self.folder,
                    stderr=subprocess.PIPE, preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
                deadline = time.monotonic() + 60
                while not partial.exists() and build.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.005)
                self.assertTrue(partial.exists())
                build.send_signal(sig)
                _, err = build.communicate(timeout=60)
                self.assertEqual(build.returncode, -sig, err)
                self.assertFalse(partial.exists())
                self.assertEqual(old.read_bytes(), b"an earlier installer")

    def test_links_that_lead_nowhere(self):
        files = self.folder / "files"
        os.symlink("missing.txt", files / "dangling")
        os.symlink("loop", files / "loop")
        result = self.build("-o", "setup.exe")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, 'project.toml:4:10: error: cannot read "./files/loop": it '
                                        'is a loop of symbolic links (Too many levels of symbolic '
                                        'links)\n')
        (files / "loop").unlink()
        result = self.build("-o", "setup.exe")
        self.assertEqual((result.returncode, result.stderr),
                         (0, 'project.toml:4:10: warning: "./files/dangling" is a link to '
                             'nothing, not a file; it is left out\n'))
        self.assertTrue((self.folder / "setup.exe").is_file())


if __name__ == "__main__":
    unittest.main()
