"""The engine's layers depend one way: every `#include "folder/..."` in engine/ may
name its own folder or one below it, never one above, and the two roads never
include each other. The includes are read from the sources, so a new one is
covered without touching this test; a new folder must be placed in LAYERS."""

import re
import unittest
from pathlib import Path

ENGINE = Path(__file__).resolve().parents[2] / "engine"

# Bottom to top; folders on one line share a rank and may not include each other.
LAYERS = [
    ["core"],
    ["net"],  # the HTTP client: core only
    ["diagnostics"],  # the crash reporter: core and net, installed first by app/
    ["package"],
    ["records"],
    ["operations"],
    ["app"],
    ["ui"],  # message boxes and dialogs both roads show
    ["installer", "uninstall"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

# Resource ids (resources/*.h) are shared by the resource script and the code of any layer.
ANYWHERE = {"resources"}

# The composition root: the entry point hands both roads to the shell.
ROOTS = {"app/main_win.cpp": {"installer", "uninstall"}}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def engine_sources(root: Path) -> dict:
    """{path relative to root: text} of every C++ source under root."""
    return {p.relative_to(root).as_posix(): p.read_text(errors="replace")
            for p in sorted(root.rglob("*"))
            if p.suffix in (".cpp", ".h", ".inc") and p.is_file()}


def violations(sources: dict) -> list:
    """One line per include that points up a layer or sideways, or to an unplaced folder."""
    found = []
    for path, text in sources.items():
        folder = path.split("/")[0]
        for m in INCLUDE.finditer(text):
            target, line = m.group(1), text.count("\n", 0, m.start(1)) + 1
            where = f"engine/{path}:{line}"
            if target in ANYWHERE:
                continue
            if folder not in RANK or target not in RANK:
                unplaced = folder if folder not in RANK else target
                found.append(f"{where}: folder {unplaced}/ has no place in the layers")
            elif target == folder or target in ROOTS.get(path, ()):
                continue
            elif RANK[target] > RANK[folder]:
                found.append(f"{where}: {folder}/ includes {target}/, a layer above it")
            elif RANK[target] == RANK[folder]:
                found.append(f"{where}: {folder}/ includes {target}/, the other road")
    return found


class Layers(unittest.TestCase):
    def test_includes_point_down(self):
        sources = engine_sources(ENGINE)
        self.assertIn("core/string.h", sources)
        self.assertEqual(violations(sources), [])

    def test_every_engine_folder_has_a_place(self):
        folders = {p.name for p in ENGINE.iterdir() if p.is_dir()} - {"resources"}
        self.assertEqual(sorted(folders - set(RANK)), [])


class Checker(unittest.TestCase):
    """The checker on a small made-up tree: one include of each kind."""

    def test_each_kind_of_include(self):
        sources = {
            "core/a.h": '#include "core/b.h"\n#include "package/p.h"\n',
            "operations/o.cpp": '#include "records/r.h"\n\n#include "app/x.h"\n',
            "installer/i.cpp": '#include "app/x.h"\n#include "uninstall/u.h"\n',
            "app/main_win.cpp": '#include "installer/i.h"\n#include "uninstall/u.h"\n',
            "app/startup.cpp": '#include "installer/i.h"\n',
            "extras/w.cpp": '#include "core/a.h"\n',
        }
        self.assertEqual(violations(sources), [
            "engine/core/a.h:2: core/ includes package/, a layer above it",
            "engine/operations/o.cpp:3: operations/ includes app/, a layer above it",
            "engine/installer/i.cpp:2: installer/ includes uninstall/, the other road",
            "engine/app/startup.cpp:1: app/ includes installer/, a layer above it",
            "engine/extras/w.cpp:1: folder extras/ has no place in the layers",
        ])


if __name__ == "__main__":
    unittest.main()
