"""The Wine harness of the end-to-end tests (Python standard library only).

It brings up the test run's Wine prefix and Xvfb display (scripts/wine-env), starts Windows
programs with an exact command line and waits for their exit codes, reads and drives their
windows through the UI driver, converts paths between Windows and the prefix, reads the
registry and takes screenshots.

Where things are: VD_DIST names the folder of the built programs (default dist/);
VD_BUILD_DIR the build folder holding wine.env and the prefix (default: the folder that
holds VD_DIST, when it is a build folder, else build/).

Tests run in parallel in one prefix: give every product, folder and registry key a name
from unique_name().
"""

import atexit
import itertools
import json
import os
import re
import shlex
import subprocess
import tempfile
import time
import unittest
import uuid
from pathlib import Path
from select import select as _readable
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[2]


class HarnessError(Exception):
    """A Windows helper failed or a program did not do what the test waited for."""


# ---- where things are ----


def dist_dir() -> Path:
    return Path(os.environ.get("VD_DIST", ROOT / "dist")).resolve()


def build_dir() -> Path:
    if os.environ.get("VD_BUILD_DIR"):
        return Path(os.environ["VD_BUILD_DIR"]).resolve()
    parent = dist_dir().parent
    # make BUILD_DIR=build/x DIST_DIR=build/x/dist puts the programs inside the build folder.
    if (parent / "host").is_dir() or (parent / "win32").is_dir():
        return parent
    return parent / "build"


def engine_version() -> str:
    """The version the builder was built with (veldrane --version), which its engine has too."""
    out = subprocess.run([str(dist_dir() / "veldrane"), "--version"], capture_output=True,
                         text=True, check=True).stdout
    return out.split()[1]


def engine_exe() -> Path:
    return dist_dir() / "veldrane-engine.exe"


def tool(name: str) -> Path:
    """A helper of tests/support, built as dist/test-tools/NAME.exe."""
    return dist_dir() / "test-tools" / f"{name}.exe"


_names = itertools.count(1)


def unique_name(base: str = "Vd") -> str:
    """A name no other test, process or earlier run uses: for products, folders and keys."""
    return f"{base}-{os.getpid()}-{next(_names)}-{uuid.uuid4().hex[:6]}"


# ---- the Wine environment ----

_env = None


def _read_env_file(path: Path) -> dict:
    values = {}
    for line in path.read_text().splitlines():
        if line.startswith("export "):
            name, _, value = line[len("export "):].partition("=")
            values[name] = shlex.split(value)[0] if value else ""
    return values


def _env_is_up(envfile: Path) -> bool:
    pidfile = envfile.parent / "xvfb.pid"
    try:
        os.kill(int(pidfile.read_text()), 0)
        return envfile.is_file()
    except (OSError, ValueError):
        return False


def environment() -> dict:
    """The process environment for Wine: prefix, display, quiet debug output."""
    global _env
    if _env is None:
        build = build_dir()
        envfile = build / "wine.env"
        if not _env_is_up(envfile):
            # Started on its own (not under scripts/run-tests): bring it up, and down at exit.
            script = ROOT / "scripts" / "wine-env"
            child_env = {**os.environ, "VD_BUILD_DIR": str(build)}
            subprocess.run([str(script), "up"], env=child_env, check=True, stdout=subprocess.DEVNULL)
            atexit.register(subprocess.run, [str(script), "down"], env=child_env, check=False)
        _env = {**os.environ, **_read_env_file(envfile)}
    return _env


def prefix() -> Path:
    return Path(environment()["WINEPREFIX"])


def wine(*args, timeout: float = 120, check: bool = True) -> subprocess.CompletedProcess:
    """Runs a Windows program to its end and returns its output (text, errors replaced)."""
    result = subprocess.run(["wine", *map(str, args)], env=environment(), capture_output=True,
                            timeout=timeout)
    result.stdout = result.stdout.decode("utf-8", "replace")
    result.stderr = result.stderr.decode("utf-8", "replace")
    if check and result.returncode != 0:
        raise HarnessError(f"wine {' '.join(map(str, args))} exited with {result.returncode}: "
                           f"{result.stderr.strip()}")
    return result


# ---- paths ----


def _drives() -> list:
    """(letter, folder) for each drive of the prefix, longest folder first."""
    drives = []
    for entry in (prefix() / "dosdevices").iterdir():
        if re.fullmatch(r"[a-z]:", entry.name) and entry.exists():
            drives.append((entry.name[0].upper(), entry.resolve()))
    return sorted(drives, key=lambda d: len(str(d[1])), reverse=True)


def drive_c() -> Path:
    return prefix() / "drive_c"


def win_path(path) -> str:
    """The Windows form of a Unix path: C:\\... inside the prefix, else Z:\\... ."""
    p = Path(path).resolve()
    for letter, root in _drives():
        if p == root or root in p.parents:
            rest = p.relative_to(root)
            return f"{letter}:\\" + "\\".join(rest.parts)
    raise HarnessError(f"{p} is on no Wine drive")


def unix_path(path: str) -> Path:
    """The Unix form of a Windows path; names are matched without regard to case, as Windows does."""
    m = re.fullmatch(r"([A-Za-z]):(?:[\\/](.*))?", path)
    if not m:
        raise HarnessError(f"not an absolute Windows path: {path}")
    current = (prefix() / "dosdevices" / f"{m.group(1).lower()}:").resolve()
    for part in [p for p in re.split(r"[\\/]+", m.group(2) or "") if p]:
        exact = current / part
        if not exact.exists() and current.is_dir():
            found = [c for c in current.iterdir() if c.name.lower() == part.lower()]
            exact = found[0] if found else exact
        current = exact
    return current


# ---- programs ----


def quote_arg(arg: str) -> str:
    """Quotes one argument the way the Microsoft C runtime splits it again."""
    if arg and not re.search(r'[\s"]', arg):
        return arg
    out, slashes = '"', 0
    for ch in arg:
        if ch == "\\":
            slashes += 1
            continue
        out += "\\" * (2 * slashes + 1) + '"' if ch == '"' else "\\" * slashes + ch
        slashes = 0
    return out + "\\" * (2 * slashes) + '"'


def _read_line(stream, timeout: float) -> bytes:
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not _readable([stream], [], [], left)[0]:
            break
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            break
        data += chunk
    return data


class Program:
    """A Windows program running under Wine, started by tests/support/launch.exe."""

    def __init__(self, exe, cmdline: str, cwd=None, start_timeout: float = 120, env: dict = None):
        self.exe = Path(exe)
        self.cmdline = cmdline
        self._errors = tempfile.TemporaryFile()
        command = [str(tool("launch")), "--cmdline-hex", cmdline.encode().hex(),
                   "--app-hex", win_path(self.exe).encode().hex()]
        if cwd is not None:
            command += ["--cwd-hex", win_path(cwd).encode().hex()]
        self._popen = subprocess.Popen(["wine", *command], env={**environment(), **(env or {})},
                                       stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=self._errors)
        self.pid, deadline = None, time.monotonic() + start_timeout
        while self.pid is None and time.monotonic() < deadline:
            line = _read_line(self._popen.stdout, deadline - time.monotonic())
            if not line:
                break
            if line.startswith(b'{"pid"'):  # anything else is Wine talking
                self.pid = json.loads(line)["pid"]
        if self.pid is None:
            self._popen.kill()
            self._popen.wait()
            raise HarnessError(f"could not start {cmdline!r}: {self._stderr()}")
        self.exit_code = None

    def _stderr(self) -> str:
        self._errors.seek(0)
        return self._errors.read().decode("utf-8", "replace").strip()

    def running(self) -> bool:
        return self._popen.poll() is None

    def ended(self, timeout: float = 0) -> bool:
        """Whether the program ends within TIMEOUT seconds; it is left running if not."""
        try:
            self._popen.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def wait(self, timeout: float = 60) -> int:
        """The exit code. A program still running then is ended, and the test told what it showed."""
        try:
            self._popen.wait(timeout)
        except subprocess.TimeoutExpired:
            shown = [(w.title, w.texts()) for w in windows(self.pid)]
            self.kill()
            raise HarnessError(f"{self.cmdline!r} still running after {timeout} s; "
                               f"its windows: {shown}") from None
        for line in self._popen.stdout.read().splitlines():
            if line.startswith(b'{"exit"'):
                self.exit_code = json.loads(line)["exit"]
        if self.exit_code is None:
            raise HarnessError(f"launcher ended with {self._popen.returncode}: {self._stderr()}")
        return self.exit_code

    def kill(self):
        """Ends the program (by its Windows process id) if it still runs."""
        if self.running():
            _driver("kill", "--pid", self.pid, check=False)
            try:
                self._popen.wait(30)
            except subprocess.TimeoutExpired:
                self._popen.kill()
                self._popen.wait()
        self._popen.stdout.close()
        self._errors.close()

    def windows(self) -> list:
        return windows(self.pid)

    def wait_window(self, title: str, **kwargs) -> "Window":
        """Waits for a window of this program; fails at once when the program ends first."""
        try:
            return wait_window(title, pid=self.pid, **kwargs)
        except HarnessError:
            if self.ended(timeout=5):
                raise HarnessError(f"{self.cmdline!r} ended with exit code {self.wait()} "
                                   f"without showing {title!r}") from None
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def start(exe, *args: str, cmdline: str = None, cwd=None, env: dict = None) -> Program:
    """Starts EXE. The command line is its quoted Windows path, then either ARGS (each quoted
    as needed) or CMDLINE as it stands, so a test can give exactly what a user would type.
    ENV adds to Wine's environment (WINEDLLOVERRIDES="name=" takes a system DLL away)."""
    if args and cmdline is not None:
        raise ValueError("give args or cmdline, not both")
    rest = cmdline if cmdline is not None else " ".join(quote_arg(a) for a in args)
    line = f'"{win_path(exe)}"' + (f" {rest}" if rest else "")
    return Program(exe, line, cwd=cwd, env=env)


class WineTestCase(unittest.TestCase):
    """A test case whose programs are ended when the test ends, however it ends."""

    def start(self, exe, *args, **kwargs) -> Program:
        program = start(exe, *args, **kwargs)
        self.addCleanup(program.kill)
        return program


# ---- windows, through the UI driver ----


def _driver(*args, check: bool = True):
    result = wine(tool("uidriver"), *args, check=False, timeout=300)
    if result.returncode != 0:
        if check:
            raise HarnessError(f"uidriver {args[0]}: {result.stderr.strip()}")
        return None
    return json.loads(result.stdout)


def _text(name: str, value: str) -> list:
    # Hex keeps any text intact past Wine's command-line quoting.
    return [f"--{name}-hex", value.encode().hex()]


def _control_args(id=None, text=None) -> list:
    args = []
    if id is not None:
        args += ["--id", str(id)]
    if text is not None:
        args += _text("text", text)
    return args


class Window:
    """A top-level window as the UI driver saw it; controls are dicts (see uidriver_win.cpp)."""

    def __init__(self, data: dict):
        self.data = data
        self.hwnd = data["hwnd"]
        self.pid = data["pid"]
        self.title = data["title"]
        self.cls = data["class"]
        self.controls = data["controls"]

    def control(self, id=None, text=None, cls=None) -> dict:
        """The first control with that id, text and class; a visible one before a hidden one.
        A button with an icon has its text after a space: TEXT matches without it."""
        hits = [c for c in self.controls
                if (id is None or c["id"] == id) and (text is None or c["text"].replace("&", "").lstrip(" ") == text)
                and (cls is None or c["class"].lower() == cls.lower())]
        hits.sort(key=lambda c: not c["visible"])
        if not hits:
            raise HarnessError(f"no control id={id} text={text!r} class={cls} in {self.title!r}")
        return hits[0]

    def texts(self) -> list:
        return [c["text"] for c in self.controls if c["visible"] and c["text"]]

    @property
    def message(self) -> str:
        """The text of a message box (its Static control with id 0xFFFF)."""
        return self.control(id=0xFFFF, cls="Static")["text"]

    def buttons(self) -> list:
        # A button with an icon has its text after a space.
        return [c["text"].strip(" ") for c in self.controls if c["class"] == "Button" and c["visible"]]

    def click(self, id=None, text=None, **kwargs):
        click(self.hwnd, id=id, text=text, **kwargs)

    def set_text(self, value: str, id=None, text=None):
        set_text(self.hwnd, value, id=id, text=text)

    def select(self, id=None, text=None, index=None, item=None):
        select(self.hwnd, id=id, text=text, index=index, item=item)

    def check(self, state: int = 1, id=None, text=None):
        check(self.hwnd, state, id=id, text=text)

    def close(self):
        close(self.hwnd)

    def refresh(self) -> "Window":
        found = [w for w in windows(self.pid) if w.hwnd == self.hwnd]
        if not found:
            raise HarnessError(f"window {self.title!r} is gone")
        return found[0]

    def __repr__(self):
        return f"Window({self.title!r}, class={self.cls!r}, texts={self.texts()!r})"


def windows(pid: int = None) -> list:
    """The visible top-level windows, of one process or all."""
    args = ["--pid", str(pid)] if pid else []
    return [Window(w) for w in _driver("windows", *args)]


def _query(title, pid, cls, has_text) -> list:
    args = _text("title", title)
    if pid:
        args += ["--pid", str(pid)]
    if cls:
        args += _text("class", cls)
    if has_text:
        args += _text("has-text", has_text)
    return args


def wait_window(title: str, pid: int = None, timeout: float = 60, cls: str = None,
                has_text: str = None) -> Window:
    """Waits for a visible top-level window titled exactly TITLE (and showing HAS_TEXT)."""
    args = _query(title, pid, cls, has_text) + ["--timeout", str(int(timeout * 1000))]
    result = wine(tool("uidriver"), "wait", *args, check=False, timeout=timeout + 60)
    if result.returncode != 0:
        shown = [(w.title, w.texts()) for w in windows(pid)]
        raise HarnessError(f"no window {title!r}: {result.stderr.strip()}; shown: {shown}")
    return Window(json.loads(result.stdout))


def wait_gone(title: str, pid: int = None, timeout: float = 60):
    if _driver("wait", *_query(title, pid, None, None), "--gone", "--timeout", str(int(timeout * 1000)),
               check=False) is None:
        raise HarnessError(f"window {title!r} still shown after {timeout} s")


def click(hwnd: int, id=None, text=None, command: bool = False):
    """Presses a button (by control id or caption without '&') as a mouse click would."""
    _driver("click", "--hwnd", str(hwnd), *_control_args(id, text), *(["--command"] if command else []))


def click_to_next(hwnd: int, id=None, text=None, timeout: float = 60) -> tuple:
    """Presses a button and waits for its process to show a window it did not show before:
    (that window's handle, milliseconds from the click to its showing, timed inside Wine)."""
    result = _driver("click", "--hwnd", str(hwnd), *_control_args(id, text), "--next-window",
                     "--timeout", str(int(timeout * 1000)))
    return result["next"], float(result["ms"])


def set_text(hwnd: int, value: str, id=None, text=None):
    _driver("settext", "--hwnd", str(hwnd), *_control_args(id, text), *_text("value", value))


def select(hwnd: int, id=None, text=None, index: int = None, item: str = None):
    """Selects a list or combo box entry by index or by its text."""
    which = ["--index", str(index)] if index is not None else _text("item", item)
    _driver("select", "--hwnd", str(hwnd), *_control_args(id, text), *which)


def check(hwnd: int, state: int = 1, id=None, text=None):
    _driver("check", "--hwnd", str(hwnd), *_control_args(id, text), "--state", str(state))


def close(hwnd: int):
    _driver("close", "--hwnd", str(hwnd))


# ---- registry ----


class RegValue(NamedTuple):
    kind: str  # "REG_SZ", "REG_EXPAND_SZ", "REG_MULTI_SZ", "REG_DWORD", "REG_QWORD", "REG_BINARY", ...
    data: object  # str, list of str, int or bytes


_REG_KINDS = {0: "REG_NONE", 1: "REG_SZ", 2: "REG_EXPAND_SZ", 3: "REG_BINARY", 4: "REG_DWORD",
              5: "REG_DWORD_BIG_ENDIAN", 7: "REG_MULTI_SZ", 11: "REG_QWORD"}


def _reg_data(kind: int, raw: bytes):
    if kind in (1, 2):
        return raw.decode("utf-16-le").split("\0")[0]
    if kind == 7:
        return [s for s in raw.decode("utf-16-le").rstrip("\0").split("\0")] if raw.strip(b"\0") else []
    if kind in (4, 11):
        return int.from_bytes(raw, "little")
    if kind == 5:
        return int.from_bytes(raw, "big")
    return raw


def _reg_value(text: str) -> RegValue:
    if text.startswith('"'):
        body = text[1:-1]
        return RegValue("REG_SZ", re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "0": "\0"}.get(
            m.group(1), m.group(1)), body))
    if text.startswith("dword:"):
        return RegValue("REG_DWORD", int(text[6:], 16))
    m = re.fullmatch(r"hex(?:\(([0-9a-fA-F]+)\))?:(.*)", text)
    if not m:
        raise HarnessError(f"unknown registry value form: {text!r}")
    kind = int(m.group(1), 16) if m.group(1) else 3
    raw = bytes(int(b, 16) for b in m.group(2).split(",") if b.strip())
    return RegValue(_REG_KINDS.get(kind, f"REG_{kind}"), _reg_data(kind, raw))


def parse_reg_file(text: str) -> dict:
    """{key path: {value name ("" for the default): RegValue}} of a .reg export."""
    text = re.sub(r"\\\r?\n\s*", "", text)  # continuation lines
    tree, values = {}, None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            values = tree.setdefault(line[1:-1], {})
        elif values is not None and (line.startswith('"') or line.startswith("@=")):
            if line.startswith("@="):
                name, value = "", line[2:]
            else:
                m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
                name, value = re.sub(r"\\(.)", r"\1", m.group(1)), m.group(2)
            values[name] = _reg_value(value)
    return tree


def reg_export(key: str, view: int = 32) -> dict:
    """The key and its subkeys as parse_reg_file gives them, or {} when the key is missing.
    VIEW 32 is what the 32-bit engine sees (HKLM\\Software redirected), 64 the native view."""
    with tempfile.TemporaryDirectory(dir=build_dir()) as tmp:
        out = Path(tmp) / "export.reg"
        result = wine("reg", "export", key, win_path(out), "/y", f"/reg:{view}", check=False)
        if result.returncode != 0 or not out.exists():
            return {}
        return parse_reg_file(out.read_bytes().decode("utf-16"))


_REG_ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER", "HKCR": "HKEY_CLASSES_ROOT",
              "HKU": "HKEY_USERS", "HKCC": "HKEY_CURRENT_CONFIG"}


def reg_values(key: str, view: int = 32) -> dict:
    """The values of one key ({} when missing), the key's name matched without regard to case."""
    root, _, rest = key.rstrip("\\").partition("\\")
    wanted = f"{_REG_ROOTS.get(root.upper(), root)}\\{rest}".lower()
    for name, values in reg_export(key, view).items():
        if name.lower() == wanted:
            return values
    return {}


def reg(*args, view: int = 32, check: bool = True) -> subprocess.CompletedProcess:
    """Runs Windows' reg tool, e.g. reg("add", key, "/v", "Name", "/d", "x", "/f")."""
    return wine("reg", *args, f"/reg:{view}", check=check)


# ---- screenshots ----


def screenshot(path, window: "Window" = None) -> Path:
    """The Xvfb screen, or just WINDOW (frame included), as an image file (PNG by its name)."""
    path = Path(path)
    crop = []
    if window is not None:
        left, top, right, bottom = window.data["rect"]
        crop = ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
    subprocess.run(["import", "-display", environment()["DISPLAY"], "-window", "root", *crop, str(path)],
                   check=True, capture_output=True, timeout=60)
    return path
