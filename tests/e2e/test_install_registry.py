"""After `setup.exe /a`, built with the real builder: the product's key, the registry entries of
every value kind (one in every user's hive), a file association over an extension that already
had a type, what Install.LOG says of them and the records Uninstall.DAT keeps for the uninstaller."""

import shutil
import unittest

import vdwine
from install_helpers import UNINSTALL, build


class RegistryAndAssociations(vdwine.WineTestCase):

    @classmethod
    def setUpClass(cls):
        cls.name = vdwine.unique_name("VdKeys")
        cls.work = vdwine.drive_c() / cls.name
        cls.target = f"C:\\{cls.name}\\Product"
        cls.ext = f".vd{cls.name[-6:].lower()}"
        cls.doc = f"{cls.name}.Document"
        cls.ext2 = f"{cls.ext}2"
        cls.old2 = f"{cls.name}.Old2"
        cls.lm = rf"HKLM\Software\{cls.name}"
        cls.cu = rf"HKCU\Software\{cls.name}"
        cls.command = rf'"{cls.target}\app.exe" "%1"'
        toml = f"""
[product]
name = "{cls.name}"
version = "2.5"
registry_key = '{cls.name}\\Own'

[[files]]
source = "files"

[[registry]]
key = 'HKCU\\Software\\{cls.name}\\Empty'

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "Path"
data = '%InstallDir%\\bin'

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = ""
type = "expand-string"
data = '%SystemRoot%\\x'

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "a,b"
type = "binary"
data = "0A 0B ff"

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "Count"
type = "dword"
data = 42

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "Big"
type = "qword"
data = "18446744073709551615"

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "List"
type = 7

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "NotNow"
data = "x"
install = false

[[registry]]
key = 'HKLM\\Software\\{cls.name}'
name = "Stays"
data = "kept"
uninstall = false

[[registry]]
key = 'HKAU\\Software\\{cls.name}\\Every'
name = "User"
data = "%ProductName%"

[[associations]]
extension = "{cls.ext}"
file_type = "{cls.doc}"
description = "Demo document"
verb_label = "&Open with Demo"
command = '"%InstallDir%\\app.exe" "%1"'
icon = "app.ico"

[[associations]]
extension = "{cls.ext2}"
file_type = "!{cls.doc}"
description = "not written over the existing type"
verb = "edit"
command = '"%InstallDir%\\app.exe" /e "%1"'
"""
        cls.setup = build(cls.work / "project", toml, {"files/app.exe": "MZ", "files/app.ico": "i"})
        # The extension already has a type: it is saved in the backup value.
        vdwine.reg("add", rf"HKCR\{cls.ext}", "/ve", "/d", "OldType.File", "/f")
        vdwine.reg("add", rf"HKCR\{cls.ext2}", "/ve", "/d", cls.old2, "/f")
        with vdwine.start(cls.setup, cmdline=f'/a /d:"{cls.target}"') as program:
            if not program.ended(timeout=180):
                raise vdwine.HarnessError(f"still running; windows: {program.windows()}")
            cls.exit_code = program.wait()
        cls.data = vdwine.unix_path(cls.target) / "uninstall"

    @classmethod
    def tearDownClass(cls):
        for key in (rf"{UNINSTALL}\{cls.name}", cls.lm, cls.cu, rf"HKCR\{cls.ext}",
                    rf"HKCR\{cls.doc}",
                    rf"HKCR\{cls.ext2}", rf"HKCR\{cls.old2}"):
            vdwine.reg("delete", key, "/f", check=False)
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_values_of_every_kind(self):
        values = vdwine.reg_values(self.lm)
        self.assertEqual(values["Path"], ("REG_SZ", rf"{self.target}\bin"))
        self.assertEqual(values[""], ("REG_EXPAND_SZ", r"%SystemRoot%\x"))
        self.assertEqual(values["a,b"], ("REG_BINARY", b"\x0a\x0b\xff"))
        self.assertEqual(values["Count"], ("REG_DWORD", 42))
        self.assertEqual(values["Big"], ("REG_QWORD", 18446744073709551615))
        self.assertEqual(values["List"], ("REG_MULTI_SZ", []))
        self.assertEqual(values["Stays"], ("REG_SZ", "kept"))
        self.assertNotIn("NotNow", values)  # not written at installation
        self.assertEqual(len(values), 7, sorted(values))

    def test_keys_and_every_users_hive(self):
        self.assertIn(rf"HKEY_CURRENT_USER\Software\{self.name}\Empty".lower(),
                      [k.lower() for k in vdwine.reg_export(self.cu)])
        self.assertEqual(vdwine.reg_values(rf"{self.cu}\Every")["User"], ("REG_SZ", self.name))
        # The product's own key, under HKLM and in every user's hive.
        self.assertEqual(vdwine.reg("query", rf"{self.lm}\Own", check=False).returncode, 0)
        self.assertEqual(vdwine.reg("query", rf"{self.cu}\Own", check=False).returncode, 0)

    def test_association_saves_the_old_type(self):
        ext = vdwine.reg_values(rf"HKCR\{self.ext}")
        self.assertEqual(ext[""].data, self.doc)
        self.assertEqual(ext[f"{self.name} Backup"].data, "OldType.File")
        self.assertIn(self.doc, vdwine.reg_values(rf"HKCR\{self.ext}\OpenWithProgids"))
        kind = rf"HKCR\{self.doc}"
        self.assertEqual(vdwine.reg_values(kind)[""].data, "Demo document")
        self.assertEqual(vdwine.reg_values(rf"{kind}\DefaultIcon")[""].data,
                         rf"{self.target}\app.ico")
        self.assertEqual(vdwine.reg_values(rf"{kind}\shell")[""].data, "open")
        self.assertEqual(vdwine.reg_values(rf"{kind}\shell\open")[""].data, "&Open with Demo")
        self.assertEqual(vdwine.reg_values(rf"{kind}\shell\open\command")[""].data, self.command)

    def test_association_keeps_an_existing_type(self):
        ext = vdwine.reg_values(rf"HKCR\{self.ext2}")
        self.assertEqual(ext, {"": ("REG_SZ", self.old2)})  # neither replaced nor saved
        kind = rf"HKCR\{self.old2}"
        self.assertNotIn("", vdwine.reg_values(kind))  # no description over it
        self.assertEqual(vdwine.reg_values(rf"{kind}\shell")[""].data, "edit")
        self.assertEqual(vdwine.reg_values(rf"{kind}\shell\edit\command")[""].data,
                         rf'"{self.target}\app.exe" /e "%1"')

    def test_log_and_records(self):
        self.assertEqual(self.exit_code, 1)
        log = (self.data / "Install.LOG").read_bytes().decode("utf-8-sig")
        self.assertIn(f"Associated {self.ext} with {self.command}\r\n", log)
        self.assertNotIn("registry", log.partition("*** FAILURE SUMMARY ***")[2].lower())
        text = (self.data / "Uninstall.DAT").read_bytes().decode("cp1252")
        sections = {}
        for block in text.split("\r\n\r\n["):
            header, _, body = block.partition("]\r\n")
            sections[header] = body.splitlines()
        self.assertEqual(sections["Associations"], [f"{self.ext}~!~{self.doc}~!~open~!~app.ico",
                                                    f"{self.ext2}~!~{self.old2}~!~edit~!~"])
        self.assertNotIn(f"Associated {self.ext2}", log)  # the type was there already
        registry2 = sections["Registry2"]
        self.assertEqual(len(registry2), 10, registry2)
        self.assertIn(rf"\HKCU\Software\{self.name}\Empty", registry2)
        self.assertIn(rf"\HKLM\Software\{self.name},Count,4,42,1,1", registry2)
        self.assertIn(rf'\HKLM\Software\{self.name},"a,b",3,0A 0B ff,1,1', registry2)
        self.assertIn(rf"\HKLM\Software\{self.name},NotNow,1,x,0,1", registry2)
        self.assertIn(rf"\HKAU\Software\{self.name}\Every,User,1,%ProductName%,1,1", registry2)


if __name__ == "__main__":
    unittest.main()
