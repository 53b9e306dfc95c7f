"""Signed installers under Wine: an installer signed after it was built (its data in the image or
beyond it) still passes its own checks and installs; a byte changed after signing fails the
signature and the installer's own checks. The certificate is made here, self-signed."""

import random
import shutil
import struct
import subprocess
import unittest

import vdwine
from install_helpers import UNINSTALL, build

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


def run(*args, check=True):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=check)


def make_certificate(folder):
    """A self-signed code-signing certificate: cert.pem, key.pem and cert.p12 (password
    "p12-secret")."""
    run(OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
        "-subj", "/CN=Veldrane Test Signer/O=Veldrane Tests", "-addext",
        "extendedKeyUsage=codeSigning", "-keyout", folder / "key.pem", "-out", folder / "cert.pem")
    run(OPENSSL, "pkcs12", "-export", "-in", folder / "cert.pem", "-inkey", folder / "key.pem",
        "-out", folder / "cert.p12", "-passout", "pass:p12-secret")


def verify(folder, exe):
    return run(OSSLSIGNCODE, "verify", "-CAfile", folder / "cert.pem", "-in", exe, check=False)


def install(test, setup, name) -> int:
    test.addCleanup(vdwine.reg, "delete", rf"{UNINSTALL}\{name}", "/f", check=False)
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
        for name, _ in cls.products.values():
            shutil.rmtree(vdwine.drive_c() / name, ignore_errors=True)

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

    def test_a_byte_changed_after_signing_is_found(self):
        _, setup = self.products["beyond-image"]
        signed = self.osslsign(setup, setup.with_name("damaged.exe"))
        data = bytearray(signed.read_bytes())
        h = struct.unpack_from("<I", data, 60)[0]
        certificate = struct.unpack_from("<I", data, h + 152)[0]
        data[certificate - 1000] ^= 0x40  # in the data area, beyond the image
        signed.write_bytes(bytes(data))
        self.assertNotEqual(verify(self.work, signed).returncode, 0)
        program = self.start(signed, "/a")
        box = program.wait_window("Error")
        self.assertTrue(box.message.endswith("Error code: 55"), box.message)
        box.click(text="OK")
        self.assertEqual(program.wait(), 1)


if __name__ == "__main__":
    unittest.main()
