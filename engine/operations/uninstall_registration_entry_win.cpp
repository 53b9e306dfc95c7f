// The product's uninstall entry: every value in table order, the package's
// extra values, the installation-folder value and the read-back that tells
// whether the registration is done.
#include <windows.h>

#include "core/file.h"
#include "core/own_program.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "operations/install_state.h"
#include "operations/uninstall_registration.h"
#include "operations/uninstall_registration_values.h"
#include "operations/variables.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

// An extra value of a kind we do not know.
constexpr int kErrorUninstallValueKind = 200;

// Deleting a value that is not there is as good as deleting it.
bool Apply(RegistryKey& key, const String& name, const EntryValue& v, bool expand) {
    // Leave touches nothing and counts as success, and Delete returns from its own case, so just
    // Write gets past the switch. There `expand` matters for text alone.
    switch (v.action) {
    case EntryAction::Leave:
        return true;
    case EntryAction::Delete:
        return key.DeleteValue(name.WStr()) || GetLastError() == ERROR_FILE_NOT_FOUND;
    case EntryAction::Write:
        break;
    }
    if (v.kind == EntryValueKind::Dword) return key.WriteDword(name.WStr(), v.number);
    return key.WriteValue(name.WStr(), v.text, expand ? kRegExpand : RegFlags());
}

// For the values of the built-in tables, whose names are narrow and whose texts are written
// without the expand flag.
bool ApplyNamed(RegistryKey& key, const EntryValue& v) {
    return Apply(key, Utf16FromAnsi(v.name), v, false);
}

void LogValueFailure(const EntryValue& v) {
    // The last error is taken before the name is converted or anything is logged, since either
    // could replace it. For the same reason this has to be called directly after the failed write.
    String error = LastSystemErrorText();
    LogConcatW(u"Failed to write the uninstall value \"", Utf16FromAnsi(v.name).WStr(), u"\": ",
               error.WStr(), u"\r\n", nullptr);
}

// A failed value is logged and the rest are still written. `from` lets the caller deal with the
// leading values itself.
void ApplyAll(RegistryKey& key, const Vector<EntryValue>& values, int32_t from) {
    for (int32_t i = from; i < values.Count(); i++)
        if (!ApplyNamed(key, values[i])) LogValueFailure(values[i]);
}

// "product.ico" in the uninstall data folder; its path when written.
String WriteProductIcon(InstallState& state, const String& uninstallDir) {
    const String& icon = state.settings.ProductIcon;
    if (icon.IsEmpty()) return String();
    String path = JoinPathW(uninstallDir, String(u"product.ico"));
    if (WriteWholeFile(path.WStr(), icon.Bytes(), icon.Length()) != kFileOk) return String();
    // Recorded only once the file is written, so a failed write leaves no removal entry. No icon
    // in the package and a failed write both return an empty path.
    state.uninstallData.RecordRemovalW(path, kRemoveFile);
    return path;
}

// Gathers what the value tables are built from, except productIconPath, which is filled in later
// when the entry's key is open. The date is local time.
EntryFacts Facts(const InstallState& state, const InstallOutcome& o) {
    EntryFacts f;
    f.uninstallerPath = UninstallerPath(state);
    f.installerPath = OwnProgramPath();
    f.startMenuFolder = o.startMenuFolder;
    f.sharedDir = o.sharedDir;
    f.fonts = o.fonts;
    f.sharedFiles = o.sharedFiles;
    f.backgroundTitle = o.backgroundTitle;
    f.installDir = state.variables.installDir;
    f.sizeEstimate = o.sizeEstimate;
    SYSTEMTIME now;
    GetLocalTime(&now);
    f.year = now.wYear;
    f.month = now.wMonth;
    f.day = now.wDay;
    return f;
}

void ReportExtraFailure(String& errors, const UninstallValue& entry) {
    String error = LastSystemErrorText();
    String text = String::FormattedW(
        u"Failed to save data in registry key \"%s\": %s\r\n",
        Utf16FromNarrowForm(entry.name.CStr(), entry.name.Length(), kCodePage1252).WStr(),
        error.WStr());
    errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
}

bool WriteExtra(RegistryKey& entryKey, const ExtraValueTarget& t) {
    if (t.inEntry) {
        if (!entryKey.IsOpen()) {
            // No system call has failed at this point, so an error code is set by hand for
            // ReportExtraFailure to put into words.
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return Apply(entryKey, t.valueName, t.value, t.expand);
    }
    // A value outside the entry gets a key of its own, so it can be written even when the
    // product's entry could not be opened.
    RegistryKey key;
    if (key.OpenPath(t.keyPath.WStr(), kRegNoPush, kRegAccessWrite) == kRegOpenFailed) return false;
    return Apply(key, t.valueName, t.value, t.expand);
}

void WriteExtraValues(InstallState& state, RegistryKey& entryKey) {
    const Vector<UninstallValue>& extras = state.settings.UninstallValues;
    for (int32_t i = 0; i < extras.Count(); i++) {
        const UninstallValue& entry = extras[i];
        // Variables are expanded in a copy; the settings keep the text as the package holds it.
        String expanded = entry.value;
        ExpandVariables(state.variables, expanded);
        ExtraValueTarget target;
        // A kind that cannot be resolved is treated as a damaged package, unlike a failed write,
        // which is reported and followed by the next value.
        if (!ResolveExtraValue(entry, expanded, target)) CorruptPackage(kErrorUninstallValueKind);
        if (!WriteExtra(entryKey, target)) ReportExtraFailure(state.errors, entry);
    }
}

void WriteInstallDirValue(InstallState& state) {
    const String& installDir = state.variables.installDir;
    const String& setting = state.settings.InstallDirValue;
    if (setting.IsEmpty()) return;
    String path = Utf16FromNarrowForm(setting.CStr(), setting.Length(), kCodePage1252), keyPath,
           valueName;
    // The setting holds key path and value name in one string, which is split here; the failure
    // text below shows it unsplit.
    SplitKeyAndValue(path.WStr(), keyPath, valueName);
    RegistryKey key;
    // The value is written only if the key opened, so the last error read below belongs to
    // whichever of the two steps failed.
    bool ok = key.OpenPath(keyPath.WStr(), kRegNoPush, kRegAccessWrite) != kRegOpenFailed &&
              key.WriteValue(valueName.WStr(), installDir);
    if (ok) return;
    String error = LastSystemErrorText();
    String text = String::FormattedW(u"Failed to save data in registry key \"%s\": %s\r\n",
                                     path.WStr(), error.WStr());
    state.errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
}

void ReportNotRegistered(String& errors, const String& rememberedError) {
    // Empty when the key opened and UninstallString was written but the read-back still did not
    // match; then the general text stands alone.
    if (!rememberedError.IsEmpty()) {
        String text;
        text.ConcatW(u"System error: ", rememberedError.WStr(), u"\r\n\r\n", nullptr);
        errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
    }
    errors.Append("Unable to save the uninstall information to the registry.  Uninstall will not "
                  "work properly.\r\n\r\n");
}

String UninstallEntryKey(const InstallSettings& settings) {
    String key(kUninstallKeyW);
    key.ConcatW(u"\\", UninstallKeyName(settings).WStr(), nullptr);
    return key;
}

} // namespace

// The order decides who wins: the first table is written before the package's extra values, which
// can therefore replace its values, and the second table after them, which can replace theirs. If
// the key cannot be opened both tables are skipped, but the extra values and the
// installation-folder value are still tried.
void WriteUninstallEntry(InstallState& state) {
    const InstallOutcome& o = state.outcome;
    EntryFacts facts = Facts(state, o);
    String remembered;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, UninstallEntryKey(state.settings).WStr(), kRegNoPush,
                 kRegAccessRead | kRegAccessWrite) == kRegOpenFailed)
        remembered = LastSystemErrorText();
    Vector<EntryValue> values;
    if (key.IsOpen()) {
        // The icon has to be written before the table is built, because the table takes the icon's
        // path from the facts. Without an open key no icon file is left behind.
        facts.productIconPath = WriteProductIcon(state, o.uninstallDir);
        EntryValuesBeforeExtras(state.settings, facts, values);
        // The first value is UninstallString, whose failure the report names.
        if (!ApplyNamed(key, values[0])) remembered = LastSystemErrorText();
        // Starts at 1 because the first value has just been written above; its failure is kept for
        // the final report instead of the log.
        ApplyAll(key, values, 1);
    }
    WriteExtraValues(state, key);
    if (key.IsOpen()) {
        // Early values left in the list would be applied again from index 0 and overwrite the
        // extras.
        values.Clear();
        EntryValuesAfterExtras(facts, values);
        ApplyAll(key, values, 0);
    }
    String stored;
    // Success is judged by what the registry now holds, not by the results of the writes. The
    // command is built afresh and compared, so an extra value that changed UninstallString also
    // counts as not registered.
    bool done =
        key.IsOpen() && key.ReadString(u"UninstallString", stored) &&
        stored == UninstallCommand(facts.uninstallerPath, UninstallKeyName(state.settings), false);
    // Comes after the read-back and has no part in `done`; its own failure text stands before the
    // one about the registration.
    WriteInstallDirValue(state);
    if (!done) ReportNotRegistered(state.errors, remembered);
}

} // namespace vd
