"""Files installed by `setup.exe /a`, built with the real builder: every kind and overwrite
mode, nested folders and destination overrides, stamps and attributes, the decisions against
files placed beforehand with their log lines, the removal records, the SharedDLLs counts
(also over a second installation), /d: and /n:, and a file held open by another program,
which is replaced when the prefix restarts."""

import datetime
import os
import random
import re
import shutil
import subprocess
import unittest

import install_helpers
import vdwine
from install_helpers import SHARED_DLLS, UNINSTALL, hold, make_shared_dlls_key, scratch_product

SESSION = r"HKLM\System\CurrentControlSet\Control\Session Manager"
VERSIONED_DLL = vdwine.build_dir() / "win32" / "tests" / "versioned.dll"  # FileVersion 1.2.3.4


def utc(*args) -> float:
    return datetime.datetime(*args, tzinfo=datetime.timezone.utc).timestamp()


def payload(seed: int, size: int) -> bytes:
    return random.Random(seed).randbytes(size)


def build(folder, toml: str, files: dict):
    """Builds with files dated 2023-03-04 05:06:07 unless given their own; SOURCE_DATE_EPOCH
    stays out of the builder's environment, since it would change the dates these tests check."""
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    return install_helpers.build(folder, toml, files, mtime=utc(2023, 3, 4, 5, 6, 7), env=env)


def place(path, data: bytes, mtime: float):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.utime(path, (mtime, mtime))


def attributes(win_path: str) -> set:
    out = vdwine.wine("cmd", "/c", "attrib", win_path).stdout
    line = next(l for l in out.splitlines() if win_path.lower() in l.lower())
    return set(line[:line.lower().index(win_path.lower())].replace(" ", ""))


def log_of(folder) -> str:
    return (folder / "uninstall" / "Install.LOG").read_bytes().decode("utf-8-sig")


def removal_lines(folder) -> list:
    text = (folder / "uninstall" / "Uninstall.DAT").read_bytes().decode("latin-1")
    return text.split("\r\n\r\n[Strings]")[0].split("\r\n")


class FileKindsAndModes(vdwine.WineTestCase):
    """One product with every kind and overwrite mode, installed over files placed beforehand."""

    @classmethod
    def setUpClass(cls):
        make_shared_dlls_key()
        cls.name = vdwine.unique_name("VdFiles")
        cls.id = cls.name.split("-", 1)[1]
        cls.work = vdwine.drive_c() / cls.name
        cls.target = f"C:\\{cls.name}\\App"
        cls.shared = f"C:\\{cls.name}\\Shared"
        cls.folder = vdwine.unix_path(cls.target)
        cls.shared_folder = vdwine.unix_path(cls.shared)
        cls.system_names = [f"vdsys-{cls.id}.dll", f"vdcom-{cls.id}.dll", f"vdtlb-{cls.id}.tlb"]
        cls.font_name = f"vdfont-{cls.id}.ttf"
        cls.sources = cls.make_sources()
        cls.setup = build(cls.work / "project", cls.project(), cls.sources)
        cls.place_existing()
        cls.exit_code = cls.install()
        cls.log = log_of(cls.folder)
        cls.removals = removal_lines(cls.folder)
        cls.counts_after_first = cls.counts()
        cls.second_exit_code = cls.install()
        cls.counts_after_second = cls.counts()
        cls.whole_log = log_of(cls.folder)

    @classmethod
    def tearDownClass(cls):
        vdwine.reg("delete", rf"{UNINSTALL}\{cls.name}", "/f", check=False)
        for path in cls.counted_paths():
            vdwine.reg("delete", SHARED_DLLS, "/v", path, "/f", check=False)
        for name in cls.system_names:
            vdwine.unix_path(rf"C:\windows\syswow64\{name}").unlink(missing_ok=True)
        vdwine.unix_path(rf"C:\windows\Fonts\{cls.font_name}").unlink(missing_ok=True)
        vdwine.reg("delete", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts", "/v",
                   f"Vd Font {cls.id}", "/f", view=64, check=False)
        vdwine.reg("delete", r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Control Panel\Cpls",
                   "/v", "Vd Applet", "/f", check=False)
        subprocess.run(["chmod", "-R", "u+w", str(cls.work)], check=False)
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_sources(cls) -> dict:
        old = utc(2020, 1, 1, 12, 0, 0)
        files = {
            "files/app/readme.txt": b"read me\r\n",
            "files/app/bin/tool.bin": payload(1, 300_000),
            "files/app/docs/guide.txt": b"guide",
            "files/app/docs/deep/more/notes.txt": payload(2, 5000),
            "files/attrs.txt": b"with attributes",
            "files/fixed.txt": b"fixed stamp",
            "files/nostamp.txt": b"no stamp",
            "files/orig.txt": b"renamed",
            "files/manual.txt": b"into a folder",
            "files/full.txt": b"full path",
            "files/expanded.txt": b"variable",
            "files/inuninstall.txt": b"in the uninstall folder",
            "files/autostart.exe": b"MZ autostart",
            "files/drv.inf": b"[Version]\r\n",
            "files/pkg.msi": b"msi",
            "files/applet.cpl": b"MZ applet",
            f"files/{cls.font_name}": b"not really a font",
        }
        for mode in ("skip", "onlyif", "keep"):
            for state in ("present", "missing"):
                files[f"files/{mode}_{state}.txt"] = f"new {mode} {state}".encode()
        files["files/unless_newer.txt"] = (b"new unless newer", old)
        files["files/unless_older.txt"] = (b"new unless older", old)
        files["files/shared_same.dll"] = (b"new shared same", old)
        files["files/shared_old.dll"] = (b"new shared old", old)
        files["files/shared_twice.dll"] = b"shared twice"
        files["files/shared_keep.dll"] = b"shared keep"
        for name in cls.system_names:
            files[f"files/{name}"] = name.encode()
        for name in ("ver_lower", "ver_higher", "ver_older_date"):
            files[f"files/{name}.dll"] = f"new {name}".encode()
        return files

    @classmethod
    def project(cls) -> str:
        entries = [
            ('"files/app"', ""),
            ('"files/attrs.txt"', 'attributes = ["read-only", "hidden"]\nstamp = 2021-06-15T08:30:00Z'),
            ('"files/fixed.txt"', "stamp = 2019-02-03T04:05:06Z\nattributes = []"),
            ('"files/nostamp.txt"', 'stamp = "none"'),
            ('"files/orig.txt"', 'destination = "renamed.txt"'),
            ('"files/manual.txt"', "destination = 'Manual\\'"),
            ('"files/full.txt"', "destination = 'Other\\full-name.txt'"),
            ('"files/expanded.txt"', "destination = '%InstallDir%\\Expanded\\\\'"),
            ('"files/inuninstall.txt"', "to_uninstall_folder = true"),
            ('"files/autostart.exe"', 'kind = "autostart"'),
            ('"files/drv.inf"', 'kind = "driver"'),
            ('"files/pkg.msi"', 'kind = "msi"'),
            ('"files/applet.cpl"', 'kind = "control-panel"\napplet_name = "Vd Applet"'),
            (f'"files/{cls.font_name}"', f'kind = "font"\nfont_name = "Vd Font {cls.id}"'),
            ('"files/skip_*.txt"', 'overwrite = "skip"'),
            ('"files/onlyif_*.txt"', 'overwrite = "only-if-exists"'),
            ('"files/keep_*.txt"', 'overwrite = "keep-existing"'),
            ('"files/unless_*.txt"', 'overwrite = "unless-existing-newer"'),
            ('"files/shared_same.dll"', 'kind = "shared"'),
            ('"files/shared_old.dll"', 'kind = "shared"'),
            ('"files/shared_twice.dll"', 'kind = "shared"'),
            ('"files/shared_twice.dll"', "kind = \"shared\"\ndestination = '%SharedDir%\\shared_twice.dll'"),
            ('"files/shared_keep.dll"', 'kind = "shared"\nkeep_on_uninstall = true'),
            (f'"files/{cls.system_names[0]}"', 'kind = "system"\nversion = "1.0"'),
            (f'"files/{cls.system_names[1]}"', 'kind = "com-server"\nversion = "1.0"'),
            (f'"files/{cls.system_names[2]}"', 'kind = "type-library"\nversion = "1.0"'),
            ('"files/ver_lower.dll"', 'kind = "versioned"\nversion = "1.2.3"\nstamp = 2030-01-01T00:00:00Z'),
            ('"files/ver_higher.dll"', 'kind = "versioned"\nversion = "1.2.3.5"\nstamp = 2030-01-01T00:00:00Z'),
            ('"files/ver_older_date.dll"', 'kind = "versioned"\nversion = "2.0"\nstamp = 2019-01-01T00:00:00Z'),
        ]
        files = "".join(f"\n[[files]]\nsource = {src}\n{opts}\n" for src, opts in entries)
        return f"""
[product]
name = "{cls.name}"
version = "1.0"

[install]
shared_folder = '{cls.shared}'
verify_files = true

[log]
always = true
list_files = true
{files}"""

    @classmethod
    def place_existing(cls):
        recent, old = utc(2022, 1, 1), utc(2019, 1, 1)
        for mode in ("skip", "onlyif", "keep"):
            place(cls.folder / f"{mode}_present.txt", b"old", recent)
        place(cls.folder / "unless_newer.txt", b"old", recent)
        place(cls.folder / "unless_older.txt", b"old", old)
        place(cls.shared_folder / "shared_same.dll", b"old", utc(2020, 1, 1, 11, 59, 59))
        place(cls.shared_folder / "shared_old.dll", b"old", old)
        if VERSIONED_DLL.is_file():
            for name in ("ver_lower", "ver_higher", "ver_older_date"):
                place(cls.folder / f"{name}.dll", VERSIONED_DLL.read_bytes(), utc(2020, 1, 1))

    @classmethod
    def install(cls, *extra) -> int:
        with vdwine.start(cls.setup, "/a", f"/d:{cls.target}", *extra) as program:
            if not program.ended(timeout=240):
                raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
            return program.wait()

    @classmethod
    def counted_paths(cls) -> list:
        shared = [f"{cls.shared}\\{n}" for n in ("shared_same.dll", "shared_old.dll",
                                                  "shared_twice.dll", "shared_keep.dll")]
        return shared + [f"C:\\windows\\system32\\{n}" for n in cls.system_names]

    @classmethod
    def counts(cls) -> dict:
        values = {k.lower(): v for k, v in vdwine.reg_values(SHARED_DLLS).items()}
        return {p: values[p.lower()].data for p in cls.counted_paths() if p.lower() in values}

    def installed(self, relative: str):
        return self.folder / relative

    def source(self, name: str) -> bytes:
        data = self.sources[f"files/{name}"]
        return data[0] if isinstance(data, tuple) else data

    # ---- the results ----

    def test_both_runs_end_with_exit_code_1_and_no_failure_but_the_stand_ins(self):
        self.assertEqual((self.exit_code, self.second_exit_code), (1, 1))
        # The second run replaces the read-only, hidden file too (its attributes are cleared
        # when the first attempt fails).
        self.assertEqual(self.whole_log.count("Installation log for: "), 2)
        # The file kinds' stand-ins are no real Windows Installer package and COM server:
        # their registration fails, and nothing else does (the components' own tests register real ones).
        for run in self.whole_log.split("*" * 46):
            summary = run.split("*** FAILURE SUMMARY ***\r\n", 1)[1]
            self.assertEqual([line.split("...")[0].split(",")[0] for line in summary.split("\r\n") if line],
                             [f'Installing MSI package "{self.target}\\pkg.msi"',
                              f"Failed to register COM file vdcom-{self.id}.dll"])
        # The second run knows the first from its uninstall entry.
        first, second = self.whole_log.split("*" * 46)
        self.assertIn("\r\nInstall type: New\r\n", first)
        self.assertIn("\r\nInstall type: Reinstall\r\n", second)
        self.assertIn("\r\nOverwriting version: 1.0\r\n", second)

    def test_every_byte_in_its_place(self):
        expected = {
            "readme.txt": "app/readme.txt", "bin/tool.bin": "app/bin/tool.bin",
            "docs/guide.txt": "app/docs/guide.txt",
            "docs/deep/more/notes.txt": "app/docs/deep/more/notes.txt",
            "attrs.txt": "attrs.txt", "fixed.txt": "fixed.txt", "nostamp.txt": "nostamp.txt",
            "renamed.txt": "orig.txt", "Manual/manual.txt": "manual.txt",
            "Other/full-name.txt": "full.txt", "Expanded/expanded.txt": "expanded.txt",
            "uninstall/inuninstall.txt": "inuninstall.txt", "autostart.exe": "autostart.exe",
            "drv.inf": "drv.inf", "pkg.msi": "pkg.msi", "applet.cpl": "applet.cpl",
        }
        for installed, source in expected.items():
            with self.subTest(installed):
                self.assertEqual(self.installed(installed).read_bytes(), self.source(source))
        self.assertFalse(self.installed("orig.txt").exists())
        self.assertEqual(self.shared_folder.joinpath("shared_twice.dll").read_bytes(), b"shared twice")
        self.assertEqual(self.shared_folder.joinpath("shared_keep.dll").read_bytes(), b"shared keep")
        for name in self.system_names:
            self.assertEqual(vdwine.unix_path(rf"C:\windows\syswow64\{name}").read_bytes(),
                             name.encode())
        font = vdwine.unix_path(rf"C:\windows\Fonts\{self.font_name}")
        self.assertEqual(font.read_bytes(), b"not really a font")

    def test_stamps_are_the_records_in_utc(self):
        cases = {
            "readme.txt": utc(2023, 3, 4, 5, 6, 7),  # the source file's time
            "attrs.txt": utc(2021, 6, 15, 8, 30, 0),
            "fixed.txt": utc(2019, 2, 3, 4, 5, 6),
            "ver_higher.dll": utc(2030, 1, 1),
        }
        for name, stamp in cases.items():
            if name.startswith("ver_") and not VERSIONED_DLL.is_file():
                continue
            with self.subTest(name):
                self.assertEqual(self.installed(name).stat().st_mtime, stamp)
        # Without a stamp the file keeps the time it was written.
        age = datetime.datetime.now().timestamp() - self.installed("nostamp.txt").stat().st_mtime
        self.assertLess(abs(age), 3600)

    def test_attributes_as_the_record_sets_them(self):
        self.assertTrue({"R", "H"} <= attributes(f"{self.target}\\attrs.txt"))
        self.assertFalse({"R", "H", "S"} & attributes(f"{self.target}\\fixed.txt"))

    def test_overwrite_modes_against_files_placed_before(self):
        contents = {
            "skip_present.txt": b"old", "onlyif_present.txt": b"new onlyif present",
            "keep_present.txt": b"old", "keep_missing.txt": b"new keep missing",
            "unless_newer.txt": b"old", "unless_older.txt": b"new unless older",
        }
        for name, data in contents.items():
            with self.subTest(name):
                self.assertEqual(self.installed(name).read_bytes(), data)
        self.assertFalse(self.installed("skip_missing.txt").exists())
        self.assertFalse(self.installed("onlyif_missing.txt").exists())
        self.assertEqual(self.shared_folder.joinpath("shared_same.dll").read_bytes(), b"old")
        self.assertEqual(self.shared_folder.joinpath("shared_old.dll").read_bytes(),
                         b"new shared old")

    def test_decisions_are_logged(self):
        t, s = self.target, self.shared
        lines = [
            f"{t}\\onlyif_missing.txt was not installed because it does not already exist.",
            f"{t}\\keep_present.txt was not installed because it already exists.",
            f"{t}\\unless_newer.txt was not installed because the existing file is newer.",
            f"{s}\\shared_same.dll is up to date.",
            f"{s}\\shared_old.dll is out of date and will be replaced.",
            f"readme.txt >>> {t}\\readme.txt",
            f"notes.txt >>> {t}\\docs\\deep\\more\\notes.txt",
        ]
        if VERSIONED_DLL.is_file():
            lines += [
                f"{t}\\ver_lower.dll was not installed because its version (1.2.3) is not newer "
                "than 1.2.3.4",
                f"{t}\\ver_higher.dll needs replacement because its version (1.2.3.5) is newer "
                "than 1.2.3.4 and its date (2030/01/01 00:00:00) is newer than 2020/01/01 00:00:00",
                f"{t}\\ver_older_date.dll was not installed because its date (2019/01/01 00:00:00) "
                "is not newer than 2020/01/01 00:00:00.",
            ]
        log_lines = self.log.split("\r\n")
        for line in lines:
            self.assertIn(line, log_lines)
        self.assertNotIn("skip_present", self.log)
        self.assertNotIn("skip_missing", self.log)

    @unittest.skipUnless(VERSIONED_DLL.is_file(), "the versioned test DLL is not built")
    def test_version_rule_keeps_and_replaces(self):
        self.assertEqual(self.installed("ver_lower.dll").read_bytes(), VERSIONED_DLL.read_bytes())
        self.assertEqual(self.installed("ver_higher.dll").read_bytes(), b"new ver_higher")
        self.assertEqual(self.installed("ver_older_date.dll").read_bytes(),
                         VERSIONED_DLL.read_bytes())

    def test_removal_records(self):
        t = self.target
        lines = self.removals
        for name in ("readme.txt", "bin\\tool.bin", "keep_present.txt", "keep_missing.txt",
                     "unless_newer.txt", "renamed.txt", "Manual\\manual.txt", "autostart.exe",
                     "drv.inf", "pkg.msi", "applet.cpl", "uninstall\\inuninstall.txt"):
            self.assertIn(f"{t}\\{name}", lines)
        if VERSIONED_DLL.is_file():
            self.assertIn(f"{t}\\ver_lower.dll", lines)  # kept, still removed at uninstall
        # Skipped, never installed, shared, system and font files are not removed as files.
        for name in ("skip_present.txt", "skip_missing.txt", "onlyif_missing.txt"):
            self.assertNotIn(f"{t}\\{name}", lines)
        for name in ["shared_"] + self.system_names + [self.font_name]:
            self.assertFalse([l for l in lines if name in l and not l.startswith("~")], name)
        # Only the folder a record was written to is recorded, never the one above it.
        for folder in ("bin", "docs", "docs\\deep\\more", "Manual", "Other", "Expanded"):
            self.assertIn(f"~{t}\\{folder}", lines)
        self.assertNotIn(f"~{t}\\docs\\deep", lines)

    def test_shared_files_counted_once_per_path_also_over_a_second_installation(self):
        expected = {p: 1 for p in self.counted_paths()}
        self.assertEqual(self.counts_after_first, expected)
        self.assertEqual(self.counts_after_second, expected)
        entry = vdwine.reg_values(rf"{UNINSTALL}\{self.name}")
        shared_files = entry["SharedFiles"].data.lower()
        s = self.shared.lower()
        self.assertIn(f'"{s}\\shared_twice.dll"', shared_files)
        self.assertEqual(shared_files.count(f'"{s}\\shared_twice.dll"'), 1)
        self.assertIn(f'"{s}\\shared_keep.dll "', shared_files)
        sysdir = "c:\\windows\\system32"
        self.assertIn(f'"{sysdir}\\{self.system_names[0]} "', shared_files)
        self.assertIn(f'"{sysdir}\\{self.system_names[1]}^"', shared_files)
        self.assertIn(f'"{sysdir}\\{self.system_names[2]}\u00a9"', shared_files)
        self.assertIn(f'"Vd Font {self.id}" "{self.font_name}" ', entry["ProductFonts"].data)


class CommandLine(vdwine.WineTestCase):
    """/d: chooses the folder and /n: the product's name."""

    def test_folder_and_name_from_the_command_line(self):
        name = vdwine.unique_name("VdNamed")
        work = vdwine.drive_c() / name
        self.addCleanup(shutil.rmtree, work, True)
        setup = build(work / "project", f"""
[product]
name = "Package Name {name}"

[install]
folder = 'C:\\{name}\\Default'

[log]
always = true

[[files]]
source = "files"
""", {"files/one.txt": b"one"})
        override = f"{name} Override"
        self.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{override}", "/f", check=False)
        target = f"C:\\{name}\\Chosen Folder"
        # As a user types it: the values in quotes after the colon.
        with self.start(setup, cmdline=f'/a /d:"{target}" /n:"{override}"') as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            self.assertEqual(program.wait(), 1)
        folder = vdwine.unix_path(target)
        self.assertEqual((folder / "one.txt").read_bytes(), b"one")
        self.assertFalse((work / "Default").exists())
        self.assertTrue(log_of(folder).startswith(f"Installation log for: {override}\r\n"))
        self.assertEqual(vdwine.reg_values(rf"{UNINSTALL}\{override}")["DisplayName"].data, override)


    def test_relative_folder_is_taken_from_the_current_folder(self):
        name, work = scratch_product(self, "VdRelative")
        setup = build(work / "project", f"""
[product]
name = "{name}"

[[files]]
source = "files"
""", {"files/one.txt": b"one"})
        (work / "here").mkdir()
        with self.start(setup, "/a", "/d:sub\\app", cwd=work / "here") as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            self.assertEqual(program.wait(), 1)
        self.assertEqual((work / "here" / "sub" / "app" / "one.txt").read_bytes(), b"one")
        location = vdwine.reg_values(rf"{UNINSTALL}\{name}")["InstallLocation"].data
        self.assertEqual(location, vdwine.win_path(work / "here" / "sub" / "app"))


class Failures(vdwine.WineTestCase):
    """Files that cannot be installed are reported and the rest is installed."""

    def test_each_failure_in_the_summary(self):
        name, work = scratch_product(self, "VdFail")
        setup = build(work / "project", f"""
[product]
name = "{name}"

[install]
shared_folder = 'Q:\\Nowhere'

[log]
always = false

[[files]]
source = "files/blocked/inside.txt"
destination = 'blocked\\'

[[files]]
source = "files/lost.dll"
kind = "shared"

[[files]]
source = "files/fine.txt"
""", {"files/blocked/inside.txt": b"x", "files/lost.dll": b"y", "files/fine.txt": b"fine"})
        target = f"C:\\{name}\\App"
        folder = vdwine.unix_path(target)
        place(folder / "blocked", b"a file where the folder should be", utc(2020, 1, 1))
        with self.start(setup, "/a", f"/d:{target}") as program:
            self.assertTrue(program.ended(timeout=240), program.windows())
            self.assertEqual(program.wait(), 1)
        self.assertEqual((folder / "fine.txt").read_bytes(), b"fine")
        # Kept without asking for it, because something failed.
        summary = log_of(folder).split("*** FAILURE SUMMARY ***\r\n", 1)[1]
        self.assertIn(f"Could not create the folder {target}\\blocked\r\n"
                      "Cannot create directory because there is a file with the same name.\r\n"
                      f"\r\nNot installed: {target}\\blocked\\inside.txt\r\n\r\n", summary)
        self.assertIn("\r\nCould not write the file Q:\\Nowhere\\lost.dll\r\n"
                      "Drive Q: is not present.\r\n", summary)


class ProgramsToClose(vdwine.WineTestCase):
    """Running programs named by the package are closed, told to quit or ended before the
    files are written; the entries for the uninstaller go to Uninstall.DAT."""

    def test_each_action_on_its_window(self):
        name, work = scratch_product(self, "VdClose")
        work.mkdir(parents=True)
        closed, _ = hold(self, work, "-", f"{name} close")
        quit_, _ = hold(self, work, "-", f"{name} quit")
        ended, _ = hold(self, work, "-", f"{name} end")
        untouched, release = hold(self, work, "-", f"{name} other")
        setup = build(work / "project", f"""
[product]
name = "{name}"

[[close_programs]]
window_title = "{name} close"
action = "close"
uninstall = false

[[close_programs]]
window_class = "VdHoldFile"
window_title = "{name} quit"
action = "quit"
uninstall = false

[[close_programs]]
window_title = "*{name} en"
name = "Ended"
action = "terminate"

[[close_programs]]
window_class = "NoSuchClass"
window_title = "{name} other"
action = "terminate"
install = false

[[files]]
source = "files"
""", {"files/one.txt": b"one"})
        target = f"C:\\{name}\\App"
        with self.start(setup, "/a", f"/d:{target}") as installer:
            self.assertTrue(installer.ended(timeout=240), installer.windows())
            self.assertEqual(installer.wait(), 1)
        self.assertTrue(closed.ended(timeout=30) and quit_.ended(timeout=30) and ended.ended(timeout=30))
        self.assertEqual((closed.wait(), quit_.wait(), ended.wait()), (5, 6, 1))
        self.assertTrue(untouched.running())
        release.touch()
        data = (vdwine.unix_path(target) / "uninstall" / "Uninstall.DAT").read_bytes().decode("latin-1")
        section = data.split("[AutoClose]\r\n", 1)[1].split("\r\n\r\n", 1)[0]
        self.assertEqual(section, f",*{name} en,Ended,3\r\nNoSuchClass,{name} other,,3\r\n")


class FilesInUse(vdwine.WineTestCase):
    """Files held open without sharing: one that existed and was compared goes in at the
    next restart; a program file without permission to be replaced is an error."""

    def setUp(self):
        # Booting a new session carries out pending renames: keep this one until the restart.
        subprocess.run(["wineserver", "-p"], env=vdwine.environment(), timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.name, self.work = scratch_product(self, "VdInUse")
        self.target = f"C:\\{self.name}\\App"
        self.folder = vdwine.unix_path(self.target)

    def hold(self, path):
        return hold(self, self.work, path)

    def pending(self) -> list:
        value = vdwine.reg_values(SESSION, view=64).get("PendingFileRenameOperations")
        names = [s.lower().lstrip("\\?!") for s in (value.data if value else [])]
        if len(names) % 2:
            names.append("")
        return list(zip(names[0::2], names[1::2]))

    def test_held_file_is_replaced_at_the_restart(self):
        setup = build(self.work / "project", f"""
[product]
name = "{self.name}"

[install]
replace_in_use_at_restart = false

[finish]
ask_restart_in_automatic_mode = true

[log]
always = true

[[files]]
source = "files/locked.dll"
kind = "versioned"
stamp = 2030-01-01T00:00:00Z

[[files]]
source = "files/program.txt"
""", {"files/locked.dll": b"new library", "files/program.txt": b"new program"})
        locked, program_file = self.folder / "locked.dll", self.folder / "program.txt"
        place(locked, b"old library", utc(2020, 1, 1))
        place(program_file, b"old program", utc(2020, 1, 1))
        holder, release = self.hold(locked)
        holder2, release2 = self.hold(program_file)

        installer = self.start(setup, "/a", f"/d:{self.target}")
        # A file waits for the restart: the installer asks (even without questions, as the
        # package wants); the test restarts only its own prefix, later.
        question = installer.wait_window(f"{self.name} Setup", timeout=240, has_text="No")
        question.click(text="No")
        self.assertTrue(installer.ended(timeout=120), installer.windows())
        self.assertEqual(installer.wait(), 1)

        log = log_of(self.folder)
        m = re.search(rf'"{re.escape(self.target)}\\locked\.dll" was successfully registered for '
                      r'replacement\.\r\nTemporary file is "([^"]+)"\r\nReboot will be required\.',
                      log)
        self.assertIsNotNone(m, log)
        temp = m.group(1)
        self.assertIn((temp.lower(), f"{self.target}\\locked.dll".lower()), self.pending())
        # The new content waits beside the target (under a temporary name).
        waiting = [p for p in self.folder.iterdir() if p.suffix.lower() == ".tmp"]
        self.assertEqual([p.read_bytes() for p in waiting], [b"new library"])
        # The program file may not wait for a restart: it is a failure with the system's reason.
        summary = log.split("*** FAILURE SUMMARY ***\r\n", 1)[1]
        self.assertIn(f"Could not write the file {self.target}\\program.txt\r\n", summary)
        self.assertEqual(locked.read_bytes(), b"old library")

        release.touch()
        release2.touch()
        self.assertTrue(holder.ended(timeout=60) and holder2.ended(timeout=60))
        subprocess.run(["wineboot", "-r"], env=vdwine.environment(), check=True,
                       capture_output=True, timeout=300)
        self.assertEqual(locked.read_bytes(), b"new library")
        self.assertEqual(program_file.read_bytes(), b"old program")
        self.assertFalse(any(p.exists() for p in waiting))



class SamePathTwice(vdwine.WineTestCase):
    """Files are closed on a helper thread while the loop goes on; a record that writes a path
    written just before waits for it to be closed, and many files all end up closed."""

    def test_second_write_of_a_path_and_many_files(self):
        name, work = scratch_product(self, "VdSameTwice")
        files = {"files/a.txt": "first", "files/b.txt": "second"}
        files.update({f"files/many/f{i:03}.txt": f"file {i}" for i in range(300)})
        setup = install_helpers.build(work / "project", f"""
[product]
name = "{name}"
[log]
always = true
[[files]]
source = "files/a.txt"
[[files]]
source = "files/b.txt"
destination = '%InstallDir%\\a.txt'
[[files]]
source = "files/many"
destination = 'many\\'
""", files)
        target = f"C:\\{name}\\App"
        with vdwine.start(setup, "/a", f"/d:{target}") as program:
            self.assertTrue(program.ended(timeout=180), program.windows())
            self.assertEqual(program.wait(), 1)
        folder = vdwine.unix_path(target)
        self.assertEqual((folder / "a.txt").read_text(), "second")
        log = log_of(folder)
        self.assertNotIn("FAILURE SUMMARY", log)
        self.assertNotIn("replacement", log)
        for i in range(300):
            many = folder / "many" / f"f{i:03}.txt"
            self.assertEqual(many.read_text(), f"file {i}")
        # Nothing is left open: every file can be removed at once.
        shutil.rmtree(folder / "many")

if __name__ == "__main__":
    unittest.main()
