"""The wizard's own pages as a user walks them: language, greeting, password, licence, read-me
and summary, in each of the three layouts, in a package with English and German tables. The
texts are checked against the builder's shipped tables, so a page showing the wrong message
number, or the old language after a switch, fails."""

import os
import time
from pathlib import Path
import tomllib
import unittest

import vdwine
from install_helpers import UNINSTALL, build, scratch_product
from test_uninstall import split_command

TABLES = {code: tomllib.loads((vdwine.ROOT / f"builder/data/messages/{code}.toml").read_text())["messages"]
          for code in ("en", "de")}
# A folder for screenshots of every page (docs/images takes the good ones).
SHOTS = os.environ.get("VD_WIZARD_SHOTS")
LINK = "https://example.com/product"
PASSWORD = "Sesam öffne dich"
# The box's position in dialog units, by layout, with three boxes shown.
FIRST_BOX = {"plain": (4, 39), "picture": (102, 52), "header": (20, 78)}
RTF = b"\xef\xbb\xbf{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 {\\b Licence} terms.\\par}"
# Each program the summary offers leaves a mark when it runs.
MARK = '@echo ran> "%~dp0{0}.ran"\r\n'


def project(name, layout, icons=False):
    return f"""
[product]
name = "{name}"
[install]
folder = 'C:\\{name}\\App'
password = "{PASSWORD}"
[wizard]
layout = "{layout}"
ask_folder = false
greeting_link = "{LINK}"
button_icons = {str(icons).lower()}
[languages]
use = ["en", "de"]
[finish]
open_program = "app.cmd"
run_program = '"%InstallDir%\\app2.cmd"'
run_program_checked = true
open_document = "doc.cmd"
[[licenses]]
file = "files/eula.rtf"
[[readmes]]
text = "Read me first.\\r\\nSecond line."
[[files]]
source = "files/*.cmd"
"""


FILES = {"files/eula.rtf": RTF, **{f"files/{n}.cmd": MARK.format(n) for n in ("app", "app2", "doc")}}


class Page:
    """A wizard window, with its texts by control id (button texts without "&" or the icon's
    leading space)."""

    def __init__(self, window):
        self.window = window
        self.title = window.title
        self.text = {c["id"]: c["text"].replace("&", "").strip(" ") for c in window.controls}
        self.visible = {c["id"] for c in window.controls if c["visible"]}

    def control(self, id):
        return self.window.control(id=id)


class Walk:
    """One installer run: finds its pages and reads their texts in the current language."""

    def __init__(self, test, setup, product, layout, icons=False):
        self.test, self.product, self.layout, self.icons = test, product, layout, icons
        self.program = test.start(setup)
        self.code = "en"
        self.seen = set()

    def msg(self, n):
        return TABLES[self.code][str(n)].replace("<product>", self.product).replace("&", "")

    def page(self, prompt_id, prompt, timeout=60, again=False):
        """Waits for the window whose control PROMPT_ID says PROMPT (line breaks aside): a
        new one, as pages that say the same follow each other, unless AGAIN."""
        for _ in range(int(timeout * 2)):
            for w in self.program.windows():
                page = Page(w)
                if (page.text.get(prompt_id, "").replace("\r\n", "\n").strip("\n") == prompt
                        and (again or w.hwnd not in self.seen)):
                    self.seen.add(w.hwnd)
                    return page
            if self.program.ended(timeout=0.5):
                break
        raise AssertionError(f"no page saying {prompt!r}; shown: {self.program.windows()}")

    def check(self, page, page_text, ok=None, cancel=None):
        """The caption and header lines of the layout, and the two buttons."""
        t = self.test
        if self.layout == "header":
            t.assertEqual(page.title, self.msg(65))
            t.assertEqual(page.text[1035], page_text)
            t.assertEqual(page.text[1034], self.product)
        else:
            t.assertEqual(page.title, page_text)
            t.assertNotIn(1035, page.text)
        t.assertEqual(1021 in page.visible, self.layout == "picture")
        if ok is not None:
            t.assertEqual(page.text[1001], self.msg(ok))
            # With button icons each button's text leaves room for its icon.
            t.assertEqual(page.control(1001)["text"].startswith(" "), self.icons)
        if cancel is not None:
            t.assertEqual(page.text[1003], self.msg(cancel))

    def language(self, again=False):
        page = self.page(1009, self.msg(82), again=again)
        self.check(page, self.msg(94), 48, 49)
        return page

    def greeting(self):
        text = self.msg(1).replace("\r\n", "\n")
        if self.layout == "plain":
            box = self.page(0xFFFF, text)
            self.test.assertEqual(box.title, self.msg(65))
            self.test.assertEqual(box.text[2], self.msg(49))
            return box, 1
        page = self.page(1009, text)
        self.check(page, self.msg(103 if self.layout == "header" else 65), 48, 49)
        self.test.assertIn(f'<a href="{LINK}">', page.text[1040])
        return page, 1001

    def ended(self):
        self.test.assertTrue(self.program.ended(timeout=120), self.program.windows())
        return self.program.wait()


class WizardPages(vdwine.WineTestCase):
    def setup_exe(self, layout, icons=False):
        self.name, self.work = scratch_product(self, "VdWizard")
        self.folder = vdwine.unix_path(f"C:\\{self.name}\\App")
        return build(self.work / "src", project(self.name, layout, icons), FILES)

    def test_walk_through_every_page_in_each_layout(self):
        for layout, icons in (("plain", False), ("picture", True), ("header", False)):
            with self.subTest(layout=layout):
                self.walk(layout, icons)

    def test_closing_the_summary_starts_nothing(self):
        self.walk("plain", False, close_summary=True)

    def walk(self, layout, icons, close_summary=False):
        walk = Walk(self, self.setup_exe(layout, icons), self.name, layout, icons)
        def shot(page, tag):
            if SHOTS:
                vdwine.screenshot(Path(SHOTS) / f"wizard-{tag}-{layout}.png", page.window)
        # The language page previews German as soon as it is selected.
        page = walk.language()
        self.assertEqual(page.control(1017)["class"], "ListBox")
        page.window.select(id=1017, index=1)
        walk.code = "de"
        page = walk.language(again=True)
        shot(page, "language")
        page.window.click(id=1001)

        page, ok = walk.greeting()
        shot(page, "greeting")
        page.window.click(id=ok)

        # A wrong password is refused and the page stays; the right one passes.
        page = walk.page(1009, walk.msg(76))
        self.assertEqual((page.title, page.text[1039], page.text[1003]),
                         (walk.msg(75), walk.msg(27), walk.msg(49)))
        page.window.set_text("sesam", id=1019)
        page.window.click(id=1001)
        error = walk.page(0xFFFF, walk.msg(102))
        self.assertEqual(error.title, walk.msg(21))
        error.window.click(id=1)
        page = walk.page(1009, walk.msg(76), again=True)
        page.window.set_text(PASSWORD, id=1019)
        shot(page, "password")
        page.window.click(id=1001)

        # The licence is rich text; its UTF-8 mark is not part of the text.
        page = walk.page(1009, walk.msg(47))
        walk.check(page, walk.msg(44), 45, 46)
        box = page.control(1005)
        self.assertEqual((box["class"], box["text"].strip()), ("RichEdit20W", "Licence terms."))
        shot(page, "license")
        page.window.click(id=1001)

        page = walk.page(1009, walk.msg(51))
        walk.check(page, walk.msg(50), 48, 49)
        self.assertEqual(page.control(1005)["text"], "Read me first.\r\nSecond line.")
        shot(page, "readme")
        page.window.click(id=1001)

        # Three boxes in their order, the first where the layout puts it; the one ticked at
        # first (run_program_checked) is cleared, the others ticked.
        page = walk.page(1009, walk.msg(42))
        walk.check(page, walk.msg(43), 95)
        boxes = [(1025, 84, True), (1023, 83, True), (1029, 87, False)]
        for id, message, ticked in boxes:
            self.assertEqual((page.text[id], page.control(id)["checked"]), (walk.msg(message), int(ticked)))
        self.assertNotIn(1027, page.visible)
        self.assert_first_box(page, layout, *FIRST_BOX[layout])
        shot(page, "summary")
        page.window.check(0, id=1025)
        page.window.check(1, id=1029)
        if close_summary:
            page.window.close()
            self.assertEqual(walk.ended(), 1)
            self.assertEqual(sorted(p.name for p in self.folder.glob("*.ran")), [])
            return
        page.window.click(id=1001)
        self.assertEqual(walk.ended(), 1)
        for mark in ("app", "doc"):
            self.wait_for(self.folder / f"{mark}.ran")
        self.assertFalse((self.folder / "app2.ran").exists())

    def test_documents_show_in_their_encoding(self):
        text = "Grüße, €5 ✓"
        documents = [  # file bytes, the text the page shows
            (b"\xff\xfe" + text.encode("utf-16-le"), text),
            (b"\xfe\xff" + text.encode("utf-16-be"), text),
            (b"\xef\xbb\xbf" + text.encode("utf-8"), text),
            ("Grüße, €5".encode("cp1252"), "Grüße, €5"),
            (b"{\\rtf1\\ansi Gr\\'fc\\'dfe\\par}", "Grüße"),
        ]
        self.name, self.work = scratch_product(self, "VdDocs")
        self.folder = vdwine.unix_path(f"C:\\{self.name}\\App")
        licenses = "".join(f'[[licenses]]\nfile = "doc{i}.txt"\n' for i in range(len(documents)))
        toml = (f'[product]\nname = "{self.name}"\n[install]\nfolder = \'C:\\{self.name}\\App\'\n'
                f'[wizard]\ngreeting = false\n{licenses}[[files]]\nsource = "doc0.txt"\n')
        setup = build(self.work / "src", toml, {f"doc{i}.txt": d for i, (d, _) in enumerate(documents)})
        walk = Walk(self, setup, self.name, "header")
        for i, (_, shown) in enumerate(documents):
            with self.subTest(document=i):
                page = walk.page(1009, walk.msg(47))
                self.assertEqual(page.control(1005)["text"].strip(), shown)
                page.window.click(id=1001 if i + 1 < len(documents) else 1003)
        walk.page(0xFFFF, walk.msg(98)).window.click(id=1)
        self.assertEqual(walk.ended(), 1)
        self.assertFalse(self.folder.exists())

    def test_cancel_on_each_page_installs_nothing(self):
        # The page left with 1003, and whether a cancel notice (message 98) follows.
        order = ["language", "greeting", "password", "license", "readme"]
        for stop, notice in (("language", False), ("greeting", False), ("password", True),
                             ("license", True), ("readme", True)):
            with self.subTest(page=stop):
                walk = Walk(self, self.setup_exe("header"), self.name, "header")
                for step in order[:order.index(stop) + 1]:
                    page = self.reach(walk, step)
                    if step != stop:
                        page.window.click(id=1001)
                page.window.click(id=1003)
                if notice:
                    box = walk.page(0xFFFF, walk.msg(98))
                    self.assertEqual(box.title, walk.msg(111))
                    box.window.click(id=2 if 2 in box.text else 1)
                self.assertEqual(walk.ended(), 1)
                self.assertFalse(self.folder.exists())

    def reach(self, walk, step):
        """The page STEP, answered up to its buttons (the password typed)."""
        if step == "language":
            return walk.language()
        if step == "greeting":
            return walk.greeting()[0]
        if step == "password":
            page = walk.page(1009, walk.msg(76))
            page.window.set_text(PASSWORD, id=1019)
            return page
        return walk.page(1009, walk.msg(47 if step == "license" else 51))

    def test_support_offer_before_uninstalling(self):
        # 1001 "Get Support" leaves the product installed (the classic form still ends with 0,
        # the detailed one tells it as a cancel); 1003 and closing the dialog go on with the
        # removal.
        for press, removed, codes, code in ((1001, False, "classic", 0), (1001, False, "detailed", 1602),
                                            (1003, True, "classic", 0), ("close", True, "classic", 0)):
            with self.subTest(press=press, codes=codes):
                name, work = scratch_product(self, "VdOffer")
                folder = vdwine.unix_path(f"C:\\{name}\\App")
                toml = (f'[product]\nname = "{name}"\n[install]\nfolder = \'C:\\{name}\\App\'\n'
                        f'exit_codes = "{codes}"\n'
                        f'[uninstall]\nsupport_url = "https://example.com/support"\n'
                        f'[[files]]\nsource = "files/one.txt"\n')
                setup = build(work / "src", toml, {"files/one.txt": "one"})
                with self.start(setup, "/a") as program:
                    self.assertEqual(program.wait(timeout=120), 1 if codes == "classic" else 0)
                entry = vdwine.reg_values(rf"{UNINSTALL}\{name}")
                exe, rest = split_command(entry["UninstallString"].data)
                program = self.start(exe, cmdline=rest)
                program.wait_window(f"Uninstall {name}").click(id=6)  # Yes, remove it
                offer = program.wait_window("Get Support")
                self.assertEqual(offer.control(id=1009)["text"].replace("\r\n", "\n"),
                                 TABLES["en"]["109"].replace("<product>", name))
                self.assertEqual([b.replace("&", "") for b in offer.buttons()], ["Get Support", "Uninstall"])
                # The whole question shows: the prompt ends above the separator, the buttons
                # inside the dialog.
                prompt, line, ok = (offer.control(id=i)["rect"] for i in (1009, 66, 1001))
                self.assertLess(prompt[1] + 4 * 13, prompt[3])  # four lines of text
                self.assertLessEqual(prompt[3], line[1])
                self.assertLess(ok[3], offer.data["rect"][3])
                if SHOTS:
                    vdwine.screenshot(Path(SHOTS) / "wizard-support-offer.png", offer)
                offer.close() if press == "close" else offer.click(id=press)
                if removed:
                    program.wait_window("Uninstall Complete").click(id=1)
                self.assertEqual(program.wait(timeout=120), code)
                self.assertEqual((folder / "one.txt").exists(), not removed)

    def assert_first_box(self, page, layout, x, y):
        # Dialog units from two controls the template places: the prompt (x, y by layout)
        # and the OK button (x 198) across, the separator (y 196, or 89 in the short
        # plain summary) down.
        px, py = {"plain": (4, 4), "picture": (102, 4), "header": (4, 30)}[layout]
        sep_y = 89 if layout == "plain" else 196
        prompt, ok, sep = (page.control(i)["rect"] for i in (1009, 1001, 66))
        box = page.control(1025)["rect"]
        unit_x = (ok[0] - prompt[0]) / (198 - px)
        unit_y = (sep[1] - prompt[1]) / (sep_y - py)
        self.assertAlmostEqual(box[0], prompt[0] + (x - px) * unit_x, delta=2)
        self.assertAlmostEqual(box[1], prompt[1] + (y - py) * unit_y, delta=2)

    def wait_for(self, path):
        for _ in range(240):
            if path.exists():
                return
            time.sleep(0.5)
        self.fail(f"{path} never appeared")


if __name__ == "__main__":
    unittest.main()
