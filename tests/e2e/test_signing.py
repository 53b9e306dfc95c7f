"""Signed installers: `veldrane sign` and a project's [signing] table sign with osslsigncode (the
key's password from the environment only); the signed installer (its data in the image or beyond
it) passes its own checks and installs under Wine, and the small uninstaller it writes carries a
valid signature of its own; a byte changed after signing fails the signature and the installer's
own checks; inspect shows the signature. The certificate is made here, self-signed."""

import http.server
import json
import os
import random
import shutil
import struct
import subprocess
import threading
import unittest

import vdwine
from install_helpers import UNINSTALL, VELDRANE, build
from test_install_registration import icon_file

OSSLSIGNCODE = shutil.which("osslsigncode")
OPENSSL = shutil.which("openssl")

PROJECT = """[product]
name = "{name}"
version = "1.0"

[install]
folder = 'C:\\{name}\\App'

[package]
data_placement = "{placement}"

[[files]]
source = "files"
"""


def run(*args, check=True, env=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=check,
                          env=env)


def make_certificate(folder):
    """A self-signed code-signing certificate: cert.pem, key.pem and cert.p12 (password
    "p12-secret")."""
    run(OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
        "-subj", "/CN=Veldrane Test Signer/O=Veldrane Tests", "-addext",
        "extendedKeyUsage=codeSigning", "-keyout", folder / "key.pem", "-out", folder / "cert.pem")
    run(OPENSSL, "pkcs12", "-export", "-in", folder / "cert.pem", "-inkey", folder / "key.pem",
        "-out", folder / "cert.p12", "-passout", "pass:p12-secret")


# The [signing] table with every key; test_project_roundtrip counts the keys set here.
SIGNING_TABLE = """[signing]
certificate = "{certificate}"
key = "{key}"
password_env = "VD_TEST_KEY_PASSWORD"
timestamp = "{timestamp}"
"""

TSA_CONFIG = """[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {folder}/tsa.serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"""


class TimeStamps(http.server.BaseHTTPRequestHandler):
    """An RFC 3161 time-stamp server: openssl ts answers each query."""
    folder = None

    def do_POST(self):
        query = self.folder / "query.tsq"
        query.write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
        reply = self.folder / "reply.tsr"
        run(OPENSSL, "ts", "-reply", "-config", self.folder / "tsa.cnf", "-queryfile", query,
            "-out", reply)
        body = reply.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_time_stamps(test, folder) -> str:
    """Serves time stamps signed by a certificate of their own (tsa.pem) until cleanup."""
    run(OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj",
        "/CN=Veldrane Test Time Stamps", "-addext", "extendedKeyUsage=critical,timeStamping",
        "-keyout", folder / "tsa.key", "-out", folder / "tsa.pem")
    (folder / "tsa.serial").write_text("01\n")
    (folder / "tsa.cnf").write_text(TSA_CONFIG.format(folder=folder))
    TimeStamps.folder = folder
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return f"http://127.0.0.1:{server.server_port}/"


def inspect(setup, env=None) -> dict:
    return json.loads(run(VELDRANE, "inspect", "--json", setup, env=env).stdout)


def verify(folder, exe, *more):
    return run(OSSLSIGNCODE, "verify", "-CAfile", folder / "cert.pem", *more, "-in", exe,
               check=False)


def install(test, setup, name) -> int:
    test.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{name}", "/f", check=False)
    test.addCleanup(shutil.rmtree, vdwine.drive_c() / name, ignore_errors=True)
    with vdwine.start(setup, "/a") as program:
        test.assertTrue(program.ended(timeout=180), f"still running: {program.windows()}")
        return program.wait()


@unittest.skipUnless(OSSLSIGNCODE and OPENSSL, "needs osslsigncode and openssl")
class SignedInstallers(vdwine.WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = vdwine.drive_c() / vdwine.unique_name("VdSign")
        cls.work.mkdir()
        make_certificate(cls.work)
        cls.products = {}
        for placement in ("in-image", "beyond-image"):
            name = vdwine.unique_name("VdSigned")
            # Incompressible, so that the data reaches past the package section.
            files = {"files/app.bin": random.Random(7).randbytes(20000),
                     "files/readme.txt": "signed\r\n"}
            setup = build(cls.work / placement, PROJECT.format(name=name, placement=placement),
                          files)
            cls.products[placement] = (name, setup)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def osslsign(self, setup, out):
        run(OSSLSIGNCODE, "sign", "-certs", self.work / "cert.pem", "-key", self.work / "key.pem",
            "-h", "sha256", "-in", setup, "-out", out)
        return out

    def test_signed_by_osslsigncode_installs(self):
        for placement, (name, setup) in self.products.items():
            with self.subTest(placement=placement):
                signed = self.osslsign(setup, setup.with_name("osslsigned.exe"))
                self.assertEqual(verify(self.work, signed).returncode, 0)
                self.assertEqual(install(self, signed, name), 1)
                folder = vdwine.drive_c() / name / "App"
                self.assertEqual((folder / "readme.txt").read_bytes(), b"signed\r\n")
                self.assertTrue((folder / "uninstall" / "uninstall.exe").exists())

    def sign(self, setup, out, *more, password="p12-secret"):
        """veldrane sign with the .p12, its password in VD_TEST_P12_PASSWORD unless None."""
        env = dict(os.environ)
        env.pop("VD_TEST_P12_PASSWORD", None)
        if password is not None:
            env["VD_TEST_P12_PASSWORD"] = password
        return run(VELDRANE, "sign", setup, "--certificate", self.work / "cert.p12",
                   "--password-env", "VD_TEST_P12_PASSWORD", "-o", out, *more, check=False,
                   env=env)

    def test_veldrane_sign_installs_and_inspect_shows_the_signature(self):
        for placement, (name, setup) in self.products.items():
            with self.subTest(placement=placement):
                signed = setup.with_name("signed.exe")
                result = self.sign(setup, signed)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(verify(self.work, signed).returncode, 0)
                signature = inspect(signed)["signature"]
                self.assertEqual(signature["subject"], "/CN=Veldrane Test Signer/O=Veldrane Tests")
                self.assertEqual(signature["digest"], "SHA256")
                self.assertNotIn("timestamp", signature)
                # Trusted only through -CAfile, as a self-signed certificate is.
                self.assertEqual(signature["verification"], "failed: self-signed certificate")
                self.assertTrue(signature["uninstallerSigned"])
                self.assertEqual(install(self, signed, name), 1)
                folder = vdwine.drive_c() / name / "App"
                self.assertEqual((folder / "readme.txt").read_bytes(), b"signed\r\n")
                uninstaller = folder / "uninstall" / "uninstall.exe"
                result = verify(self.work, uninstaller)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertLess(uninstaller.stat().st_size, signed.stat().st_size)
                # With its signature appended it is still a program Windows runs.
                with vdwine.start(uninstaller, cmdline=f'/a /u:"{name}"') as program:
                    self.assertTrue(program.ended(timeout=180), program.windows())
                    self.assertEqual(program.wait(), 0)
        without_tool = dict(os.environ, PATH="/nonexistent")
        signature = inspect(signed, env=without_tool)["signature"]
        self.assertEqual(signature["verification"], "not checked")
        self.assertEqual(inspect(setup)["signature"], {"signed": False})

    def test_uninstallers_without_a_signature_of_their_own(self):
        cases = [
            # A copy of the signed installer is signed anyway.
            ("whole installer", "small_uninstaller = false\n", True, ""),
            # The icon written into it at installation would break a signature.
            ("uninstaller icon", 'icon = "product.ico"\n', False,
             "veldrane: note: the uninstaller stays unsigned"),
        ]
        for what, keys, uninstaller_verifies, note in cases:
            with self.subTest(what):
                name = vdwine.unique_name("VdSignedU")
                project = PROJECT.format(name=name, placement="automatic")
                setup = build(self.work / name, project + "[uninstall]\n" + keys,
                              {"files/readme.txt": "signed\r\n",
                               "product.ico": icon_file(b"\x00\x80\xff\xff")})
                result = self.sign(setup, setup)
                self.assertEqual(result.returncode, 0, result.stderr)
                if note:
                    self.assertIn(note, result.stderr)
                else:
                    self.assertEqual(result.stderr, "")
                self.assertFalse(inspect(setup)["signature"]["uninstallerSigned"])
                self.assertEqual(install(self, setup, name), 1)
                uninstaller = vdwine.drive_c() / name / "App" / "uninstall" / "uninstall.exe"
                self.assertEqual(verify(self.work, uninstaller).returncode == 0,
                                 uninstaller_verifies)

    def test_failures_leave_the_input_as_it_was(self):
        _, setup = self.products["in-image"]
        before = setup.read_bytes()
        cases = [
            ("wrong password", [], "wrong", "osslsigncode: Failed to parse PKCS#12 file"),
            ("password variable unset", [], None,
             "the environment variable VD_TEST_P12_PASSWORD (the key's password) is not set"),
            ("time-stamp server away", ["-ts", "http://127.0.0.1:9/"], "p12-secret",
             "osslsigncode: HTTP failure"),
        ]
        for what, more, password, message in cases:
            with self.subTest(what):
                result = self.sign(setup, setup, *more, password=password)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(setup.read_bytes(), before)
                self.assertEqual(sorted(p.name for p in setup.parent.glob("setup.exe*")),
                                 ["setup.exe"])

    def test_build_signs_with_the_signing_table(self):
        folder = self.work / "table"
        folder.mkdir()
        # A PEM key of its own, with a password.
        run(OPENSSL, "pkey", "-in", self.work / "key.pem", "-aes256", "-passout",
            "pass:pem-secret", "-out", folder / "locked.pem")
        timestamp = start_time_stamps(self, folder)
        name = vdwine.unique_name("VdSignedBuild")
        keys = SIGNING_TABLE.format(certificate=self.work / "cert.pem",
                                    key=folder / "locked.pem", timestamp=timestamp)
        env = dict(os.environ, VD_TEST_KEY_PASSWORD="pem-secret")
        setup = build(folder, PROJECT.format(name=name, placement="automatic") + keys,
                      {"files/readme.txt": "signed\r\n"}, env=env)
        self.assertEqual(sorted(p.name for p in folder.glob("setup.exe*")), ["setup.exe"])
        trust_time_stamps = ("-TSA-CAfile", folder / "tsa.pem")
        result = verify(self.work, setup, *trust_time_stamps)
        self.assertEqual(result.returncode, 0, result.stdout)
        signature = inspect(setup)["signature"]
        self.assertRegex(signature.get("timestamp", ""), r"GMT$")
        self.assertTrue(signature["uninstallerSigned"])
        self.assertEqual(install(self, setup, name), 1)
        uninstaller = vdwine.drive_c() / name / "App" / "uninstall" / "uninstall.exe"
        self.assertEqual(verify(self.work, uninstaller, *trust_time_stamps).returncode, 0)

        with_password = folder / "password.toml"
        with_password.write_text(PROJECT.format(name=name, placement="automatic") + keys
                                 + 'password = "pem-secret"\n')
        result = run(VELDRANE, "build", with_password, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("password does not belong in the project file", result.stderr)

    def test_a_byte_changed_after_signing_is_found(self):
        _, setup = self.products["beyond-image"]
        signed = setup.with_name("signed-to-damage.exe")
        self.assertEqual(self.sign(setup, signed).returncode, 0)
        data = signed.read_bytes()
        h = struct.unpack_from("<I", data, 60)[0]
        certificate = struct.unpack_from("<I", data, h + 152)[0]
        # The uninstaller's signature record ends where the certificate table begins.
        record = certificate - struct.unpack_from("<I", data, certificate - 12)[0]
        cases = [("data area", record - 1000, 55), ("uninstaller's signature", record + 100, 64)]
        for what, offset, error in cases:
            with self.subTest(what):
                damaged = setup.with_name(f"damaged-{error}.exe")
                changed = bytearray(data)
                changed[offset] ^= 0x40
                damaged.write_bytes(bytes(changed))
                self.assertNotEqual(verify(self.work, damaged).returncode, 0)
                program = self.start(damaged, "/a")
                box = program.wait_window("Error")
                self.assertTrue(box.message.endswith(f"Error code: {error}"), box.message)
                box.click(text="OK")
                self.assertEqual(program.wait(), 1)


if __name__ == "__main__":
    unittest.main()
