// Recording removals and writing the Uninstall.DAT text.
#include "records/uninstall_data.h"

#include <string.h>

#include <utility>

#include "records/install_log.h"

namespace vd {

// Gathers what an installation must undo as removal lines and per-section text buffers, then turns
// them into one block of text. RecordRemoval and AddAssociation add records while the installation
// runs, and TakePackageRecords copies in what comes from the package settings. UninstallDataText
// then joins everything, with the removal lines first and each section behind its header. The text
// has to stay readable by ParseUninstallData, so field separators, line ends and the `~` and `!`
// prefixes must change on both sides together. StoreMessagesInTable serves the way back, turning
// parsed messages into a table.
const int32_t kUninstallMessageNumbers[kUninstallMessageCount] = {
    10, 15, 20, 30, 34, 35, 49, 53,  55,  56,  57,  58,  59,  65,  67,  68,
    69, 70, 71, 74, 79, 80, 99, 100, 101, 104, 107, 108, 109, 110, 111,
};

namespace {

// A line break or a zero inside would split the record into other records.
bool FitsOnOneLine(const String& text) {
    for (int32_t i = 0; i < text.Length(); i++) {
        char c = text.CStr()[i];
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

// Lower-casing happens in UTF-16, so letters outside ASCII fold as whole characters and not as
// bytes. "C:\App" and "c:\APP" give the same key.
String FolderKey(const String& path) {
    String key = Utf16FromNarrowForm(path.CStr(), path.Length());
    key.ToLowerW();
    return key;
}

// Fields we join with "," must not break the line.
void AppendField(String& out, const String& field) {
    // Each offending character becomes one space, so the record is kept with a changed field,
    // where RecordRemoval refuses the whole path.
    for (int32_t i = 0; i < field.Length(); i++) {
        char c = field.CStr()[i];
        out.AppendChar(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
    }
}

void AppendSection(String& out, const char* header, const String& body) {
    if (body.IsEmpty()) return;
    // The nullptr ends Concat's argument list. An empty body returned above, so no header stands
    // without content.
    out.Concat("\r\n\r\n", header, "\r\n", nullptr);
    out.Append(body);
}

void AppendStrings(String& out, const UninstallData& data, MessageLookup message) {
    out.Append("\r\n\r\n[Strings]\r\n");
    for (int32_t n : kUninstallMessageNumbers) {
        out.AppendChar('~');
        out.AppendInt(n);
        out.Append("\r\n");
        // Without a lookup each number still gets its `~N` line, followed by an empty text.
        String text = message ? message(n) : String();
        // Line breaks inside a message may stay: the parser reads on until a line starts with `~`
        // or another section's header.
        out.Append(Utf8Text(text.WStr(), text.LengthW()));
        out.Append("\r\n");
    }
    // This is kWindowTitleNumber; the parser puts its text in `windowTitle`, not among the
    // messages.
    out.Append("~999\r\n");
    out.Append(Utf8Text(data.windowTitle.WStr(), data.windowTitle.LengthW()));
    out.Append("\r\n");
}

void AppendAutoClose(String& out, const UninstallData& data) {
    if (data.autoClose.IsEmpty()) return;
    out.Append("\r\n\r\n[AutoClose]\r\n");
    for (int32_t i = 0; i < data.autoClose.Count(); i++) {
        const AutoCloseEntry& e = data.autoClose[i];
        AppendField(out, e.windowClass);
        out.AppendChar(',');
        AppendField(out, e.windowTitle);
        out.AppendChar(',');
        AppendField(out, e.displayName);
        out.AppendChar(',');
        // The entry's `when` is not written. The parser derives it from the action: 2 gives 4, any
        // other value gives 2.
        out.AppendInt(e.action);
        out.Append("\r\n");
    }
}

void AppendDeletions(String& out, const UninstallData& data) {
    bool header = false;
    for (int32_t i = 0; i < data.deletions.Count(); i++) {
        const FileDeletion& d = data.deletions[i];
        if (!(d.flags & kDeleteDuringUninstall)) continue;
        // The header waits for the first entry that passes the flag test, so a list without one
        // writes no section.
        if (!header) out.Append("\r\n\r\n[ConditionalDelete]\r\n");
        header = true;
        AppendField(out, d.pattern);
        out.AppendChar(',');
        out.AppendInt(d.condition);
        out.AppendChar(',');
        AppendField(out, d.conditionValue);
        out.AppendChar(',');
        out.AppendInt(d.flags);
        out.Append("\r\n");
    }
}

} // namespace

bool UninstallData::RecordRemoval(const String& path, int kind) {
    // The length limit keeps out a bare drive root: "C:\" is exactly three characters.
    if (path.Length() <= 3 || !FitsOnOneLine(path)) return false;
    String line;
    if (kind == kRemoveFolder) {
        String key = FolderKey(path);
        // Only folders are checked for duplicates; a file or registry value recorded twice gives
        // two lines.
        if (recordedFolders_.Find(key)) return false;
        recordedFolders_.Set(key, true);
        // The table only grows when asked; an installation may record thousands of folders.
        recordedFolders_.Rebalance();
        line.AppendChar('~');
    } else if (kind == kRemoveRegistryValue) {
        line.AppendChar('!');
    } else if (path.CStr()[0] == '~' || path.CStr()[0] == '!') {
        return false;
    }
    line.Append(path);
    removals.Append(std::move(line));
    return true;
}

bool UninstallData::RecordRemovalW(const String& path, int kind) {
    return RecordRemoval(NarrowForm(path.WStr(), path.LengthW()), kind);
}

void UninstallData::AddAssociation(const String& extension, const String& fileType,
                                   const String& verb, const String& icon) {
    // The icon comes last because the parser splits at the first three separators and leaves the
    // rest to the fourth field. An empty icon gives ".abc~!~Abc.File~!~open~!~".
    String line;
    AppendField(line, extension);
    line.Append("~!~");
    AppendField(line, fileType);
    line.Append("~!~");
    AppendField(line, verb);
    line.Append("~!~");
    AppendField(line, icon);
    line.Append("\r\n");
    associations.Append(line);
}

void UninstallData::CarryEarlierRemovals(const Vector<String>& earlierLines) {
    List<Bucket<String, bool>> own(removals.Count() + earlierLines.Count());
    for (int32_t i = 0; i < removals.Count(); i++)
        own.Set(FolderKey(removals[i]), true);
    for (int32_t i = 0; i < earlierLines.Count(); i++) {
        const String& line = earlierLines[i];
        if (line.Length() <= 3 || !FitsOnOneLine(line)) continue;
        if (line.CStr()[0] == '~') {
            // The folder set keeps these unique already.
            RecordRemoval(line.Sub(1), kRemoveFolder);
            continue;
        }
        String key = FolderKey(line);
        if (own.Find(key)) continue;
        own.Set(key, true);
        removals.Append(line);
    }
}

void UninstallData::Clear() {
    removals.Clear();
    associations.Clear();
    firewall.Clear();
    inf.Clear();
    msi.Clear();
    registry.Clear();
    registry2.Clear();
    autoClose.Clear();
    deletions.Clear();
    windowTitle.Clear();
    // With this reset, the next WriteUninstallData takes the package's records again.
    loaded = false;
    removalLines.Clear();
    associationList.Clear();
    firewallLines.Clear();
    infLines.Clear();
    registryLines.Clear();
    msiLines.Clear();
    messages.Clear();
    // Must be emptied together with `removals`, or a folder recorded earlier would be refused
    // although its line is gone.
    recordedFolders_.Clear();
}

String UninstallDataText(const UninstallData& data, MessageLookup message) {
    String rest;
    AppendStrings(rest, data, message);
    AppendAutoClose(rest, data);
    AppendSection(rest, "[Associations]", data.associations);
    AppendSection(rest, "[Firewall]", data.firewall);
    AppendSection(rest, "[INF]", data.inf);
    AppendSection(rest, "[MSI]", data.msi);
    AppendSection(rest, "[Registry]", data.registry);
    AppendSection(rest, "[Registry2]", data.registry2);
    AppendDeletions(rest, data);

    // The removal list may be large: one allocation for the whole text.
    int64_t total = rest.Length();
    // Counts what the copy loop below writes, two bytes of CR LF per line included: lines of 10
    // and 12 bytes add 26. Change both together.
    for (int32_t i = 0; i < data.removals.Count(); i++)
        total += data.removals[i].Length() + 2;
    String out;
    out.SetLengthExact(total > 0x7FFFFFF0 ? 0x7FFFFFF0 : int32_t(total));
    char* p = out.Data();
    for (int32_t i = 0; i < data.removals.Count(); i++) {
        const String& line = data.removals[i];
        memcpy(p, line.CStr(), size_t(line.Length()));
        memcpy(p + line.Length(), "\r\n", 2);
        p += line.Length() + 2;
    }
    // `rest` begins with the blank line and [Strings] header, which end the removal list for the
    // parser.
    memcpy(p, rest.CStr(), size_t(rest.Length()));
    return out;
}

void TakePackageRecords(UninstallData& data, const InstallSettings& settings) {
    // Emptied first, so a second write does not list the same programs twice.
    data.autoClose.Clear();
    for (int32_t i = 0; i < settings.AutoCloseList.Count(); i++)
        if (settings.AutoCloseList[i].when & kAutoCloseUninstall)
            data.autoClose.Append(settings.AutoCloseList[i]);
    // Taken over unfiltered; AppendDeletions picks the entries for the uninstallation when the
    // text is built.
    data.deletions = settings.DeletionList;
    data.windowTitle = settings.WindowTitle;
}

void StoreMessagesInTable(const UninstallData& data, MessageTable& table) {
    constexpr int32_t kRows = 1001; // numbers 1 to 1000
    table.languages.Clear();
    table.languages.Append(String(u"English"));
    table.texts.Clear();
    table.texts.SetCount(kRows);
    table.messageCount = kRows;
    for (int32_t i = 0; i < data.messages.Count(); i++) {
        const StoredMessage& m = data.messages[i];
        // The message number is the row index, so row 0 stays unused. If a number was loaded
        // twice, the later text wins.
        if (m.number > 0 && m.number < kRows) table.texts[m.number] = m.text;
    }
}

} // namespace vd
