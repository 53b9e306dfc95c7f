"""The engine's import table: a function the engine looks up by name at run time (because
some systems lack it) must never be imported as well, or the loader refuses to start the
engine on exactly those systems; and every imported DLL must be one that every Windows
has, since the engine ships alone. The run-time lookups are read from the sources, so a
new one is covered without touching this test."""

import re
import struct
import unittest

import vdwine

ENGINE_SOURCES = vdwine.ROOT / "engine"

# DLLs every supported Windows carries in its system folder.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "version.dll", "msvcrt.dll",
    "shlwapi.dll",
}

# The DLLs the engine may import: each loads with every start of every installer, so a
# DLL that only some steps need (comctl32 for the progress dialog, oleaut32 for type
# libraries) is looked up when used. Under Wine those two cost 60 ms and 3 MB at start-up.
STARTUP_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "version.dll", "msvcrt.dll",
}

# Calls that look a function up by name; wrappers around them are found in the sources.
LOOKUP_CALLS = {"FindSystemFunction", "SystemFunction", "GetProcAddress"}

# ---- the PE import directories ----


class Image:
    def __init__(self, data: bytes):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 image")
        self.directories = optional + 96
        table = optional + optional_size
        # (virtual size, address, raw size, raw offset) of each section.
        self.sections = [struct.unpack_from("<8xIIII", data, table + 40 * i)
                         for i in range(sections)]

    def offset(self, rva: int) -> int:
        for size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def text(self, rva: int) -> str:
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def directory(self, index: int) -> int:
        return struct.unpack_from("<I", self.data, self.directories + 8 * index)[0]

    def names(self, thunks_rva: int):
        """Function names of one thunk array (ordinal imports as '#N')."""
        at = self.offset(thunks_rva)
        while (thunk := struct.unpack_from("<I", self.data, at)[0]) != 0:
            yield f"#{thunk & 0xFFFF}" if thunk & 0x80000000 else self.text(thunk + 2)
            at += 4

    def imports(self) -> dict:
        """{dll (lower case): [function names]}, from the import and delay-import tables."""
        found = {}
        # Import descriptors: 20 bytes, (lookup table, -, -, name, address table).
        if rva := self.directory(1):
            at = self.offset(rva)
            while any(entry := struct.unpack_from("<5I", self.data, at)):
                lookup, _, _, name, thunks = entry
                found.setdefault(self.text(name).lower(), []).extend(self.names(lookup or thunks))
                at += 20
        # Delay-load descriptors: 32 bytes, (attributes, name, module, address table, names, ...).
        if rva := self.directory(13):
            at = self.offset(rva)
            while any(entry := struct.unpack_from("<8I", self.data, at)):
                name, names = entry[1], entry[4]
                found.setdefault(self.text(name).lower(), []).extend(self.names(names))
                at += 32
        return found


# ---- the names the sources look up at run time ----


def body_after(text: str, brace: int) -> str:
    depth = 0
    for i in range(brace, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[brace:i]
    return text[brace:]


def call_arguments(text: str, callee: str):
    """The argument text of every call of `callee` (not of a member of that name)."""
    for m in re.finditer(rf"(?<![\w.>]){callee}\s*(?:<[^;(){{}}]*>)?\s*\(", text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield text[m.end():i - 1]


def calls_with(text: str, callees, argument_pattern: str) -> bool:
    return any(re.search(argument_pattern, args)
               for callee in callees for args in call_arguments(text, callee))


def lookup_names(sources: dict) -> dict:
    """{function name: source file} for every name handed to a lookup at run time."""
    # Candidates: functions with `const char*` parameters, macros of one parameter.
    defs, macro_defs = [], []
    for path, text in sources.items():
        for m in re.finditer(r"(\w+)\s*\(([^(){};]*const\s+char\s*\*[^(){};]*)\)\s*(?:const\s*)?\{",
                             text):
            params = re.findall(r"const\s+char\s*\*\s*(\w+)", m.group(2))
            defs.append((path, m.group(1), params, body_after(text, m.end() - 1)))
        macro_defs += re.findall(r"#define\s+(\w+)\((\w+)\)(.*)", text)

    functions = {c: None for c in LOOKUP_CALLS}  # wrapper -> defining file (None: anywhere)
    macros = set()
    grew = True
    while grew:  # wrappers of wrappers
        grew = False
        # A function that passes one of its `const char*` parameters on to a lookup.
        for path, name, params, body in defs:
            if name not in functions and any(calls_with(body, functions, rf"\b{p}\b")
                                             for p in params):
                functions[name] = path
                grew = True
        # A macro that stringizes its argument into a lookup.
        for name, param, body in macro_defs:
            if name not in macros and calls_with(body, functions, rf"#\s*{param}\b"):
                macros.add(name)
                grew = True

    # A wrapper reaches the file that defines it and, when it is a free function declared
    # in a header (class members are indented), every file that includes that header.
    includes = {}
    for wrapper, home in functions.items():
        declared = re.compile(rf"(?m)^\S[^;\n]*\b{wrapper}\s*\([^;]*const\s+char")
        includes[wrapper] = [f'"{h.relative_to(ENGINE_SOURCES).as_posix()}"'
                             for h, t in sources.items()
                             if home and h.suffix == ".h" and wrapper in t and declared.search(t)]

    def in_scope(path, wrapper):
        home = functions[wrapper]
        return home is None or path == home or any(i in sources[path] for i in includes[wrapper])

    names = {}
    for path, text in sources.items():
        text = re.sub(r"(?m)^\s*#define.*$", "", text)
        for wrapper in functions:
            if in_scope(path, wrapper):
                for args in call_arguments(text, wrapper):
                    for literal in re.findall(r'"([A-Za-z_]\w*)"', args):
                        names.setdefault(literal, path)
        for macro in macros:
            for literal in re.findall(rf"(?<![\w#]){macro}\s*\(\s*(\w+)\s*\)", text):
                names.setdefault(literal, path)
    return names


def engine_sources() -> dict:
    return {p: p.read_text(errors="replace")
            for p in sorted(ENGINE_SOURCES.rglob("*"))
            if p.suffix in (".cpp", ".h", ".inc") and p.is_file()}


class EngineImports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        engine = vdwine.engine_exe()
        if not engine.is_file():
            raise unittest.SkipTest(f"no engine at {engine}")
        cls.imports = Image(engine.read_bytes()).imports()
        cls.lookups = lookup_names(engine_sources())

    def test_run_time_lookups_are_found_in_the_sources(self):
        # Guards the scanner: one name of each kind of lookup (the helper, its template
        # form, a wrapper macro, a local wrapper of GetProcAddress, GetProcAddress itself).
        for name in ("SRSetRestorePointW", "SHGetKnownFolderPath", "OpenProcessToken",
                     "IsCharAlphaW", "SetDefaultDllDirectories"):
            self.assertIn(name, self.lookups)

    def test_no_run_time_lookup_is_imported(self):
        imported = {(dll, fn) for dll, fns in self.imports.items() for fn in fns}
        both = sorted(f"{fn} (imported from {dll}, looked up in "
                      f"{self.lookups[fn].relative_to(vdwine.ROOT)})"
                      for dll, fn in imported if fn in self.lookups)
        self.assertEqual(both, [], "looked up at run time, yet imported")

    def test_only_system_dlls_are_imported(self):
        self.assertIn("kernel32.dll", self.imports)
        self.assertEqual(sorted(set(self.imports) - SYSTEM_DLLS), [],
                         "the engine must start with nothing beside it")

    def test_only_the_startup_dlls_are_imported(self):
        self.assertEqual(sorted(set(self.imports) - STARTUP_DLLS), [],
                         "imported, so loaded at every start: look it up where it is used")


class Scanner(unittest.TestCase):
    """The source scanner on a small made-up tree, one line per kind of lookup."""

    def test_each_kind_of_lookup(self):
        root = ENGINE_SOURCES
        sources = {
            root / "core/api.h": 'void* ApiFunction(const char* name);\n'
                                 '#define API_FN(name) ::vd::ApiFunction(#name)\n',
            root / "core/api_win.cpp": '#include "core/api.h"\n'
                                       'void* ApiFunction(const char* name) {\n'
                                       '    return FindSystemFunction("a.dll", name);\n}\n',
            root / "core/user_win.cpp": '#include "core/api.h"\n'
                                        'auto f = API_FN(ViaMacro);\n'
                                        'void* g = ApiFunction("ViaWrapper");\n'
                                        'auto h = SystemFunction<Fn>("b.dll",\n    "Template");\n',
            root / "core/local_win.cpp": 'F Find(HMODULE m, const char* what) {\n'
                                         '    return GetProcAddress(m, what);\n}\n'
                                         'auto x = Find<Fn>(user32, "ViaLocal");\n'
                                         'auto y = GetProcAddress(k, "Direct");\n',
            root / "core/other.cpp": 'int i = s.Find("NotALookup");\nint j = Find("Elsewhere");\n',
        }
        self.assertEqual(sorted(lookup_names(sources)),
                         ["Direct", "Template", "ViaLocal", "ViaMacro", "ViaWrapper"])


if __name__ == "__main__":
    unittest.main()
