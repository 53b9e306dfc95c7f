"""The crash reporter as a user meets it: crashme (tests/support/crashme_win.cpp) carries the
engine's reporter and faults on purpose; its "Illegal Operation" dialog is read and pressed, the
report copied, and "Inform Us" sends the form to a server of the test's own."""

import http.server
import shutil
import socket
import threading
import time
import unittest

import install_helpers
import vdwine

CRASHME = vdwine.tool("crashme")
TITLE = "Illegal Operation"
INFORM, EXIT, REPORT, COPY, EMAIL, COMMENTS, APOLOGY = 2700, 2701, 2703, 2704, 2705, 2707, 2702
EXIT_INFORMED, EXIT_CLOSED = 3, 4
MARKER = b"VdCrashChannel1\0"

# The report's lines that every report has, in this order.
REPORT_LINES = ["Exception: ", "", "Product: Veldrane Setup ", "Exception code: ", "Address: ",
                "Thread ID: ", "OS: ", "IE: ", "Language: ", "Locale: 0x", "", "CPU Registers:"]


def channel_record(maker=b"", sender=b"", header=b"", form=b""):
    return MARKER + maker.ljust(64, b"\0") + sender.ljust(128, b"\0") + header.ljust(64, b"\0") + \
        form.ljust(256, b"\0")


def report_sections(text):
    """(head lines, module lines, stack lines) of a report."""
    head, _, rest = text.partition("\r\n\r\nModules:\r\n")
    modules, _, stack = rest.partition("\r\nCall Stack:\r\n")
    return head.split("\r\n"), modules.splitlines(), stack.splitlines()


class Server:
    """A loopback HTTP server that keeps what it was sent; SILENT: accepts, never answers."""

    def __init__(self, silent=False):
        self.requests = []
        if silent:
            self.sock = socket.socket()
            self.sock.bind(("127.0.0.1", 0))
            self.sock.listen(5)
            self.port = self.sock.getsockname()[1]
            self.httpd = None
            return
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers["Content-Length"]))
                outer.requests.append((self.path, dict(self.headers), body))
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"OK")

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
        else:
            self.sock.close()


class CrashReport(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = vdwine.drive_c() / vdwine.unique_name("VdCrash")
        cls.work.mkdir()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def crashme(self, name="crashme.exe", record=None):
        """A copy of crashme under drive C:, its crash channel record replaced by RECORD."""
        exe = self.work / name
        data = bytearray(CRASHME.read_bytes())
        if record is not None:
            at = data.find(MARKER)
            self.assertGreater(at, 0, "crashme carries no crash channel record")
            self.assertEqual(data.find(MARKER, at + 1), -1)
            data[at:at + len(record)] = record
        exe.write_bytes(bytes(data))
        return exe

    def crash(self, fault, exe=None):
        """Starts a fault; the dialog and the report the handler handed on."""
        report = self.work / f"report-{fault}.txt"
        program = self.start(exe or self.crashme(), fault, vdwine.win_path(report))
        # The report walks the stack and lists the modules first, which takes long on a
        # loaded machine.
        dialog = program.wait_window(TITLE, timeout=240)
        return program, dialog, report

    def test_faults_give_a_full_report_in_order(self):
        cases = [
            # fault, exception line, the module the address lies in, extra lines
            ("write0", "Exception: Illegal memory access.", "crashme.exe",
             ["Read/write: write", "Memory address: 00000000"]),
            ("nullcall", "Exception: Illegal memory access.", None,
             ["Address: 00000000", "Memory address: 00000000"]),
            ("overflow", "Exception: Stack overflow.", "crashme.exe", []),
            ("divzero", "Exception: Integer divide by zero.", "crashme.exe", []),
        ]
        for fault, first, module, extra in cases:
            with self.subTest(fault=fault):
                program, dialog, handed = self.crash(fault)
                text = dialog.control(id=REPORT)["text"]
                head, modules, stack = report_sections(text)
                self.assertEqual(head[0], first)
                at = 0
                for start in REPORT_LINES:
                    found = next((i for i in range(at, len(head)) if head[i].startswith(start)), None)
                    self.assertIsNotNone(found, f"{start!r} missing or out of order in {head}")
                    at = found + 1
                for line in extra:
                    self.assertIn(line, head)
                named = [line for line in head if line.startswith("Module: ")]
                self.assertEqual(named, [f"Module: {module}"] if module else [])
                bases = [int(m.split()[0], 16) for m in modules]
                self.assertGreater(len(bases), 3)
                self.assertEqual(bases, sorted(bases))
                self.assertTrue(any(m.lower().endswith("\\crashme.exe") for m in modules))
                self.assertTrue(stack, "no call stack")
                # A call through an empty pointer starts from where the call was made.
                self.assertRegex(stack[0], r"^[0-9A-F]{8} [0-9A-F]{8} CRASHME\.EXE")
                self.assertEqual(handed.read_bytes().decode("cp1252"), text)
                self.assertFalse(dialog.control(id=INFORM)["enabled"])
                self.assertIn("the maker of this program", dialog.control(id=APOLOGY)["text"])
                dialog.click(id=EXIT)
                self.assertEqual(program.wait(30), EXIT_CLOSED)

    def test_codes_passed_on_without_a_report(self):
        for kind in ["cxx", "breakpoint"]:
            with self.subTest(kind=kind):
                program = self.start(self.crashme(), "passon", kind)
                self.assertEqual(program.wait(30), 20)

    def test_fault_on_a_block_worker_reaches_its_waiter(self):
        program = self.start(self.crashme(), "worker")
        self.assertEqual(program.wait(30), 5)

    def test_copy_report_puts_it_on_the_clipboard(self):
        program, dialog, _ = self.crash("write0")
        dialog.click(id=COPY)
        copied = self.work / "clipboard.txt"
        self.assertEqual(self.start(CRASHME, "clipboard", vdwine.win_path(copied)).wait(30), 0)
        self.assertEqual(copied.read_bytes().decode("cp1252"), dialog.control(id=REPORT)["text"])
        self.assertTrue(program.running(), "Copy Report closed the dialog")
        dialog.click(id=EXIT)
        self.assertEqual(program.wait(30), EXIT_CLOSED)

    def test_inform_us_sends_the_form(self):
        server = Server()
        self.addCleanup(server.close)
        form = f"http://127.0.0.1:{server.port}/formmail.php".encode()
        exe = self.crashme("crashsend.exe", channel_record(
            b"Example Vendor", b"crash@vendor.example", b" X-Veldrane-Report: 1 ", form))
        program, dialog, _ = self.crash("write0", exe)
        self.assertTrue(dialog.control(id=INFORM)["enabled"])
        self.assertIn("report this problem to Example Vendor by clicking",
                      dialog.control(id=APOLOGY)["text"])
        report = dialog.control(id=REPORT)["text"]
        vdwine.screenshot(self.work / "dialog.png", dialog)
        dialog.set_text("user@example.org", id=EMAIL)
        dialog.set_text("Clicked Next twice.", id=COMMENTS)
        dialog.click(id=INFORM)
        self.assertEqual(program.wait(30), EXIT_INFORMED)
        self.assertEqual(len(server.requests), 1)
        path, headers, body = server.requests[0]
        self.assertEqual(path, "/formmail.php")
        self.assertEqual(headers["Content-Type"], "multipart/form-data; boundary=AaB03x")
        fields = [
            ("from", "crash@vendor.example"),
            ("body", report + "\r\nEmail: user@example.org\r\n\r\nComments:\r\nClicked Next twice."),
            ("subject", "Exception - Installer 33.0.1: crashsend.exe"),
            ("headers", "X-Veldrane-Report: 1\r\nX-Exception-Email: user@example.org\r\n"
                        "Reply-To: user@example.org\r\n"),
        ]
        want = "".join(f'--AaB03x\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n{value}\r\n'
                       for name, value in fields) + "--AaB03x--\r\n"
        self.assertEqual(body.decode("cp1252"), want)

    def test_a_server_that_never_answers_lets_the_process_end(self):
        server = Server(silent=True)
        self.addCleanup(server.close)
        form = f"http://127.0.0.1:{server.port}/formmail.php".encode()
        exe = self.crashme("crashdead.exe", channel_record(b"V", b"crash@vendor.example", b"", form))
        program, dialog, _ = self.crash("divzero", exe)
        pressed = time.monotonic()
        dialog.click(id=INFORM)
        self.assertEqual(program.wait(30), EXIT_INFORMED)
        self.assertLess(time.monotonic() - pressed, 15)

    def test_builder_writes_the_channel_into_the_installer(self):
        # The engine itself carries the dialog and one record with the defaults.
        engine = vdwine.engine_exe().read_bytes()
        self.assertGreater(engine.find("EXCEPTIONDLG".encode("utf-16-le")), 0)
        self.assertEqual(engine.count(MARKER), 1)
        at = engine.find(MARKER)
        self.assertEqual(engine[at:at + 528], channel_record(
            b"the maker of this program", b"", b"X-Veldrane-Report: 1", b""))
        setup = install_helpers.build(self.work / "project", (
            '[product]\nname = "Crash Channel"\n'
            '[crash_report]\nmaker = "Example Vendor"\nsender = "crash@vendor.example"\n'
            'form_address = "https://vendor.example/formmail.php"\n'), {})
        data = setup.read_bytes()
        at = data.find(MARKER)
        self.assertGreater(at, 0)
        self.assertEqual(data[at:at + 528], channel_record(
            b"Example Vendor", b"crash@vendor.example", b"X-Veldrane-Report: 1",
            b"https://vendor.example/formmail.php"))


if __name__ == "__main__":
    unittest.main()
