#include "inspect_settings.h"

#include <cstdio>

#include "inspect_text.h"

namespace vd::builder {
namespace {

template <class Word>
std::vector<std::string> NamesOf(Word value, const FlagBitName* table, int count, int bits) {
    std::vector<std::string> names;
    for (int bit = 0; bit < bits; ++bit) {
        if (!((value >> bit) & 1)) continue;
        const char* name = nullptr;
        for (int i = 0; i < count; ++i)
            if (table[i].bit == bit) name = table[i].name;
        names.push_back(name ? name : "bit " + std::to_string(bit));
    }
    return names;
}

std::vector<std::string> RecordFlagNames(std::uint32_t flags) {
    std::vector<std::string> names;
    if (flags & kRecordDesktopShortcut) names.push_back("desktop_shortcut");
    if (flags & kRecordStartMenuShortcut) names.push_back("start_menu_shortcut");
    switch (flags & kRecordOverwriteMask) {
    case 0:
        break;
    case 4:
        names.push_back("skip_always");
        break;
    case 8:
        names.push_back("only_if_exists");
        break;
    case 12:
        names.push_back("never_overwrite");
        break;
    case 16:
        names.push_back("unless_existing_newer");
        break;
    default:
        names.push_back("overwrite_" + std::to_string(flags & kRecordOverwriteMask));
        break;
    }
    if (flags & kRecordNeverRemove) names.push_back("never_remove");
    if (flags & kRecordInUninstallDir) names.push_back("in_uninstall_dir");
    if (flags & kRecordRemoveMsiPackage) names.push_back("remove_msi_package");
    for (int bit = 8; bit < 32; ++bit)
        if ((flags >> bit) & 1) names.push_back("bit " + std::to_string(bit));
    return names;
}

std::vector<std::string> Documents(const Vector<String>& texts) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < texts.Count(); ++i)
        out.push_back(DocumentText(texts[i]));
    return out;
}

void ReportProduct(Report& r, const InstallSettings& s) {
    r.Flags("ProductFlags", s.ProductFlags, 16, FlagNames(s.ProductFlags));
    r.Int("InstallMode", s.InstallMode);
    r.Text("TaskbarText", Narrow(s.TaskbarText));
    r.Text("DisplayTitle", Narrow(s.DisplayTitle));
    r.Double("TitleSize", s.TitleSize);
    r.Int("ProgressAlign", s.ProgressAlign);
    r.Int("PauseCount", s.PauseCount);
    r.Int("ShortcutMode", s.ShortcutMode);
    r.Text("UninstallerTime", StampText(s.UninstallerTime));
    r.Text("Publisher", Wide(s.Publisher));
    r.Text("ProductName", Wide(s.ProductName));
    r.Text("ProductDescription", Wide(s.ProductDescription));
    r.Int("Bitness", s.Bitness);
    r.Int("SharedPathBase", s.SharedPathBase);
    r.Text("SharedPath", NarrowPath(s.SharedPath));
    r.Text("SharedSubdir", NarrowPath(s.SharedSubdir));
    r.Text("ProductStartMenu", Wide(s.ProductStartMenu));
    r.Text("DisplayVersion", Narrow(s.DisplayVersion));
    r.Text("DefaultInstallDir", Wide(s.DefaultInstallDir));
    r.Text("ProductRegistry", Wide(s.ProductRegistry));
    r.Text("RegistryLines", Utf8(s.RegistryLines));
    r.Int("BitmapSize", s.BitmapSize);
    r.Int("StretchMode", s.StretchMode);
    r.Text("GreetingLinkURL", Wide(s.GreetingLinkURL));
    r.TextList("LicenseTexts", Documents(s.LicenseTexts));
    r.TextList("ReadmeTexts", Documents(s.ReadmeTexts));
    r.Text("UninstallSubdir", NarrowPath(s.UninstallSubdir));
    r.Text("UninstallerFileName", NarrowPath(s.UninstallerFileName));
    r.Text("UninstallKey", Narrow(s.UninstallKey));
    r.Text("InstallDirValue", NarrowPath(s.InstallDirValue));
    r.Text("WindowTitle", Wide(s.WindowTitle));
}

void ReportBackground(Report& r, const InstallSettings& s) {
    r.Int("PictureFrame", s.PictureFrame);
    r.Hex("TitleColor", s.TitleColor, 8);
    r.Int("TitleShadow", s.TitleShadow);
    r.Int("TitlePosition", s.TitlePosition);
    r.Text("TitleFont", Narrow(s.TitleFont));
    r.Hex("TopColor", s.TopColor, 8);
    r.Hex("BottomColor", s.BottomColor, 8);
    r.Bytes("BackgroundBitmap", static_cast<std::size_t>(s.BackgroundBitmap.Length()));
    if (!s.BackgroundBitmap.IsEmpty()) r.Int("BitmapTPI", s.BitmapTPI);
    r.Int("CopyrightPos", s.CopyrightPos);
    if (s.CopyrightPos != 0) {
        r.Hex("CopyrightColor", s.CopyrightColor, 8);
        r.Double("CopyrightSize", s.CopyrightSize);
        r.Text("CopyrightText", Wide(s.CopyrightText));
        r.Text("CopyrightFont", Narrow(s.CopyrightFont));
    }
    if (s.Has(pf::kMasterRequired)) {
        r.Text("MasterName", Narrow(s.MasterName));
        r.Text("MasterTitle", Narrow(s.MasterTitle));
        r.Text("MasterMinVersion", Narrow(s.MasterMinVersion));
    }
    r.Text("DesktopFolderName", Wide(s.DesktopFolderName));
    r.Bytes("DesktopFolderIcon", static_cast<std::size_t>(s.DesktopFolderIcon.Length()));
}

void ReportBatchesAndAddresses(Report& r, const InstallSettings& s) {
    const std::pair<const char*, const String*> narrow[] = {
        {"PreInstallBatch", &s.PreInstallBatch},
        {"PostInstallBatch", &s.PostInstallBatch},
        {"ExitBatch", &s.ExitBatch},
        {"UninstallBatch1", &s.UninstallBatch1},
        {"UninstallBatch2", &s.UninstallBatch2},
        {"UpgradeBatch", &s.UpgradeBatch},
        {"ReinstallBatch", &s.ReinstallBatch}};
    for (const auto& [name, value] : narrow)
        r.Text(name, Narrow(*value));
    r.Text("SkippedBytes", HexBytes(s.SkippedBytes, sizeof s.SkippedBytes));
    r.Hex("ExcludedSystems", s.ExcludedSystems, 8);
    r.Int("DataBeyondImage", s.DataBeyondImage);
    // Paths keep the narrow path form; the rest is code page 1252.
    const std::pair<const char*, const String*> paths[] = {
        {"LaunchApp", &s.LaunchApp}, {"LaunchApp2", &s.LaunchApp2}, {"LaunchDoc", &s.LaunchDoc}};
    for (const auto& [name, value] : paths)
        r.Text(name, NarrowPath(*value));
    const std::pair<const char*, const String*> more[] = {
        {"NotifyInstallURL", &s.NotifyInstallURL},
        {"NotifyUpgradeURL", &s.NotifyUpgradeURL},
        {"NotifyDowngradeURL", &s.NotifyDowngradeURL},
        {"NotifyReinstallURL", &s.NotifyReinstallURL},
        {"NotifyURL", &s.NotifyURL},
        {"OldVersionLimit", &s.OldVersionLimit},
        {"NoDowngradeBelow", &s.NoDowngradeBelow},
        {"InstallPassword", &s.InstallPassword},
        {"MustUninstallBelow", &s.MustUninstallBelow}};
    for (const auto& [name, value] : more)
        r.Text(name, Narrow(*value));
    r.Text("FirewallRules", FirewallRulesText(s.FirewallRules));
    const DialogStyles& d = s.Styles;
    r.BeginGroup("DialogStyles");
    r.Int("ExtraSpace", d.ExtraSpace);
    r.Int("greeting", d.greeting);
    r.Int("language", d.language);
    r.Int("license", d.license);
    r.Int("readme", d.readme);
    r.Int("installDir", d.installDir);
    r.Int("startMenu", d.startMenu);
    r.Int("progress", d.progress);
    r.Int("summary", d.summary);
    r.EndGroup();
    if (s.Has(pf::kUninstallSupport))
        r.Bytes("UninstallerIcon", static_cast<std::size_t>(s.UninstallerIcon.Length()));
}

void ReportDeletionsAndAssociations(Report& r, const InstallSettings& s) {
    r.BeginList("DeletionList", static_cast<std::size_t>(s.DeletionList.Count()));
    for (std::int32_t i = 0; i < s.DeletionList.Count(); ++i) {
        const FileDeletion& d = s.DeletionList[i];
        r.BeginItem();
        r.Text("pattern", NarrowPath(d.pattern));
        r.Int("condition", d.condition);
        r.Text("conditionValue", Narrow(d.conditionValue));
        r.Hex("flags", d.flags, 2);
        r.EndItem();
    }
    r.EndList();
    r.BeginList("FileAssociations", static_cast<std::size_t>(s.FileAssociations.Count()));
    for (std::int32_t i = 0; i < s.FileAssociations.Count(); ++i) {
        const FileAssociation& a = s.FileAssociations[i];
        r.BeginItem();
        r.Int("mode", a.mode);
        r.Text("extension", Narrow(a.extension));
        r.Text("fileType", Narrow(a.fileType));
        r.Text("description", Narrow(a.description));
        r.Text("verb", Narrow(a.verb));
        r.Text("verbLabel", Narrow(a.verbLabel));
        r.Text("command", NarrowPath(a.command));
        r.Text("language", Wide(a.language));
        r.Text("icon", NarrowPath(a.icon));
        r.EndItem();
    }
    r.EndList();
}

void ReportShortcuts(Report& r, const InstallSettings& s) {
    r.BeginList("Shortcuts", static_cast<std::size_t>(s.Shortcuts.Count()));
    for (std::int32_t i = 0; i < s.Shortcuts.Count(); ++i) {
        const ShortcutEntry& e = s.Shortcuts[i];
        r.BeginItem();
        r.Text("target", NarrowPath(e.target));
        r.Text("caption", Utf8(e.caption));
        r.Text("icon", NarrowPath(e.icon));
        r.Text("arguments", NarrowPath(e.arguments));
        r.Text("workingFolder", NarrowPath(e.workingFolder));
        r.Int("desktop", e.desktop);
        r.Int("startMenu", e.startMenu);
        r.Int("startup", e.startup);
        r.Text("folder", NarrowPath(e.folder));
        r.Int("showMode", e.showMode);
        r.Int("keep", e.keep);
        r.EndItem();
    }
    r.EndList();
    r.Text("RootShortcutCommand", Wide(s.RootShortcutCommand));
    r.Text("RootShortcutName", Narrow(s.RootShortcutName));
    r.Text("TaskbarPinCommand", Wide(s.TaskbarPinCommand));
    r.Text("TaskbarPinName", Wide(s.TaskbarPinName));
}

void ReportUninstallAndClose(Report& r, const InstallSettings& s) {
    r.BeginList("UninstallValues", static_cast<std::size_t>(s.UninstallValues.Count()));
    for (std::int32_t i = 0; i < s.UninstallValues.Count(); ++i) {
        const UninstallValue& v = s.UninstallValues[i];
        r.BeginItem();
        r.Text("name", NarrowPath(v.name));
        r.Int("kind", v.kind);
        r.Text("value", Wide(v.value));
        r.EndItem();
    }
    r.EndList();
    r.Text("SupportOffer", Wide(s.SupportOffer));
    r.Bytes("ProductIcon", static_cast<std::size_t>(s.ProductIcon.Length()));
    r.BeginList("AutoCloseList", static_cast<std::size_t>(s.AutoCloseList.Count()));
    for (std::int32_t i = 0; i < s.AutoCloseList.Count(); ++i) {
        const AutoCloseEntry& e = s.AutoCloseList[i];
        r.BeginItem();
        r.Text("windowClass", Narrow(e.windowClass));
        r.Text("windowTitle", Narrow(e.windowTitle));
        r.Text("displayName", Narrow(e.displayName));
        r.Int("action", e.action);
        r.Int("when", e.when);
        r.EndItem();
    }
    r.EndList();
}

void ReportLanguages(Report& r, const MessageTable& m) {
    const std::int32_t languages = m.LanguageCount();
    r.BeginList("languages", static_cast<std::size_t>(languages));
    for (std::int32_t lang = 0; lang < languages; ++lang) {
        r.BeginItem();
        r.Text("name", Wide(m.languages[lang]));
        r.Int("messageCount", m.messageCount);
        if (r.WantsAllTexts()) {
            std::vector<std::string> texts;
            for (std::int32_t n = 0; n < m.messageCount; ++n) {
                const String* t = m.Text(n, lang);
                texts.push_back(t ? Wide(*t) : std::string());
            }
            r.TextList("messages", texts);
        }
        r.EndItem();
    }
    r.EndList();
}

} // namespace

std::vector<std::string> FlagNames(std::uint64_t v) {
    return NamesOf(v, kProductFlagNames, kProductFlagNameCount, 64);
}

std::vector<std::string> FlagNames2(std::uint32_t v) {
    return NamesOf(v, kProductFlags2Names, kProductFlags2NameCount, 32);
}

std::string HexBytes(const std::uint8_t* p, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

std::string StampText(const DateTime& t) {
    char date[48] = "no date", time[48] = "no time";
    if (t.HasDate()) std::snprintf(date, sizeof date, "%d/%02d/%02d", t.year, t.month, t.day);
    if (t.HasTime()) std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::string(date) + " " + time;
}

RecordSummary Summarize(const FileRecord& f) {
    RecordSummary s;
    s.name = NarrowPath(f.name);
    s.info = Utf8(f.info);
    s.iconPath = NarrowPath(f.iconPath);
    s.arguments = NarrowPath(f.arguments);
    s.destination = NarrowPath(f.destination);
    s.workingFolder = NarrowPath(f.workingFolder);
    s.kind = f.kind;
    s.flags = f.flags;
    s.attributes = f.attributes;
    s.msiLevel = f.msiLevel;
    s.dataChecksum = f.dataChecksum;
    s.stamp = f.stamp;
    s.size = f.dataSize;
    return s;
}

void ReportSettings(Report& r, const InstallSettings& s) {
    r.BeginGroup("settings");
    ReportProduct(r, s);
    ReportBackground(r, s);
    ReportBatchesAndAddresses(r, s);
    ReportDeletionsAndAssociations(r, s);
    ReportShortcuts(r, s);
    ReportUninstallAndClose(r, s);
    r.EndGroup();
    ReportLanguages(r, s.Messages);
}

void ReportRecords(Report& r, const std::vector<RecordSummary>& records) {
    r.BeginList("files", records.size());
    for (const RecordSummary& f : records) {
        r.BeginItem();
        r.Text("name", f.name);
        r.Text("kind", FileKindName(f.kind));
        r.Flags("flags", f.flags, 8, RecordFlagNames(f.flags));
        r.Hex("attributes", f.attributes, 8); // 0xffffffff: as the system makes them
        r.Text("stamp", StampText(f.stamp));
        r.Text("info", f.info);
        if (f.flags & kRecordShortcutMask) r.Text("iconPath", f.iconPath);
        r.Text("arguments", f.arguments);
        r.Text("destination", f.destination);
        r.Text("workingFolder", f.workingFolder);
        if (f.kind == static_cast<std::uint32_t>(FileKind::MsiPackage))
            r.Int("msiLevel", f.msiLevel);
        r.Int("size", f.size);
        r.Hex("dataChecksum", f.dataChecksum, 8);
        r.EndItem();
    }
    r.EndList();
}

} // namespace vd::builder
