// The product's uninstall entry and Uninstall.DAT: the checks before anything
// is removed, the entry's values and the records with the messages.
#include <windows.h>

#include "app/startup.h"
#include "core/file.h"
#include "core/file_errors.h"
#include "core/paths.h"
#include "core/sysfolders.h"
#include "core/text.h"
#include "core/win.h"
#include "package/languages.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

// DeleteUninstallEntry builds the same path when it removes the key, so the two must stay alike.
String EntryKeyPath(const String& keyName) {
    String path(kUninstallKeyW);
    path.ConcatW(u"\\", keyName.WStr(), nullptr);
    return path;
}

void ShowEntryError(UninstallRun& run, const String& text) {
    if (!run.ErrorsQuiet()) run.prompt.ShowError(text);
}

// A value that cannot be read counts as empty, which callers treat the same as one stored empty.
String Text(UninstallRun& run, const char16_t* name) {
    String text;
    if (!run.entryKey.ReadString(name, text)) text.Clear();
    return text;
}

// Lists stored in the ANSI code page stay narrow as the installation wrote them.
String NarrowText(UninstallRun& run, const char16_t* name) {
    RegistryValue value;
    if (!run.entryKey.ReadValue(name, value)) return String();
    // The data length is in bytes and a UTF-16 unit takes two, so 20 bytes are converted as 10
    // units.
    return AnsiFromUtf16(reinterpret_cast<const char16_t*>(value.data.CStr()),
                         value.data.Length() / 2);
}

uint32_t Number(UninstallRun& run, const char16_t* name, uint32_t def) {
    uint32_t n = def;
    // The default is set again so that nothing a failed read may have left in n is returned.
    if (!run.entryKey.ReadDword(name, n)) n = def;
    return n;
}

// Reads a signed decimal text as a 64-bit flag set. The digits after a minus are parsed as a
// positive number and then subtracted from 0 in unsigned arithmetic, which wraps to the stored bit
// pattern: "-1" gives all 64 bits set, "-9223372036854775807" gives bits 63 and 0.
uint64_t DecimalValue(const String& text) {
    String narrow = AnsiFromUtf16(text.WStr(), text.LengthW());
    narrow.Trim();
    // The installation writes the flags signed: bit 63 makes them negative.
    const bool negative = narrow.Get(0) == '-';
    int32_t pos = negative ? 1 : 0;
    if (!IsDigit(narrow.Get(pos))) return 0; // missing or no number: no flag at all
    const uint64_t value = uint64_t(narrow.ParseInt64(pos));
    return negative ? 0 - value : value;
}

HICON LoadIconFile(const String& path, int cxMetric, int cyMetric) {
    return static_cast<HICON>(LoadImageW(nullptr, W(path.WStr()), IMAGE_ICON,
                                         GetSystemMetrics(cxMetric), GetSystemMetrics(cyMetric),
                                         LR_LOADFROMFILE));
}

// "uninstall.ico" in the uninstall data folder gives every window its icons.
void TakeUninstallIcon(const String& uninstallDir) {
    const String path = JoinPathW(uninstallDir, String(u"uninstall.ico"));
    if (!FileExists(path.WStr())) return;
    // Each size is loaded and replaced on its own, so an icon that fails to load leaves the
    // earlier one in place.
    if (HICON bigIcon = LoadIconFile(path, SM_CXICON, SM_CYICON)) g_bigIcon = bigIcon;
    if (HICON smallIcon = LoadIconFile(path, SM_CXSMICON, SM_CYSMICON)) g_smallIcon = smallIcon;
}

bool IsBlank(const String& text) {
    // TrimW changes its string, so a copy is trimmed and the caller's text keeps its blanks.
    String t(text);
    t.TrimW();
    return t.IsEmpty();
}

} // namespace

// Has to succeed before ReadEntryValues and LoadUninstallRecords: it opens run.entryKey and fills
// in the names, the flags and the installation folder they use. False means that the
// uninstallation cannot go on; nothing has been removed by then.
bool OpenUninstallEntry(UninstallRun& run) {
    UninstallEntry& e = run.entry;
    e.keyName = run.options.uninstallName;
    // Until the entry's flags are read, /a alone keeps the error boxes quiet.
    run.automatic = run.options.automatic;
    const String path = EntryKeyPath(e.keyName);
    RegistryKey probe;
    // This first open only tests that the key exists and that the user has full rights to it, so
    // that missing rights and a missing product get different messages. GetLastError has to be
    // read before another call can change it.
    if (probe.Open(HKEY_LOCAL_MACHINE, path.WStr(), kRegNoPush | kRegOpenOnly, KEY_ALL_ACCESS) ==
        kRegOpenFailed) {
        if (GetLastError() == ERROR_ACCESS_DENIED)
            ShowEntryError(run, String(u"Permission denied.  Please login with an administrator "
                                       u"account before uninstalling."));
        else
            ShowEntryError(
                run, String::FormattedW(u"No product named '%s' is installed.", e.keyName.WStr()));
        return false;
    }
    probe.CloseAll();
    // This handle stays open for reading the values and for DeleteEntryValue, until
    // DeleteUninstallEntry closes it.
    if (run.entryKey.Open(HKEY_LOCAL_MACHINE, path.WStr(), kRegNoPush | kRegOpenOnly,
                          kRegAccessDelete) == kRegOpenFailed) {
        ShowEntryError(run, String::FormattedW(u"Unable to access the uninstall information "
                                               u"for:\r\n%s\r\n\r\nThe uninstallation cannot "
                                               u"be performed.",
                                               e.keyName.WStr()));
        return false;
    }
    e.productName = Text(run, u"DisplayName");
    // The key name stands in for a blank display name, so the messages below still name a product.
    if (IsBlank(e.productName)) e.productName = e.keyName;
    e.installDir = Text(run, u"InstallLocation");
    // The flags decide whether the error shows, so they are read first.
    e.flags = DecimalValue(Text(run, u"ProductFlags"));
    e.flags2 = uint32_t(DecimalValue(Text(run, u"ProductFlags2")));
    // Either source is enough: the entry's flag can make a run automatic, but cannot undo /a.
    run.automatic = run.options.automatic || e.Has(uf::kAutomatic);
    // The folder is the base of the uninstall data path and the limit for folder removal, so a
    // blank one ends the run here.
    if (IsBlank(e.installDir)) {
        ShowEntryError(run, String::FormattedW(u"The uninstall information for %s is "
                                               u"corrupt.\r\n\r\nThe uninstallation cannot be "
                                               u"performed.",
                                               e.productName.WStr()));
        return false;
    }
    // KeepFolderOf expects a backslash right after the folder's length. With "C:\App\" kept as it
    // is, it would find the "d" of "C:\App\data" there and pass that folder over.
    RemoveTrailingBackslashW(e.installDir);
    return true;
}

// Needs the open key, the installation folder and the flags from OpenUninstallEntry. Absent values
// become empty texts or 0, so no value read here can stop the run.
void ReadEntryValues(UninstallRun& run) {
    UninstallEntry& e = run.entry;
    e.bitness = Number(run, u"Bitness", 0);
    e.version = Text(run, u"DisplayVersion");
    e.uninstallSubdir = Text(run, u"UninstallSubdir");
    // Without a subfolder, the uninstall data lies directly in the installation folder.
    e.uninstallDir =
        e.uninstallSubdir.IsEmpty() ? e.installDir : JoinPathW(e.installDir, e.uninstallSubdir);
    TakeUninstallIcon(e.uninstallDir);
    e.fonts = NarrowText(run, u"ProductFonts");
    e.shortcutMode = Number(run, u"ShortcutMode", 0);
    e.notifyUrl = Text(run, u"NotifyURL");
    e.supportOffer = Text(run, u"SupportOffer");
    e.sharedDir = Text(run, u"SharedPath");
    e.startMenu = Text(run, u"ProductStartMenu");
    e.productRegistry = Text(run, u"ProductRegistry");
    e.sharedFiles = NarrowText(run, u"SharedFiles");
    // Only the starting value: the deletion rules may still set it later, and ReportOutcome acts
    // on the result.
    run.restartNeeded = e.Has(uf::kRestartNeeded);
    run.progress.SetPauses(!run.automatic);
}

// Runs after ReadEntryValues, which sets the uninstall folder that the path is built from.
bool LoadUninstallRecords(UninstallRun& run) {
    const String path = UninstallDataPath(run.entry.uninstallDir);
    const int error = LoadUninstallData(path, run.data);
    if (error != 0) {
        String reason = Utf16FromAnsi(FileErrorText(error));
        // The text is fixed English because the product's own messages would come from the file
        // that just failed to load.
        ShowEntryError(run, String::FormattedW(u"The uninstall information for %s could not be "
                                               u"loaded.\r\n\r\nFilepath: %s\r\nCode %d: %s",
                                               run.entry.productName.WStr(), path.WStr(), error,
                                               reason.WStr()));
        return false;
    }
    StoreMessagesInTable(run.data, run.messages.Messages);
    run.messages.ProductName = run.entry.productName;
    // The source is handed over by address, and only once its texts and product name are filled
    // in.
    SetMessageSource(&run.messages, WindowsFolder());
    return true;
}

} // namespace vd
