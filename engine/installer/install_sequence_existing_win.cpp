// What an earlier installation of the product left in its uninstall entry: its
// folder, version, Start-menu folder and counted shared files. What to do about
// such an installation (questions, forced removal, downgrade barrier) is the
// run's SequenceHooks' to decide; the sequence still knows what is there, so
// shared files are not counted twice and the reinstall batch and log see it.
#include "installer/install_run.h"

#include "core/file.h"
#include "core/registry.h"
#include "core/sysfolders.h"
#include "operations/uninstall_registration.h"
#include "operations/uninstall_registration_values.h"
#include "operations/variables.h"
#include "package/own_package.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

constexpr int32_t kLongestText = 4096;

String Cut(String text) {
    if (text.LengthW() > kLongestText) text.SetLengthW(kLongestText);
    return text;
}

String ReadText(RegistryKey& key, const char16_t* name) {
    String text;
    if (!key.ReadString(name, text)) text.Clear();
    return Cut(text);
}

// A value named by a full registry path (root, key, value name).
String ReadValueAt(const String& fullPath) {
    String keyPath, valueName, text;
    SplitKeyAndValue(fullPath.WStr(), keyPath, valueName);
    RegistryKey key;
    if (key.OpenPath(keyPath.WStr(), kRegNoPush | kRegOpenOnly, kRegAccessRead) == kRegOpenFailed ||
        !key.ReadString(valueName.WStr(), text))
        text.Clear();
    return Cut(text);
}

void ReadEntry(const InstallSettings& s, ExistingInstallFacts& e) {
    String subKey(kUninstallKeyW);
    subKey.AppendW(u"\\");
    subKey.Append(UninstallKeyName(s));
    RegistryKey key;
    // Opened for writing: whoever may not change the entry finds no installation.
    if (key.Open(HKEY_LOCAL_MACHINE, subKey.WStr(), kRegOpenOnly, kRegAccessWrite) ==
        kRegOpenFailed)
        return;
    e.installLocation = ReadText(key, u"InstallLocation");
    e.oldVersion = ReadText(key, u"DisplayVersion");
    e.oldStartMenu = ReadText(key, u"ProductStartMenu");
    e.noDowngradeBelow = ReadText(key, u"NoDowngradeBelow");
    e.uninstallCommand = ReadText(key, u"QuietUninstallString");
    if (e.uninstallCommand.IsEmpty()) e.uninstallCommand = ReadText(key, u"UninstallString");
    RegistryValue shared;
    if (key.ReadValue("SharedFiles", shared) && shared.type == REG_SZ) e.sharedFiles = shared.data;
    RegistryValue flags;
    int32_t pos = 0;
    e.onSearchPath = key.ReadValue("ProductFlags", flags) && flags.type == REG_SZ &&
                     (uint64_t(flags.data.ParseInt64(pos)) & pf::kAddToSearchPath.mask) != 0;
}

} // namespace

void ReadExistingInstall(InstallRun& run) {
    const InstallSettings& s = run.settings;
    ExistingInstallFacts& e = run.existing;
    if (s.Has(pf::kUninstallSupport)) {
        ReadEntry(s, e);
        const String valuePath = Utf16FromNarrowForm(s.InstallDirValue.CStr(),
                                                     s.InstallDirValue.Length(), kCodePage1252);
        if (e.installLocation.IsEmpty() && !valuePath.IsEmpty())
            e.installLocation = ReadValueAt(valuePath);
        if (s.Has(pf2::kRemoveInstallDirValue) && !valuePath.IsEmpty())
            run.uninstallData.RecordRemovalW(valuePath, kRemoveRegistryValue);
    }
    e.folderFound = !e.installLocation.IsEmpty() && FolderExists(e.installLocation.WStr());
    run.variables.oldVersion = e.oldVersion;
    // The counts of the earlier installation stand; the new one adds only what it lacks.
    run.outcome.sharedFiles = e.sharedFiles;
    if (e.onSearchPath) run.outcome.searchPathFolder = e.installLocation;
}

void SilentSequenceHooks::DetectExistingInstall(InstallRun& run) {
    ReadExistingInstall(run);
}

} // namespace vd
