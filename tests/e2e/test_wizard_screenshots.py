"""The screenshot walk of `make screenshots` cannot rot: it runs here on the header layout in
English, through every page of examples/wizard's installer, and leaves the product removed.
The walk itself fails when a page is missing, comes out of order or speaks another language
than the one chosen."""

import shutil
import subprocess
import tempfile
import types
from pathlib import Path

import vdwine

# The password page and the cancel question look alike in every layout: named without one.
PAGES = ["header-language", "header-greeting", "password", "header-license", "header-readme",
         "header-folder", "header-start-menu", "header-progress", "cancel-question",
         "header-summary"]


def screenshots_module():
    """scripts/screenshots as a module (its name has no .py)."""
    path = vdwine.ROOT / "scripts" / "screenshots"
    module = types.ModuleType("screenshots")
    module.__file__ = str(path)
    exec(compile(path.read_text(), str(path), "exec"), module.__dict__)
    return module


class ScreenshotWalk(vdwine.WineTestCase):
    def test_header_walk_photographs_every_page_and_removes_the_product(self):
        shots = screenshots_module()
        work = Path(tempfile.mkdtemp(dir=vdwine.drive_c()))
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        # Other tests' installers run beside this one: the example's guard would end it.
        setup = shots.build_sample(work / "src", "header", single_instance=False)
        written = shots.walk(setup, "header", "en", 96, work, shared=True)
        self.assertEqual([p.name for p in written],
                         [f"wizard-{page}-en-96.png" for page in PAGES])
        for path in written:
            with self.subTest(page=path.name):
                # A page, not an empty frame: its texts and pictures bring many colours.
                colours = subprocess.run(["identify", "-format", "%k", str(path)], check=True,
                                         capture_output=True, text=True).stdout
                self.assertGreater(int(colours), 40)
        self.assertIsNone(shots.installed_uninstaller())


if __name__ == "__main__":
    import unittest
    unittest.main()
