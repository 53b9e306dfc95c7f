"""The harness itself: exact command lines, message boxes, controls, paths and the registry.

Every other end-to-end test stands on these, so they run against a known program
(tests/support/probe_win.cpp) rather than the engine.
"""

import unittest

import vdwine
from vdwine import HarnessError

PROBE = vdwine.tool("probe")


class CommandLineAndBoxes(vdwine.WineTestCase):
    def probe_line(self, rest: str) -> str:
        path = f'"{vdwine.win_path(PROBE)}"'
        return f"{path} {rest}" if rest else path

    def test_command_line_reaches_the_program_unchanged(self):
        # Each line would be rewritten by Wine's own argument quoting.
        lines = [
            "",
            '/d:"C:\\Program Files\\X" /a',
            "two  blanks\tand a tab",
            'back\\"slash \\\\" and "unclosed',
            '/n:"Größe ñ €" /b1:"echo `x`~~dir"',
        ]
        for rest in lines:
            with self.subTest(rest=rest):
                program = self.start(PROBE, cmdline=rest)
                box = program.wait_window("Probe")
                self.assertEqual(box.message, self.probe_line(rest))
                box.click(text="OK")
                self.assertEqual(program.wait(), 11)

    def test_arguments_are_quoted_for_the_c_runtime(self):
        program = self.start(PROBE, "plain", "a b", 'q"x', "tail\\", "")
        box = program.wait_window("Probe")
        self.assertEqual(box.message, self.probe_line('plain "a b" "q\\"x" tail\\ ""'))
        box.close()
        program.wait()

    def test_buttons_and_exit_codes(self):
        # (how the box is answered, exit code): 10 + the id of the button that ended it.
        answers = [
            (lambda box: box.click(id=1), 11),
            (lambda box: box.click(text="Cancel"), 12),
            (lambda box: box.close(), 12),
        ]
        for answer, code in answers:
            with self.subTest(code=code):
                program = self.start(PROBE, "--icon")
                box = program.wait_window("Probe")
                self.assertEqual(box.buttons(), ["OK", "Cancel"])
                self.assertTrue(any(c.get("icon") for c in box.controls))
                answer(box)
                self.assertEqual(program.wait(), code)

    def test_box_without_icon_says_so(self):
        program = self.start(PROBE)
        box = program.wait_window("Probe")
        self.assertFalse(any(c.get("icon") for c in box.controls))
        box.close()

    def test_windows_are_listed_per_process(self):
        first, second = self.start(PROBE, "first"), self.start(PROBE, "second")
        first.wait_window("Probe")
        second.wait_window("Probe")
        self.assertEqual([w.message.split()[-1] for w in first.windows()], ["first"])
        self.assertEqual([w.message.split()[-1] for w in second.windows()], ["second"])

    def test_program_still_running_is_ended_with_what_it_showed(self):
        program = self.start(PROBE, "stuck")
        program.wait_window("Probe")
        with self.assertRaisesRegex(HarnessError, "Probe"):
            program.wait(timeout=1)
        self.assertFalse(program.running())

    def test_missing_window_is_reported(self):
        with self.assertRaisesRegex(HarnessError, "no window"):
            vdwine.wait_window(vdwine.unique_name("NoSuchTitle"), timeout=0.2)


class Controls(vdwine.WineTestCase):
    def setUp(self):
        self.program = self.start(PROBE, "--dialog")
        self.dialog = self.program.wait_window("Probe Dialog")

    def test_reads_every_kind_of_control(self):
        d = self.dialog
        self.assertEqual(d.control(id=101)["text"], "start")
        self.assertEqual(d.control(id=102)["items"], ["alpha", "beta", "gamma"])
        self.assertEqual(d.control(id=102)["selected"], [])
        self.assertEqual(d.control(id=103)["items"], ["red", "green", "blue"])
        self.assertEqual(d.control(id=103)["selected"], [0])
        self.assertEqual(d.control(text="Remember")["checked"], 0)
        self.assertFalse(d.control(text="Disabled")["enabled"])
        self.assertFalse(d.control(text="Hidden")["visible"])
        view = d.control(cls="SysListView32")
        self.assertEqual((view["items"], view["checked_items"]), (["first", "second"], [1]))
        bar = d.control(cls="msctls_progress32")
        self.assertEqual((bar["pos"], bar["range"]), (50, [0, 200]))

    def test_changes_reach_the_program_with_their_notifications(self):
        d = self.dialog
        d.set_text("héllo wörld", id=101)
        d.select(id=102, item="gamma")
        d.select(id=103, index=2)
        d.check(1, text="Remember")
        d.check(1, text="Two")
        d.click(text="Finish")
        result = self.program.wait_window("Result")
        # seen = EN_CHANGE, LBN_SELCHANGE, CBN_SELCHANGE and check-box clicks the program received.
        self.assertEqual(result.message, "edit=héllo wörld|list=2|combo=2|check=1|radio=2|seen=1,1,1,2")
        result.click(text="OK")
        self.assertEqual(self.program.wait(), 7)

    def test_refuses_what_a_person_could_not_do(self):
        d = self.dialog
        refused = [
            (lambda: d.click(text="Disabled"), "disabled"),
            (lambda: d.click(text="Hidden"), "hidden"),
            (lambda: d.click(id=102), "not a button"),
            (lambda: d.select(id=103, item="purple"), "no item"),
            (lambda: d.select(id=102, index=3), "out of range"),
            (lambda: d.click(id=4242), "no control"),
        ]
        for action, why in refused:
            with self.subTest(why=why):
                with self.assertRaisesRegex(HarnessError, why):
                    action()
        d.check(1, text="One")
        with self.assertRaisesRegex(HarnessError, "radio"):
            d.check(0, text="One")

    def test_closing_the_window(self):
        self.dialog.close()
        self.assertEqual(self.program.wait(), 8)


class PathsAndRegistry(unittest.TestCase):
    def test_paths_convert_both_ways(self):
        system = vdwine.unix_path("c:\\WINDOWS\\system32")  # case as a user might type it
        self.assertEqual(system, vdwine.drive_c() / "windows" / "system32")
        self.assertEqual(vdwine.win_path(system), "C:\\windows\\system32")
        self.assertEqual(vdwine.win_path("/tmp"), "Z:\\tmp")
        self.assertEqual(vdwine.unix_path("C:\\no\\such"), vdwine.drive_c() / "no" / "such")

    def test_registry_values_read_back_with_their_types(self):
        key = f"HKCU\\Software\\{vdwine.unique_name('VdHarness')}"
        self.addCleanup(vdwine.reg, "delete", key, "/f", check=False)
        rows = [
            ("Text", "REG_SZ", 'say "hi" C:\\x\\', 'say "hi" C:\\x\\'),
            ("Count", "REG_DWORD", "4294967295", 0xFFFFFFFF),
            ("Big", "REG_QWORD", "0x100000000", 1 << 32),
            ("Lines", "REG_MULTI_SZ", "one\\0two", ["one", "two"]),
            ("Path", "REG_EXPAND_SZ", "%TEMP%\\y", "%TEMP%\\y"),
            ("Blob", "REG_BINARY", "00ff10", b"\x00\xff\x10"),
        ]
        for name, kind, given, _ in rows:
            vdwine.reg("add", key, "/v", name, "/t", kind, "/d", given, "/f")
        vdwine.reg("add", key + "\\Sub", "/ve", "/d", "default", "/f")
        values = vdwine.reg_values(key)
        for name, kind, _, expected in rows:
            with self.subTest(name=name):
                self.assertEqual(values[name], vdwine.RegValue(kind, expected))
        self.assertEqual(vdwine.reg_values(key + "\\sub"), {"": vdwine.RegValue("REG_SZ", "default")})
        self.assertEqual(vdwine.reg_values(key + "\\Missing"), {})

    def test_reg_file_continuation_lines(self):
        text = ('Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n'
                '"Long"=hex(7):61,00,00,00,\\\r\n  62,00,00,00,00,00\r\n"Quote\\"d"="v"\r\n')
        self.assertEqual(vdwine.parse_reg_file(text), {"HKEY_CURRENT_USER\\K": {
            "Long": vdwine.RegValue("REG_MULTI_SZ", ["a", "b"]),
            'Quote"d': vdwine.RegValue("REG_SZ", "v")}})


if __name__ == "__main__":
    unittest.main()
