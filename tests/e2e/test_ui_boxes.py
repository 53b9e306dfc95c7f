"""The engine's message boxes with translated buttons and its progress dialog as a user
meets them: uishow (tests/support/uishow_win.cpp) shows them with a made-up message table
(Yes "Ja, ganz sicher", No "Nein, lieber nicht", Cancel "Abbrechen", Retry "Erneut versuchen
à nouveau"); the UI driver reads and presses them."""

import unittest

import vdwine

UISHOW = vdwine.tool("uishow")
TITLE = "uishow"
IDOK, IDCANCEL, IDRETRY, IDYES, IDNO = 1, 2, 4, 6, 7
MB_OK, MB_OKCANCEL, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL = 0, 1, 3, 4, 5
MB_ICONQUESTION = 0x20
YES, NO, CANCEL, RETRY = "Ja, ganz sicher", "Nein, lieber nicht", "Abbrechen", "Erneut versuchen à nouveau"
# Controls of the progress dialog.
CANCEL_BUTTON, BAR, PROMPT, DETAIL, LINE1, LINE2 = 1003, 1007, 1009, 1011, 1034, 1035


def row(window):
    """The visible buttons left to right, as (id, text without "&", rect)."""
    buttons = [c for c in window.controls if c["class"] == "Button" and c["visible"]]
    return [(c["id"], c["text"].replace("&", ""), c["rect"])
            for c in sorted(buttons, key=lambda c: c["rect"][0])]


class TranslatedBoxes(vdwine.WineTestCase):
    def show(self, *args, title=TITLE):
        program = self.start(UISHOW, *args)
        return program, program.wait_window(title)

    def test_buttons_carry_the_table_texts_and_answer_with_their_ids(self):
        cases = [
            # flags, the row as shown, the button pressed
            (MB_YESNO, [(IDYES, YES), (IDNO, NO)], IDNO),
            (MB_YESNOCANCEL, [(IDYES, YES), (IDNO, NO), (IDCANCEL, CANCEL)], IDCANCEL),
            (MB_RETRYCANCEL, [(IDRETRY, RETRY), (IDCANCEL, CANCEL)], IDRETRY),
            (MB_OKCANCEL, [(IDOK, "OK"), (IDCANCEL, CANCEL)], IDOK),
            (MB_OK, [(IDOK, "OK")], IDOK),
        ]
        for flags, shown, press in cases:
            with self.subTest(flags=flags):
                program, box = self.show("box", f"{flags | MB_ICONQUESTION:x}")
                self.assertEqual([(i, t) for i, t, _ in row(box)], shown)
                self.assertEqual(box.message, "Remove the shared file?")
                box.click(id=press)
                self.assertEqual(program.wait(), press)

    def test_prompt_answers_and_icons(self):
        cases = [
            # kind, the row's ids, the button pressed, the exit code (2: a notice), the title
            ("yesno", [IDYES, IDNO], IDYES, 1, TITLE),
            ("yesno", [IDYES, IDNO], IDNO, 0, TITLE),
            ("retry", [IDRETRY, IDCANCEL], IDRETRY, 1, TITLE),
            ("retry", [IDRETRY, IDCANCEL], IDCANCEL, 0, TITLE),
            ("okcancel", [IDOK, IDCANCEL], IDOK, 1, TITLE),
            ("okcancel", [IDOK, IDCANCEL], IDCANCEL, 0, TITLE),
            ("inform", [IDOK], IDOK, 2, TITLE),
            ("warn", [IDOK], IDOK, 2, TITLE),
            ("error", [IDOK], IDOK, 2, "Error"),  # titled like the fatal box
        ]
        for kind, ids, press, code, title in cases:
            with self.subTest(kind=kind, press=press):
                program, box = self.show("prompt", kind, title=title)
                self.assertEqual([i for i, _, _ in row(box)], ids)
                icons = [c for c in box.controls if c.get("icon")]
                self.assertEqual(len(icons), 1, f"no icon in {box}")
                box.click(id=press)
                self.assertEqual(program.wait(), code)

    def test_row_widens_for_long_texts_and_stays_inside(self):
        _, plain = self.show("box", f"{MB_YESNOCANCEL:x}", "plain")
        narrow = row(plain)
        plain.click(id=IDCANCEL)
        _, box = self.show("box", f"{MB_YESNOCANCEL:x}")
        wide = row(box)
        def width(r):
            return r[2] - r[0]

        # Yes and No need more than the system gave them, and the box widens for the row
        # rather than cut the texts; no button is made narrower.
        for (_, _, before), (id, _, after) in zip(narrow, wide):
            with self.subTest(button=id):
                self.assertGreaterEqual(width(after), width(before) + (10 if id != IDCANCEL else 0))
        self.assertGreater(width(box.data["rect"]), width(plain.data["rect"]))
        self.assertEqual({r[1] for _, _, r in wide}, {narrow[0][2][1]})  # one line
        gaps = [b[2][0] - a[2][2] for a, b in zip(wide, wide[1:])]
        self.assertEqual(gaps, [b[2][0] - a[2][2] for a, b in zip(narrow, narrow[1:])])
        # One base unit in from either edge (the frame is the same on both sides).
        left, _, right, _ = box.data["rect"]
        self.assertEqual(wide[0][2][0] - left, right - wide[-1][2][2])
        box.click(id=IDYES)


class MustUninstallDialog(vdwine.WineTestCase):
    REMOVE = "Jetzt vollst\u00e4ndig deinstallieren"

    def test_row_fits_its_texts_and_each_way_out_answers(self):
        cases = [
            # how the user leaves it, the result
            (lambda d: d.click(id=1001), 1001),
            (lambda d: d.click(id=1003), 1003),
            (lambda d: d.close(), 1003),  # closing counts as Cancel
        ]
        for leave, result in cases:
            with self.subTest(result=result):
                program = self.start(UISHOW, "mustuninstall")
                dialog = program.wait_window(TITLE, cls="#32770")
                self.assertIn("Die installierte Version muss zuerst entfernt werden.",
                              dialog.texts())
                shown = row(dialog)
                self.assertEqual([(i, t) for i, t, _ in shown], [(1001, self.REMOVE), (1003, CANCEL)])
                # The long text widened its button past the template's 78 units, and the
                # row stays inside the dialog, Uninstall first and the default.
                remove, cancel = shown[0][2], shown[1][2]
                self.assertGreater(remove[2] - remove[0], cancel[2] - cancel[0])
                left, _, right, _ = dialog.data["rect"]
                self.assertTrue(left < remove[0] < remove[2] < cancel[0] < cancel[2] < right)
                if result == 1001:
                    vdwine.screenshot(vdwine.build_dir() / "must-uninstall-translated.png", dialog)
                leave(dialog)
                self.assertEqual(program.wait(), result)


class ProgressDialog(vdwine.WineTestCase):
    def test_dialog_shows_its_texts_file_and_percentage(self):
        program = self.start(UISHOW, "progress")
        dialog = program.wait_window("Uninstall", cls="#32770")
        texts = {c["id"]: c["text"] for c in dialog.controls}
        self.assertEqual(texts[LINE1], "Veldrane Demo 1.0")
        self.assertEqual(texts[LINE2], "Uninstall")
        self.assertEqual(texts[PROMPT], "Please wait while the program is removed.")
        self.assertEqual(texts[DETAIL], "C:\\Program Files\\Veldrane Demo\\bin\\demo-engine.dll")
        bar = dialog.control(id=BAR)
        self.assertEqual(bar["class"].lower(), "msctls_progress32")
        self.assertEqual((bar["pos"], bar["range"]), (42, [0, 100]))
        cancel = dialog.control(id=CANCEL_BUTTON)
        self.assertEqual((cancel["text"], cancel["enabled"]), (CANCEL, False))
        # Everything below the header lies inside the dialog (the header's controls are
        # those of the wider pages, cut off at its edge).
        left, top, right, bottom = dialog.data["rect"]
        for c in dialog.controls:
            if c["visible"] and c["id"] not in (1032, LINE1, LINE2):
                with self.subTest(control=c["id"]):
                    self.assertTrue(left <= c["rect"][0] and c["rect"][2] <= right
                                    and top <= c["rect"][1] and c["rect"][3] <= bottom, c)

        # The question over it is owned by it; No asks again, Yes closes both.
        box = program.wait_window(TITLE)
        self.assertEqual([t for _, t, _ in row(box)], [YES, NO])
        box.click(id=IDNO)
        box = program.wait_window(TITLE)
        box.click(id=IDYES)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    unittest.main()
