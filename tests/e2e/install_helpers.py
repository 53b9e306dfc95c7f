"""What the installation scenarios share: building a project, a scratch product, holding a file."""

import contextlib
import fcntl
import os
import shutil
import subprocess

import vdwine

VELDRANE = vdwine.dist_dir() / "veldrane"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SHARED_DLLS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"


def build(folder, toml: str, files: dict, mtime: float = None, env: dict = None,
          guard: bool = False):
    """Writes the project and its files into FOLDER, builds it and returns setup.exe. A file is
    bytes, text, or (bytes, mtime); MTIME, when given, dates the others. GUARD leaves the
    single-instance guard as the project has it."""
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        data, stamp = data if isinstance(data, tuple) else (data, mtime)
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode())
        if stamp is not None:
            os.utime(path, (stamp, stamp))
    # Tests run side by side in one prefix: the guard against two installers at once
    # would make ours give up silently.
    guard_off = "single_instance = false\n"
    if not guard:
        toml = (toml.replace("[install]\n", "[install]\n" + guard_off, 1) if "[install]\n" in toml
                else "[install]\n" + guard_off + toml)
    (folder / "project.toml").write_text(toml)
    setup = folder / "setup.exe"
    subprocess.run([str(VELDRANE), "build", str(folder / "project.toml"), "-o", str(setup)],
                   check=True, capture_output=True, text=True, env=env)
    return setup


def scratch_product(test, prefix: str):
    """A fresh product name and its folder on drive C:; both the folder and the product's
    uninstall key go at cleanup."""
    name = vdwine.unique_name(prefix)
    work = vdwine.drive_c() / name
    test.addCleanup(shutil.rmtree, work, ignore_errors=True)
    test.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{name}", "/f", check=False)
    return name, work


def hold(test, work, path, title: str = None):
    """Starts holdfile on PATH ("-" for none), with a window titled TITLE when given; returns
    the program and the file whose creation releases it (created at cleanup anyway)."""
    label = path.name if path != "-" else title
    ready, release = work / f"{label}.ready", work / f"{label}.release"
    args = [vdwine.win_path(path) if path != "-" else "-", vdwine.win_path(ready),
            vdwine.win_path(release)] + ([title] if title else [])
    program = test.start(vdwine.tool("holdfile"), *args)
    test.addCleanup(release.touch)
    for _ in range(600):
        if ready.exists() or not program.running():
            break
        program.ended(timeout=0.1)
    test.assertTrue(ready.exists(), "holdfile did not start holding")
    return program, release


def make_shared_dlls_key():
    # Windows always has it; a fresh Wine prefix does not, and the installer never makes it.
    for view in (32, 64):
        vdwine.reg("add", SHARED_DLLS, "/f", view=view)


# A real TrueType font (fonts-dejavu-core), so that the system can load it.
FONT_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONTS_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts"

ENVIRONMENT = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"


@contextlib.contextmanager
def search_path_turn():
    """The machine's search path is one for every test in the prefix: the scenarios that
    change it or compare it take turns."""
    with open(vdwine.build_dir() / "search-path.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def search_path() -> vdwine.RegValue:
    """The machine's "Path" (value names ignore case: Wine's is "PATH")."""
    values = vdwine.reg_values(ENVIRONMENT, view=64)
    return next(v for k, v in values.items() if k.lower() == "path")


def set_search_path(value: vdwine.RegValue):
    vdwine.reg("add", ENVIRONMENT, "/v", "Path", "/t", value.kind, "/d", value.data, "/f", view=64)


def removable_drive(add_cleanup, letters: str):
    """A drive letter of this run's own (the first of LETTERS not taken), removable media
    backed by a scratch folder; both go at cleanup (ADD_CLEANUP: a test's or a class's).
    Returns the letter and the folder."""
    import tempfile
    from pathlib import Path
    media = Path(tempfile.mkdtemp(dir=vdwine.build_dir()))
    add_cleanup(shutil.rmtree, media, ignore_errors=True)
    used = {p.name[0] for p in (vdwine.prefix() / "dosdevices").iterdir()}
    drive = next(d for d in letters if d not in used).upper()
    vdwine.wine(vdwine.tool("wine_drive"), drive, "removable", str(media))
    add_cleanup(vdwine.wine, vdwine.tool("wine_drive"), drive, "none", check=False)
    return drive, media
