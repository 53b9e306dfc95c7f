"""A project that sets every documented key to a value other than its default, built and read
back with inspect: each value arrives where it belongs. The list of keys comes from
docs/project-file.md, so a key documented there but set or checked nowhere here fails.
The paths of most values come from the project keys inspect gives each setting, so its map
is checked too. Also: inspect's JSON has exactly the members docs/inspect-json.md lists, the
same project builds to the same bytes, and enciphering changes nothing inspect shows but the
cipher."""

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import tomllib
import unittest
from pathlib import Path

import vdwine
from test_signing import SIGNING_TABLE

VELDRANE = vdwine.dist_dir() / "veldrane"
ENGINE = vdwine.engine_exe()
DOC = vdwine.ROOT / "docs" / "project-file.md"
JSON_DOC = vdwine.ROOT / "docs" / "inspect-json.md"

PASSWORD = "s3cret Pässword ✓"
FIXED_MTIME = 1650000000  # 2022-04-15 05:20:00 UTC
ENGINE_MARK = b"RTP mode"  # replaces "DOS mode" in the custom engine's stub

# ---- the projects ---------------------------------------------------------------------------

# Every key differs from its default and from every other value of its kind, so a value
# that lands in the wrong field shows. Paths hold characters outside code page 1252, so
# they take the "|" UTF-8 form.
MAIN = (Path(__file__).parent / "roundtrip_project.toml").read_text(encoding="utf-8")

# The same project with a cipher key and salt derived from it, and the password written out.
DERIVED = MAIN.replace("random_keys = true", "random_keys = false").replace(
    'password_env = "VD_ROUNDTRIP_PASSWORD"', f'password = "{PASSWORD}"')
CLEAR = DERIVED.replace("encrypt = true", "encrypt = false")

# Values that exclude ones of MAIN: a layout for every page, no master, no uninstaller, a
# batch given as plain text, compressed data inside the image.
SECOND = r"""
[product]
name = "Second"

[master]
required = false

[uninstall]
enabled = false

[wizard]
layout = "picture"

[batch]
pre_install = "echo plain"

[package]
compression_level = 0
data_placement = "in-image"

[[files]]
source = "files/big.txt"
"""
SECOND_LEVEL_9 = SECOND.replace("compression_level = 0\n", "")

LANGUAGE_ES = """
code = "es"
language = "Español"

[messages]
49 = "Cancelar"
"""
LANGUAGE_DE_CH = """
code = "de"
language = "Deutsch (Schweiz)"

[messages]
49 = "Abbrechen (CH)"
"""


def icon(size):
    # One 16x16 image of size - 22 bytes: a bitmap header, then what the builder carries as it is.
    image = struct.pack("<IiiHH", 40, 16, 32, 1, 32) + bytes(size - 22 - 16)
    return struct.pack("<HHHBBBBHHII", 0, 1, 1, 16, 16, 0, 0, 1, 32, len(image), 22) + image


def bitmap(width, height, fill):
    # A 24-bit bitmap of one colour.
    stride = (width * 3 + 3) // 4 * 4
    bits = (bytes(fill) * width + bytes(stride - width * 3)) * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54) + info + bits


def colour(text):
    rgb = int(text[1:], 16)
    return (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16


FIXTURES = {
    "art/product.ico": icon(70),
    "art/folder.ico": icon(80),
    "art/uninstall.ico": icon(90),
    "art/back.bmp": b"BM" + bytes(70),
    "art/side.bmp": bitmap(212, 424, (200, 100, 0)),
    "art/header.bmp": bitmap(600, 64, (250, 250, 250)),
    **{f"art/{name}.bmp": bitmap(64, 64, (n, n, n)) for n, name in
       enumerate(("ok", "cancel", "browse", "retry"), 1)},
    "docs/license.rtf": b"{\\rtf1\\ansi Roundtrip licence \\'e9 \xe9}",
    "docs/readme.txt": "\ufeffRead me — UTF-16 ✓".encode("utf-16-le"),
    "scripts/after.cmd": "\ufeffecho after file\r\n".encode(),
    "lang/es.toml": LANGUAGE_ES.encode(),
    "lang/de-ch.toml": LANGUAGE_DE_CH.encode(),
    "files/app.exe": b"MZ app",
    "files/bin/tool.dll": b"tool",
    "files/bin/sub/deep.dll": b"deep dll",
    "files/bin/debug.pdb": b"left out",
    "files/docs/a.md": b"# a",
    "files/docs/b.md": b"# bb",
    "files/docs/c.txt": b"not markdown",
    "files/fonts/sample.ttf": b"not really a font",
    "files/cpl/applet.cpl": b"applet",
    "files/setup/full.msi": b"msi full",
    "files/setup/quiet.msi": b"msi quiet",
    "files/start/runner.exe": b"runner",
    "files/sys/sysfile.dll": b"sys",
    "files/sys/server.dll": b"server",
    "files/sys/types.tlb": b"types",
    "files/sys/device.inf": b"[Version]\r\n" + b";" * 8192,  # enough to lie after the image
    "files/big.txt": b"compressible line of text\r\n" * 4000,
}

# ---- where each value arrives ---------------------------------------------------------------


def flag_bits(report):
    """Every named bit of both flag words, with the key inspect gives it."""
    return report["settings"]["ProductFlags"]["value"]["bits"] + \
        report["header"]["ProductFlags2"]["bits"]


class Flag:
    """A flag bit by its inspect name, in either flag word."""

    def __init__(self, name, on):
        self.name, self.on = name, on

    def check(self, case, report, key, where):
        bit = next((b for b in flag_bits(report) if b["name"] == self.name), None)
        case.assertIsNotNone(bit, f"{where}: no flag {self.name}")
        case.assertEqual(bit["set"], self.on, f"{where}: flag {self.name}")


class Boolean:
    """The boolean of a key as inspect reads it back from the one flag bit its map gives."""

    def __init__(self, value):
        self.value = value

    def check(self, case, report, key, where):
        bits = [b for b in flag_bits(report) if b["key"] == key]
        case.assertEqual(len(bits), 1, f"{where}: the bits inspect names for the key")
        case.assertEqual(bits[0]["value"], self.value, f"{where}: bit {bits[0]['name']}")


def flags(*rows):
    """(key, value) pairs, checked through inspect's map of keys to bits, and (key, flag
    name, on) triples for keys that set several bits, as table rows."""
    return [(row[0], "", Boolean(row[1]) if len(row) == 2 else Flag(row[1], row[2]))
            for row in rows]


class Pbkdf2:
    """A stored password hash that a given password matches."""

    def __init__(self, password):
        self.password = password

    def check(self, case, stored, where):
        kind, iterations, salt, digest = stored.split("$")
        case.assertEqual(kind, "pbkdf2-sha256", where)
        case.assertGreaterEqual(int(iterations), 100000, where)
        mine = hashlib.pbkdf2_hmac("sha256", self.password.encode(), bytes.fromhex(salt),
                                   int(iterations))
        case.assertEqual(mine.hex(), digest, f"{where}: the hash is not of the password")


class Blob:
    """Binary data as inspect shows it: the size and SHA-256 of these bytes."""

    def __init__(self, data):
        self.data = data

    def check(self, case, shown, where):
        case.assertEqual(shown, {"size": len(self.data),
                                 "sha256": hashlib.sha256(self.data).hexdigest()}, where)


S = "settings/"
SETTING = "the setting inspect names for the key"  # the path comes from inspect's map
STYLES = "settings/DialogStyles/"
F_APP = "files/name=roundtrip.exe/"
F_FONT = "files/name=sample.ttf/"
SC1 = "settings/Shortcuts/0/"
AS1 = "settings/FileAssociations/0/"
CP = "settings/AutoCloseList/"
DL = "settings/DeletionList/"
UV = "settings/UninstallValues/"
VERSION = "resources/version/strings/"

# (documented key, path in inspect's JSON, expected value or checker), for MAIN. SETTING
# takes the path from the key inspect gives each setting; explicit paths are left for the
# values of files, languages and list entries, and for keys that fill several settings.
MAIN_ROWS = [
    ("product.name", SETTING, "Roundtrip Pro"),
    ("product.version", SETTING, "4.2.1"),
    ("product.publisher", SETTING, "Chain Works Ltd"),
    ("product.description", SETTING, "The round trip, described"),
    ("product.bitness", SETTING, 1),
    ("product.registry_key", SETTING, "Chain\\Roundtrip"),
    ("product.icon", SETTING, Blob(FIXTURES["art/product.ico"])),
    ("product.excluded_systems", SETTING, 4 | 65536 | 1),
    ("product.copyright", VERSION + "LegalCopyright", "© Chain Works Ltd"),
    ("product.setup_description", VERSION + "FileDescription", "Roundtrip Pro Installer"),
    ("install.folder", SETTING, "%ProgramsDir%\\Chain\\Roundtrip"),
    ("install.folder_registry_value", SETTING, "\\HKCU\\Software\\Chain\\Łódź\\Dir"),
    ("install.mode", SETTING, 2),
    ("install.password_env", SETTING, Pbkdf2(PASSWORD)),
    ("install.extra_space", SETTING, "123456789"),
    ("install.pause", SETTING, 1234),
    ("install.all_users", SETTING, 0),
    ("install.shared_folder", SETTING, "Chain Shared Ł"),
    ("install.shared_folder_base", SETTING, 1),
    ("existing.must_uninstall_below", SETTING, "3.0"),
    ("existing.no_downgrade_below", SETTING, "2.5"),
    ("existing.old_versions_below", SETTING, "1.5"),
    ("master.name", SETTING, "Chain Host"),
    ("master.title", SETTING, "Chain Host Suite"),
    ("master.min_version", SETTING, "7.1"),
    ("wizard.title", SETTING, "<product> round trip"),
    ("wizard.greeting_link", SETTING, "https://example.com/welcome"),
    ("wizard.picture_frame", SETTING, 2),
    *[(f"wizard.{name}", f"resources/wizardPictures/name={name}/replaced", True)
      for name in ("side_picture", "header_picture", "icon_ok", "icon_cancel", "icon_browse",
                   "icon_retry")],
    ("wizard.progress_horizontal", SETTING, 2 | 16),
    ("wizard.progress_vertical", SETTING, 2 | 16),
    ("wizard.greeting_layout", SETTING, 0),
    ("wizard.language_layout", SETTING, 2),
    ("wizard.license_layout", SETTING, 0),
    ("wizard.readme_layout", SETTING, 2),
    ("wizard.folder_layout", SETTING, 0),
    ("wizard.start_menu_layout", SETTING, 2),
    ("wizard.progress_layout", SETTING, 0),
    ("wizard.summary_layout", SETTING, 2),
    ("background.taskbar_text", SETTING, "Roundtrip taskbar"),
    ("background.title", SETTING, "Roundtrip Title"),
    ("background.title_size", SETTING, 2.5),
    ("background.title_color", SETTING, colour("#102030")),
    ("background.title_shadow", SETTING, 7),
    ("background.title_position", SETTING, 5),
    ("background.title_font", SETTING, "Verdana, Courier New"),
    ("background.top_color", SETTING, colour("#112233")),
    ("background.bottom_color", SETTING, colour("#445566")),
    ("background.image", SETTING, Blob(FIXTURES["art/back.bmp"])),
    ("background.image_size", SETTING, 40),
    ("background.image_mode", SETTING, 3),
    ("background.image_transparent_index", SETTING, 5),
    ("background.copyright", SETTING, "© Chain Works"),
    ("background.copyright_position", SETTING, 3),
    ("background.copyright_color", SETTING, colour("#ABCDEF")),
    ("background.copyright_size", SETTING, 0.5),
    ("background.copyright_font", SETTING, "Georgia"),
    ("start_menu.folder", SETTING, "Chain\\Roundtrip Menu"),
    ("desktop.folder", SETTING, "Chain Desk"),
    ("desktop.folder_icon", SETTING, Blob(FIXTURES["art/folder.ico"])),
    ("taskbar.pin", SETTING, '"%InstallDir%\\app.exe" --pinned'),
    ("taskbar.name", SETTING, "Pinned Roundtrip"),
    ("uninstall.program", SETTING, "remove-Łroundtrip.exe"),
    ("uninstall.folder", SETTING, "support\\unińst"),
    ("uninstall.key", SETTING, "Roundtrip Key"),
    ("uninstall.icon", SETTING, Blob(FIXTURES["art/uninstall.ico"])),
    ("uninstall.support_url", SETTING, "https://example.com/support"),
    ("uninstall.time", SETTING, "2021/03/04 05:06:07"),
    ("finish.open_program", SETTING, "bin\\ąpp.exe"),
    ("finish.run_program", SETTING, '"%InstallDir%\\ąpp.exe" /first'),
    ("finish.open_document", SETTING, "docs\\Łódź guide.pdf"),
    ("notify.install", SETTING, "https://example.com/n/install?v=%version%"),
    ("notify.upgrade", SETTING, "https://example.com/n/upgrade"),
    ("notify.downgrade", SETTING, "https://example.com/n/downgrade"),
    ("notify.reinstall", SETTING, "https://example.com/n/reinstall"),
    ("notify.uninstall", SETTING, "https://example.com/n/uninstall"),
    ("portable.shared_subfolder", SETTING, "portable\\sharęd"),
    ("portable.root_shortcut", SETTING, '"%InstallDir%\\app.exe" /portable'),
    ("portable.root_shortcut_name", SETTING, "Run Roundtrip"),
    ("batch.pre_install", SETTING, "echo pre"),
    ("batch.upgrade", SETTING, "echo upgrade"),
    ("batch.reinstall", SETTING, "echo reinstall"),
    ("batch.post_install", SETTING, "echo after file\r\n"),
    ("batch.file", S + "PostInstallBatch", "echo after file\r\n"),
    ("batch.script", S + "ExitBatch", "echo exit"),
    ("batch.exit", SETTING, "echo exit"),
    ("batch.uninstall_before", SETTING, "echo before"),
    ("batch.uninstall_after", SETTING, "echo after"),
    ("package.data_placement", SETTING, 1),
    ("languages.use", "languages/*/name", ["Français", "English", "Español", "Deutsch (Schweiz)"]),
    ("languages.files", "languages/2/messages/49", "Cancelar"),
    ("languages.files", "languages/3/messages/49", "Abbrechen (CH)"),
    ("messages.CODE.N", "languages/1/messages/1", "Welcome to the round trip!"),
    ("messages.CODE.N", "languages/0/messages/10", "Restes : %s"),
    # [[files]]: one row per option, on the record that shows it.
    ("files.source", "files/*/name", [
        "roundtrip.exe", "sub\\deep.dll", "tool.dll", "a.md", "b.md", "sample.ttf", "applet.cpl",
        "full.msi", "quiet.msi", "runner.exe", "sysfile.dll", "server.dll", "types.tlb",
        "device.inf"]),
    ("files.exclude", "files/name=debug.pdb", None),
    ("files.kind", "files/*/kind", [
        "Program", "Versioned", "Versioned", "Shared", "Shared", "Font", "ControlPanelApplet",
        "MsiPackage", "MsiPackage", "AutoStart", "System", "SystemComServer",
        "SystemTypeLibrary", "DriverInf"]),
    ("files.destination", F_APP + "destination", ""),  # a plain name renames
    ("files.destination", "files/name=tool.dll/destination", "lib\\"),
    ("files.destination", "files/name=sub\\deep.dll/destination", "lib\\sub\\"),
    ("files.destination", "files/name=a.md/destination", "%CommonDir%\\Chain\\"),
    ("files.destination", "files/name=runner.exe/destination", "%AppDataDir%\\Chain\\runner.exe"),
    ("files.overwrite", F_APP + "flags/names", [
        "desktop_shortcut", "start_menu_shortcut", "skip_always", "never_remove"]),
    ("files.overwrite", "files/name=tool.dll/flags/names", ["only_if_exists"]),
    ("files.overwrite", "files/name=b.md/flags/names", ["never_overwrite"]),
    ("files.overwrite", F_FONT + "flags/names", ["unless_existing_newer"]),
    ("files.keep_on_uninstall", F_APP + "flags/value", 0x27),
    ("files.to_uninstall_folder", "files/name=applet.cpl/flags/names", ["in_uninstall_dir"]),
    ("files.attributes", F_APP + "attributes", 0x1127),
    ("files.attributes", "files/name=tool.dll/attributes", 0),
    ("files.attributes", "files/name=a.md/attributes", 0xFFFFFFFF),
    ("files.stamp", F_APP + "stamp", "2020/01/02 03:04:05"),
    ("files.stamp", "files/name=tool.dll/stamp", "no date no time"),
    ("files.stamp", F_FONT + "stamp", "2019/07/08 no time"),
    ("files.stamp", "files/name=runner.exe/stamp", "2022/04/15 05:20:00"),
    ("files.version", "files/name=sub\\deep.dll/info", "5.6.7.8"),
    ("files.version", "files/name=types.tlb/info", "3.0"),
    ("files.font_name", F_FONT + "info", "Roundtrip Sans (TrueType)"),
    ("files.applet_name", "files/name=applet.cpl/info", "Roundtrip Applet"),
    ("files.desktop_shortcut", F_APP + "flags/names", [
        "desktop_shortcut", "start_menu_shortcut", "skip_always", "never_remove"]),
    ("files.start_menu_shortcut", F_APP + "flags/value", 0x27),
    ("files.shortcut", F_APP + "info", "Roundtrip App"),
    ("files.shortcut_icon", F_APP + "iconPath", "icons\\app.ico"),
    ("files.shortcut_arguments", F_APP + "arguments", "--hello"),
    ("files.shortcut_working_folder", F_APP + "workingFolder", "%InstallDir%\\work"),
    ("files.msi_ui_level", "files/name=full.msi/msiLevel", 5),
    ("files.msi_ui_level", "files/name=quiet.msi/msiLevel", 77),
    ("files.remove_msi_on_uninstall", "files/name=full.msi/flags/value", 0),
    ("files.remove_msi_on_uninstall", "files/name=quiet.msi/flags/names", ["remove_msi_package"]),
    # the lists
    ("shortcuts.target", SC1 + "target", "bin\\Łukasz.exe"),
    ("shortcuts.name", SC1 + "caption", "Tools\\Roundtrip Tool"),
    ("shortcuts.icon", SC1 + "icon", "icons\\tooł.ico"),
    ("shortcuts.arguments", SC1 + "arguments", "--tooł"),
    ("shortcuts.working_folder", SC1 + "workingFolder", "%Temp%\\ł"),
    ("shortcuts.start_menu", SC1 + "startMenu", 0),
    ("shortcuts.desktop", SC1 + "desktop", 1),
    ("shortcuts.startup", SC1 + "startup", 1),
    ("shortcuts.folder", SC1 + "folder", "%DocumentDir%\\Chaiń"),
    ("shortcuts.show", "settings/Shortcuts/*/showMode", [2, 1]),
    ("shortcuts.keep", SC1 + "keep", 1),
    ("registry.key", SETTING, None),  # the whole text: see REGISTRY_LINES
    ("registry.name", SETTING, None),
    ("registry.type", SETTING, None),
    ("registry.data", SETTING, None),
    ("registry.install", SETTING, None),
    ("registry.uninstall", SETTING, None),
    ("associations.extension", "settings/FileAssociations/*/extension", [".rtp", "rtq"]),
    ("associations.command", AS1 + "command", '"%InstallDir%\\ąpp.exe" "%1"'),
    ("associations.file_type", AS1 + "fileType", "!Chain.RoundtripDoc"),
    ("associations.description", AS1 + "description", "Roundtrip document"),
    ("associations.verb", "settings/FileAssociations/*/verb", ["edit", "open"]),
    ("associations.verb_label", AS1 + "verbLabel", "&Edit with Roundtrip"),
    ("associations.icon", AS1 + "icon", "icons\\dóc ł.ico"),
    ("associations.language", AS1 + "language", "Español"),
    ("associations.mode", "settings/FileAssociations/*/mode", [2, 0]),
    ("deletions.path", DL + "*/pattern", ["logś\\*.old", "cache\\*.tmp", "old\\notes.txt"]),
    ("deletions.condition", DL + "*/condition", [2, 6, 1]),
    ("deletions.value", DL + "*/conditionValue", ["2023-04-05 06:07:08", "4096", "2023-01-02"]),
    ("deletions.when", DL + "*/flags", [4 | 8 | 2, 8 | 1, 4]),
    ("deletions.at_restart", DL + "*/flags", [4 | 8 | 2, 8 | 1, 4]),
    ("close_programs.window_class", CP + "*/windowClass", ["*RoundtripWnd", "", "HelperClass"]),
    ("close_programs.window_title", CP + "*/windowTitle", ["Roundtrip Main", "Helper", ""]),
    ("close_programs.name", CP + "0/displayName", "Roundtrip Café"),
    ("close_programs.action", CP + "*/action", [3, 1, 0]),
    ("close_programs.install", CP + "*/when", [2, 1, 3]),
    ("close_programs.uninstall", CP + "*/when", [2, 1, 3]),
    ("firewall.port", SETTING, None),  # the whole text: see FIREWALL_RULES
    ("firewall.program", SETTING, None),
    ("firewall.name", SETTING, None),
    ("firewall.tcp", SETTING, None),
    ("firewall.udp", SETTING, None),
    ("firewall.keep", SETTING, None),
    ("uninstall_values.name", UV + "*/name", ["HelpLink", "\\HKLM\\Software\\Chaiń\\Size", "Comments"]),
    ("uninstall_values.type", UV + "*/kind", [1, 4, 2]),
    ("uninstall_values.value", UV + "*/value", [
        "https://example.com/help", "4096", "%ProductName% comments"]),
    ("licenses.file", S + "LicenseTexts/0", "{\\rtf1\\ansi Roundtrip licence \\'e9 é}"),
    ("licenses.text", S + "LicenseTexts/1", "Licence — naïve ✓"),
    ("readmes.file", S + "ReadmeTexts/0", "Read me — UTF-16 ✓"),
    ("readmes.text", S + "ReadmeTexts/1", "Read me first"),
] + flags(
    ("install.remove_folder_value", False),
    ("install.single_instance", False),
    ("install.exit_codes", "detailed_exit_codes", True),
    ("install.errors_in_automatic_mode", True),
    ("install.refuse_network_folder", True),
    ("install.ascii_folder_only", True),
    ("install.grant_folder_rights", True),
    ("install.grant_shared_folder_rights", True),
    ("install.add_to_path", True),
    ("install.restore_point", True),
    ("install.replace_in_use_at_restart", False),
    ("install.verify_files", True),
    ("install.clear_attributes_on_retry", False),
    ("existing.ask", False),
    ("existing.compare_versions", False),
    ("existing.must_uninstall", True),
    ("existing.warn_old_versions", True),
    ("master.required", True),
    ("wizard.greeting", False),
    ("wizard.ask_folder", False),
    ("wizard.confirm_folder", True),
    ("wizard.show_progress", False),
    ("wizard.allow_cancel", False),
    ("wizard.show_file_names", False),
    ("wizard.program_icon", False),
    ("wizard.button_icons", False),
    ("wizard.keep_license_files", True),
    ("wizard.keep_readme_files", True),
    ("background.enabled", False),
    ("background.full_screen", True),
    ("background.keep_title_on_language_change", True),
    ("background.image", True),
    ("start_menu.ask", True),
    ("desktop.folder_is_product", True),
    ("uninstall.enabled", True),
    ("uninstall.small_uninstaller", False),
    ("uninstall.start_menu_shortcut", False),
    ("uninstall.desktop_shortcut", True),
    ("uninstall.folder_shortcut", True),
    ("uninstall.automatic", True),
    ("uninstall.remove_install_folder", True),
    ("uninstall.ask_before_removing_fonts", True),
    ("uninstall.ask_before_removing_shared_files", True),
    ("uninstall.keep_log", True),
    ("uninstall.restart", True),
    ("uninstall.show_completion", False),
    ("finish.show_summary", False),
    ("finish.open_program_checked", False),
    ("finish.run_program_checked", True),
    ("finish.open_document_checked", True),
    ("finish.offer_log", True),
    ("finish.ask_restart_in_automatic_mode", True),
    ("finish.restart_marker", True),
    ("log.always", False),
    ("log.list_files", False),
    ("log.start_menu_shortcut", True),
    ("portable.refuse", True),
    ("portable.no_uninstall", True),
    ("portable.no_shortcuts", True),
    ("portable.no_registry", True),
    ("portable.no_associations", True),
    ("portable.no_firewall", True),
    ("package.compress", False),
    ("package.encrypt", True),
    ("package.check_stub", False),
    ("batch.quiet", "quiet_pre_install_batch", False),
    ("batch.quiet", "quiet_post_install_batch", False),
    ("batch.quiet", "quiet_exit_batch", False),
    ("batch.quiet", "quiet_upgrade_batch", False),
    ("batch.quiet", "quiet_reinstall_batch", False),
    ("batch.quiet", "quiet_uninstall_batch1", False),
    ("batch.quiet", "quiet_uninstall_batch2", False),
    ("batch.log", "named_pre_install_batch", False),
    ("batch.log", "named_post_install_batch", False),
    ("batch.log", "named_upgrade_batch", False),
    ("batch.log", "named_reinstall_batch", False),
    ("batch.same_version_only", "reinstall_batch_same_version_only", True),
)

REGISTRY_LINES = "".join(line + "\r\n" for line in [
    "\\HKAU\\Software\\Chain\\Empty",
    '\\HKLM\\Software\\Chain,"Größe, ł",2,%InstallDir%\\bin,0,0',
    "\\HKCU\\Software\\Chain,Count,4,42,1,1",
    "\\HKCU\\Software\\Chain,Blob,3,0A 0B,1,1",
    "\\HKCU\\Software\\Chain,Big,11,18446744073709551615,1,1",
    "\\HKCR\\.rtp,,7,multi,1,1",
])
FIREWALL_RULES = "8080;Roundtrip server;2;1\r\nbin\\Łódź server.exe;Roundtrip program;0;0\r\n"
WHOLE_TEXTS = {S + "RegistryLines": REGISTRY_LINES, S + "FirewallRules": FIREWALL_RULES}

SECOND_ROWS = [
    ("wizard.layout", "settings/DialogStyles/" + page, 1)
    for page in ("greeting", "language", "license", "readme", "installDir", "startMenu",
                 "progress", "summary")
] + [
    ("package.data_placement", SETTING, 0),
    ("batch.pre_install", SETTING, "echo plain"),
] + flags(
    ("master.required", False),
    ("uninstall.enabled", False),
    ("batch.pre_install", "quiet_pre_install_batch", True),
    ("batch.pre_install", "named_pre_install_batch", True),
)

# Keys whose effect is not a value of the report; the test method named checks each.
CHECKED_BY_METHOD = {
    "install.password": "test_a_written_password_is_stored_as_its_hash",
    "package.output": "test_the_package_table_chooses_output_and_engine",
    "package.engine": "test_the_package_table_chooses_output_and_engine",
    "package.random_keys": "test_random_keys_differ_and_derived_keys_repeat",
    "package.compression_level": "test_compression_level_changes_the_data",
    "crash_report.maker": "test_the_crash_report_table_fills_the_engine_record",
    "crash_report.sender": "test_the_crash_report_table_fills_the_engine_record",
    "crash_report.header": "test_the_crash_report_table_fills_the_engine_record",
    "crash_report.form_address": "test_the_crash_report_table_fills_the_engine_record",
    # Signing needs keys and osslsigncode: test_signing builds SIGNING_TABLE.
    "signing.certificate": "test_signing.test_build_signs_with_the_signing_table",
    "signing.key": "test_signing.test_build_signs_with_the_signing_table",
    "signing.password_env": "test_signing.test_build_signs_with_the_signing_table",
    "signing.timestamp": "test_signing.test_build_signs_with_the_signing_table",
}

# ---- reading the documentation and the projects ---------------------------------------------


def documented_keys(text):
    """"section.key" for every row of the key tables (and the batch script table)."""
    keys, sections, header = set(), [], None
    for line in text.splitlines():
        if line.startswith("## "):
            sections = re.findall(r"\[\[?([a-z_]+)\]?\]", line)
            header = None
        elif line.startswith("|"):
            first = line.strip("|").split("|")[0].strip()
            if header is None:
                header = first
            elif header in ("Key", "Script") and not set(first) <= set("-: "):
                for name in re.findall(r"`([^`]+)`", first):
                    keys.update([name] if "." in name else [f"{s}.{name}" for s in sections])
        else:
            header = None
    return keys


def documented_members(text):
    """{member: type} from the member table of docs/inspect-json.md."""
    members, header = {}, None
    for line in text.splitlines():
        if not line.startswith("|"):
            header = None
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if header is None:
            header = cells
        elif header[:2] == ["Member", "Type"] and not set(cells[0]) <= set("-: "):
            members[cells[0].strip("`")] = cells[1]
    return members


def json_type(value):
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, str):
        return "string"
    return {list: "array", dict: "object"}.get(type(value), "null")


def json_members(node, found, path=""):
    """Adds the member paths below NODE to FOUND, each with the set of types it has: "[]"
    for any array item, a setting's {"key", "value"} as "setting: TYPE" of its value (and
    "bad setting" when its key is not an array of strings)."""
    items = node.items() if isinstance(node, dict) else [("[]", item) for item in node]
    for name, value in items:
        member = path + name if name == "[]" else f"{path}.{name}" if path else name
        setting = isinstance(value, dict) and set(value) == {"key", "value"}
        if setting:
            good = isinstance(value["key"], list) and all(isinstance(k, str) for k in value["key"])
            value = value["value"]
            kind = f"setting: {json_type(value)}" if good else "bad setting"
        else:
            kind = json_type(value)
        found.setdefault(member, set()).add(kind)
        if isinstance(value, (dict, list)):
            json_members(value, found, member)
    return found


def keys_set_in(text):
    """The same names for what a project file sets."""
    found = set()
    for section, body in tomllib.loads(text).items():
        items = body if isinstance(body, list) else [body]
        for item in items:
            for key, value in item.items():
                if section == "messages":
                    found.add("messages.CODE.N")
                    continue
                found.add(f"{section}.{key}")
                if section == "batch" and isinstance(value, dict):
                    found.update(f"batch.{k}" for k in value)
    return found


def unwrap(node):
    """A setting's value without its {"key", "value"} wrapper."""
    if isinstance(node, dict) and set(node) == {"key", "value"}:
        return node["value"]
    return node


def setting_path(report, key):
    """The path of the one setting (or dialog style) whose keys hold KEY, else of the one
    list that KEY's [[section]] fills."""
    found = {"key": [], "section": []}
    settings = report["settings"]
    styles = {f"DialogStyles/{k}": v for k, v in unwrap(settings["DialogStyles"]).items()}
    for name, node in list(settings.items()) + list(styles.items()):
        if key in node["key"]:
            found["key"].append(S + name)
        if key.split(".")[0] in node["key"]:
            found["section"].append(S + name)
    paths = found["key"] or found["section"]
    return paths[0] if len(paths) == 1 else f"{len(paths)} settings: {paths}"


def keys_at(node, path):
    """The keys of the innermost setting on the way to PATH (the first item for "*"), or
    None when the path meets none."""
    keys = None
    for part in [p for p in path.split("/") if p]:
        if isinstance(node, dict) and set(node) == {"key", "value"}:
            keys, node = node["key"], node["value"]
        if part == "*" or part.isdigit():
            index = 0 if part == "*" else int(part)
            node = node[index] if isinstance(node, list) and index < len(node) else None
        elif "=" in part:
            field, value = part.split("=", 1)
            node = next((item for item in node if item.get(field) == value), None)
        else:
            node = node.get(part) if isinstance(node, dict) else None
        if node is None:
            break
    if isinstance(node, dict) and set(node) == {"key", "value"}:
        keys = node["key"]
    return keys


def key_names(keys, key):
    """Whether inspect's KEYS for a setting name KEY: itself, its [[section]], or for a
    batch option (file, script, quiet, log) any batch script."""
    section = key.split(".")[0]
    return key in keys or section in keys or \
        (section == "batch" and any(k.startswith("batch.") for k in keys))


def resolve(node, path):
    """The value at "a/b/0/name=x/c" (settings without their key wrapper); "*" maps the rest
    of the path over a list; a missing item gives None."""
    parts = [p for p in path.split("/") if p]
    for i, part in enumerate(parts):
        node = unwrap(node)
        if part == "*":
            return [resolve(item, "/".join(parts[i + 1:])) for item in node]
        if "=" in part:
            field, value = part.split("=", 1)
            node = next((item for item in node if item.get(field) == value), None)
        elif part.isdigit():
            node = node[int(part)] if int(part) < len(node) else None
        else:
            node = node.get(part) if isinstance(node, dict) else None
        if node is None:
            return None
    return unwrap(node)


# ---- the tests ------------------------------------------------------------------------------


def run(*args, cwd=None, env=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, cwd=cwd,
                          env=env, timeout=300)


@unittest.skipUnless(VELDRANE.is_file(), f"no builder at {VELDRANE}")
class ProjectRoundtrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="vd-roundtrip-"))
        for name, data in FIXTURES.items():
            path = cls.folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            os.utime(path, (FIXED_MTIME, FIXED_MTIME))
        engine = bytearray(ENGINE.read_bytes())
        at = engine.find(b"DOS mode", 0, 0x100)
        assert at > 0, "the engine has no DOS stub text to mark"
        engine[at:at + len(ENGINE_MARK)] = ENGINE_MARK
        (cls.folder / "engine").mkdir()
        (cls.folder / "engine" / "custom-engine.exe").write_bytes(engine)
        cls.env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        cls.env["VD_ROUNDTRIP_PASSWORD"] = PASSWORD
        cls.projects = {"main": MAIN, "derived": DERIVED, "clear": CLEAR, "second": SECOND,
                        "second9": SECOND_LEVEL_9}
        for name, text in cls.projects.items():
            (cls.folder / f"{name}.toml").write_text(text, encoding="utf-8")
        cls.setups = {"main": cls.build("main", output=None)}
        for name in cls.projects:
            if name != "main":
                cls.setups[name] = cls.build(name)
        cls.reports = {name: cls.inspect(setup) for name, setup in cls.setups.items()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def build(cls, name, output="", env=None):
        """Builds NAME.toml into NAME.exe (OUTPUT, when given; None: where the project says)."""
        args = [VELDRANE, "build", f"{name}.toml"]
        setup = cls.folder / (output or f"{name}.exe")
        if output is not None:
            args += ["-o", setup]
        result = run(*args, cwd=cls.folder, env=env or cls.env)
        if result.returncode != 0:
            raise AssertionError(f"building {name} failed:\n{result.stderr}")
        return None if output is None else setup

    @classmethod
    def inspect(cls, setup):
        setup = setup or cls.folder / "out" / "roundtrip-setup.exe"
        result = run(VELDRANE, "inspect", setup, "--json")
        if result.returncode != 0:
            raise AssertionError(f"inspect {setup} failed:\n{result.stderr}")
        return json.loads(result.stdout)

    def check_rows(self, report, rows):
        for key, path, expected in rows:
            if path == SETTING:
                path = setting_path(report, key)
            with self.subTest(key=key, path=path):
                where = f"{key} -> {path}"
                if isinstance(expected, (Flag, Boolean)):
                    expected.check(self, report, key, where)
                    continue
                if expected is None and path in WHOLE_TEXTS:
                    expected = WHOLE_TEXTS[path]
                actual = resolve(report, path)
                keys = keys_at(report, path)
                if keys is not None:
                    self.assertTrue(key_names(keys, key), f"{where}: inspect's keys {keys}")
                if isinstance(expected, (Pbkdf2, Blob)):
                    expected.check(self, actual, where)
                else:
                    self.assertEqual(actual, expected, where)

    def test_every_documented_key_is_set_and_checked(self):
        documented = documented_keys(DOC.read_text(encoding="utf-8"))
        self.assertGreater(len(documented), 200, "the key tables of the documentation moved")
        checked = {row[0] for row in MAIN_ROWS + SECOND_ROWS} | set(CHECKED_BY_METHOD)
        projects = [*self.projects.values(), SIGNING_TABLE]
        set_somewhere = set().union(*(keys_set_in(text) for text in projects))
        self.assertEqual(sorted(documented - set_somewhere), [], "documented, set by no project")
        self.assertEqual(sorted(documented - checked), [], "documented, checked nowhere")
        self.assertEqual(sorted(checked - documented), [], "checked here, not documented")
        self.assertEqual(sorted(set_somewhere - documented), [], "set here, not documented")

    def test_the_json_is_as_documented(self):
        # Both projects: between them every member that appears only sometimes does.
        documented = documented_members(JSON_DOC.read_text(encoding="utf-8"))
        self.assertGreater(len(documented), 150, "the member table of inspect-json.md moved")
        shown = {}
        for name in ("main", "second"):
            json_members(self.reports[name], shown)
        self.assertEqual(sorted(set(shown) - set(documented)), [], "in the output, not documented")
        self.assertEqual(sorted(set(documented) - set(shown)), [], "documented, not in the output")
        self.assertEqual({m: sorted(kinds) for m, kinds in shown.items()
                          if kinds != {documented[m]}}, {}, "types other than documented")

    def test_every_value_of_the_full_project_comes_back(self):
        self.check_rows(self.reports["main"], MAIN_ROWS)

    def test_values_that_exclude_the_full_projects_come_back(self):
        self.check_rows(self.reports["second"], SECOND_ROWS)

    def test_enciphering_changes_only_the_cipher(self):
        derived, clear = self.reports["derived"], self.reports["clear"]
        self.assertIn("cipherKey", derived["header"])
        self.assertNotIn("cipherKey", clear["header"])
        self.check_rows(derived, [row for row in MAIN_ROWS if row[0] != "install.password_env"])
        # The header check covers ProductFlags2 and the key, so it differs; both are sound.
        unsealed = lambda settings: {k: v for k, v in settings.items() if k != "HeaderCheck"}
        self.assertEqual(unsealed(clear["settings"]), unsealed(derived["settings"]))
        self.assertEqual((clear["header"]["headerCheck"], derived["header"]["headerCheck"]),
                         ("sound", "sound"))
        self.assertEqual(clear["languages"], derived["languages"])
        strip = lambda files: [{k: v for k, v in f.items() if k != "dataChecksum"} for f in files]
        self.assertEqual(strip(clear["files"]), strip(derived["files"]))
        self.assertEqual(set(derived["header"]["ProductFlags2"]["names"]) -
                         set(clear["header"]["ProductFlags2"]["names"]), {"cipher"})

    def test_a_written_password_is_stored_as_its_hash(self):
        stored = resolve(self.reports["derived"], S + "InstallPassword")
        Pbkdf2(PASSWORD).check(self, stored, "install.password")
        self.assertNotIn(PASSWORD, (self.folder / "derived.exe").read_bytes().decode("latin-1"))

    def test_random_keys_differ_and_derived_keys_repeat(self):
        for name, same in (("main", False), ("derived", True), ("clear", True)):
            with self.subTest(name):
                # The same file name: it is one of the inputs (the version resource holds it).
                first = self.setups[name] or self.folder / "out" / "roundtrip-setup.exe"
                again = self.build(name, output=f"again/{first.name}")
                self.assertEqual(first.read_bytes() == again.read_bytes(), same)
        main, again = self.reports["main"], self.inspect(self.folder / "again" / "roundtrip-setup.exe")
        self.assertNotEqual(main["header"]["cipherKey"], again["header"]["cipherKey"])
        password = S + "InstallPassword"
        self.assertNotEqual(resolve(main, password), resolve(again, password))
        Pbkdf2(PASSWORD).check(self, resolve(again, password), "rebuilt")

    def test_the_package_table_chooses_output_and_engine(self):
        # Built without -o: the project's output; -o replaces it.
        self.assertTrue((self.folder / "out" / "roundtrip-setup.exe").is_file())
        for name in ("main", "derived"):
            setup = self.setups[name] or self.folder / "out" / "roundtrip-setup.exe"
            with self.subTest(name):
                self.assertIn(ENGINE_MARK, setup.read_bytes()[:0x100])
        self.assertNotIn(ENGINE_MARK, self.setups["second"].read_bytes()[:0x100])

    def test_the_crash_report_table_fills_the_engine_record(self):
        # The record lives in the engine's code, not the package; inspect reads it there.
        shown = self.reports["main"]["crashReport"]
        self.assertEqual(shown["status"], "configured")
        self.assertEqual({name: (node["key"], node["value"]) for name, node in shown.items()
                          if name != "status"}, {
            "maker": (["crash_report.maker"], "Roundtrip Vendor"),
            "sender": (["crash_report.sender"], "crash@roundtrip.example"),
            "header": (["crash_report.header"], "X-Roundtrip: 2"),
            "formAddress": (["crash_report.form_address"], "https://roundtrip.example/formmail.php")})
        self.assertEqual(self.reports["second"]["crashReport"]["status"], "not configured")
        setup = (self.folder / "out" / "roundtrip-setup.exe").read_bytes()
        marker = b"VdCrashChannel1\0"
        at = setup.find(marker)
        self.assertGreater(at, 0)
        fields = [setup[at + start:at + end].rstrip(b"\0") for start, end in
                  ((16, 80), (80, 208), (208, 272), (272, 528))]
        self.assertEqual(fields, [b"Roundtrip Vendor", b"crash@roundtrip.example", b"X-Roundtrip: 2",
                                  b"https://roundtrip.example/formmail.php"])

    def test_compression_level_changes_the_data(self):
        stored = self.reports["second"]["header"]["dataLength"]
        packed = self.reports["second9"]["header"]["dataLength"]
        self.assertGreater(stored, len(FIXTURES["files/big.txt"]))
        self.assertLess(packed * 10, stored)


if __name__ == "__main__":
    unittest.main()
