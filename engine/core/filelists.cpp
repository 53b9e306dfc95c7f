/*
 * Turns the text of a file-specification list into full paths. ExpandFileSpecList has CollectSpecs
 * split the text, then drives one Expansion: SetBase fixes the folder for relative names, Expand
 * looks up one specification and passes its matches to Add, and Finish sorts, filters and counts.
 * Questions about files go through FileSpecDisk. A problem is reported and makes the result false,
 * but the work goes on, so the output still holds whatever was found.
 */
#include "core/filelists.h"

#include "core/hashlist.h"
#include "core/paths.h"
#include "core/text.h"

namespace vd {

namespace {

struct ListItem {
    String text; // as written, trimmed and unquoted
    int32_t line = 0;
    bool subfolders = false;
};

// Splits the list into its specifications, skipping blank and comment lines.
void CollectSpecs(const String& list, int flags, Vector<ListItem>& specs, int32_t& contentLines) {
    const char16_t* s = list.WStr();
    int32_t n = list.LengthW();
    int32_t line = 0;
    contentLines = 0;
    // Runs once more at pos == n, so a last line without a line break is handled too; after a
    // final break this only yields an empty line, which is skipped.
    for (int32_t pos = 0; pos <= n;) {
        int32_t end = pos;
        while (end < n && !IsLineBreak(s[end]))
            end++;
        // Counts blank and comment lines too, so that messages give the line number the user sees;
        // contentLines leaves them out.
        line++;
        String text(s + pos, end - pos);
        // CR LF counts as one break; taken as two, it would double the line numbers.
        pos = end + ((end + 1 < n && s[end] == '\r' && s[end + 1] == '\n') ? 2 : 1);
        text.TrimW();
        if (text.IsEmpty()) continue;
        if ((flags & kSpecComments) && text.GetW(0) == ';') continue;
        contentLines++;
        // Taken off before the split, so it holds for the whole line: "a.txt;b.txt /s" gives a.txt
        // and b.txt, both with subfolders.
        bool sub = text.EndsWithW(u" /s", true);
        if (sub) {
            text.SetLengthW(text.LengthW() - 3);
            text.TrimW();
        }
        for (int32_t from = 0; from <= text.LengthW();) {
            int32_t semi = text.FindCharW(u';', from);
            if (semi < 0) semi = text.LengthW();
            ListItem item;
            item.text = text.SubW(from, semi - from);
            item.text.TrimUnquoteW();
            item.line = line;
            item.subfolders = sub;
            // Drops the empty pieces that ";;" or a trailing ";" leaves.
            if (!item.text.IsEmpty()) specs.Append(std::move(item));
            from = semi + 1;
        }
    }
}

bool HasVisibleCharacter(const String& list) {
    for (int32_t i = 0; i < list.LengthW(); i++)
        if (list.GetW(i) > ' ') return true;
    return false;
}

// Collects the results of one list. Call SetBase first, then Expand for the specifications in
// order, then Finish. The disk and the message string belong to the caller and must outlive it.
class Expansion {
  public:
    Expansion(FileSpecDisk& disk, int flags, String* messages)
        : disk_(disk), flags_(flags), messages_(messages), seen_(64) {}

    void SetBase(const String* defaultFolder);
    void Expand(const ListItem& item);
    void Finish(Vector<String>& out, FileSpecCounts* counts);
    void Report(const char16_t* text);
    bool Clean() const { return clean_; }
    bool severalLines = false;

  private:
    void AppendLine(const ListItem& item);
    void Quoted(const String& text);
    void Add(FileSpecEntry& entry);

    FileSpecDisk& disk_;
    int flags_;
    String* messages_;
    bool clean_ = true;
    bool haveBase_ = false;
    String base_;
    Vector<FileSpecEntry> entries_;
    List<Bucket<String, int>> seen_;
};

// Marks the result as not clean even when the caller wants no messages. Quoted and AppendLine add
// text only, so a message needs at least one Report.
void Expansion::Report(const char16_t* text) {
    clean_ = false;
    if (messages_) messages_->AppendW(text);
}

void Expansion::Quoted(const String& text) {
    if (!messages_) return;
    messages_->AppendCharW(u'"');
    messages_->Append(text);
    messages_->AppendCharW(u'"');
}

void Expansion::AppendLine(const ListItem& item) {
    // With a single content line the number would tell the user nothing.
    if (messages_ && severalLines && !(flags_ & kSpecNoLineNumbers))
        messages_->AppendFormatW(u"on line %d ", item.line);
}

void Expansion::SetBase(const String* defaultFolder) {
    if (!defaultFolder || defaultFolder->IsEmpty()) {
        base_ = disk_.CurrentFolder();
        haveBase_ = true;
    } else if (disk_.FolderExists(*defaultFolder)) {
        base_ = *defaultFolder;
        haveBase_ = true;
    } else {
        // haveBase_ stays false: absolute specifications still work, and each relative one gets
        // its own message.
        Report(u"The default path ");
        Quoted(*defaultFolder);
        Report(u" does not exist.\r\n");
    }
}

void Expansion::Expand(const ListItem& item) {
    // Must be read before the trailing backslash is removed from the pattern, as that is the only
    // sign that a folder is meant.
    bool folder = item.text.EndsWithW(u"\\");
    bool wild = HasWildcardsW(item.text);
    String pattern;
    if (IsAbsolutePathW(item.text)) {
        pattern = item.text;
    } else if (!haveBase_) {
        Report(u"The file specification ");
        Quoted(item.text);
        Report(u" ");
        AppendLine(item);
        Report(u"is not an absolute path.  Please include the drive and directory.\r\n");
        return;
    } else {
        MakeAbsolutePathW(pattern, item.text, base_, kAnyBase);
    }
    RemoveTrailingBackslashW(pattern);
    Vector<FileSpecEntry> found;
    // A plain folder name needs no search: "C:\tmp\" asks the disk about "C:\tmp" and becomes one
    // folder entry.
    if (folder && !wild && !item.subfolders) {
        if (disk_.FolderExists(pattern)) {
            FileSpecEntry& e = found.Append();
            e.path = pattern;
            e.folder = true;
        }
    } else {
        disk_.Match(pattern, item.subfolders, folder, found);
    }
    if (found.IsEmpty()) {
        Report(folder ? u"The folder" : u"The file");
        if (wild) Report(u" specification");
        Report(u" ");
        Quoted(item.text);
        Report(u" ");
        AppendLine(item);
        Report(wild ? u"does not match any files.\r\n" : u"does not exist.\r\n");
        return;
    }
    for (int32_t i = 0; i < found.Count(); i++)
        Add(found[i]);
}

void Expansion::Add(FileSpecEntry& entry) {
    if (!(flags_ & kSpecAllowDuplicates)) {
        // The lower-case key makes names that differ only in case count as the same file. The
        // first one found stays; later ones are reported and dropped.
        String key(entry.path);
        key.ToLowerW();
        if (seen_.Find(key)) {
            String shown(entry.path);
            if (entry.folder && !shown.EndsWithW(u"\\")) shown.AppendCharW(u'\\');
            Report(u"The file ");
            Quoted(shown);
            Report(u" occurs more than once.\r\n");
            return;
        }
        seen_.Set(key, 0);
        seen_.Rebalance();
    }
    entries_.Append(std::move(entry));
}

void Expansion::Finish(Vector<String>& out, FileSpecCounts* counts) {
    if (flags_ & (kSpecSortAscending | kSpecSortDescending)) {
        // Ignores case; descending wins when both sort flags are set.
        entries_.Sort(
            [](const FileSpecEntry& a, const FileSpecEntry& b) {
                return CompareNoCaseW(a.path.WStr(), a.path.LengthW(), b.path.WStr(),
                                      b.path.LengthW());
            },
            (flags_ & kSpecSortDescending) != 0);
    }
    for (int32_t i = 0; i < entries_.Count(); i++) {
        FileSpecEntry& e = entries_[i];
        // Filtered entries vanish without a message and are not counted. They did take part in the
        // duplicate test.
        if ((e.folder && (flags_ & kSpecFilesOnly)) || (!e.folder && (flags_ & kSpecFoldersOnly)))
            continue;
        String& name = out.Append(e.path);
        if (e.folder && !name.EndsWithW(u"\\")) name.AppendCharW(u'\\');
        if (!e.folder && counts) {
            counts->files++;
            counts->bytes += e.size;
        }
    }
}

} // namespace

bool ExpandFileSpecList(FileSpecDisk& disk, const String& list, const String* defaultFolder,
                        int flags, Vector<String>& out, String* messages, FileSpecCounts* counts) {
    out.Clear();
    if (counts) *counts = FileSpecCounts();
    // Returns before SetBase, so a missing default folder is not reported for a blank list.
    if ((flags & kSpecBlankIsEmpty) && !HasVisibleCharacter(list)) return true;
    Vector<ListItem> specs;
    int32_t lines = 0;
    CollectSpecs(list, flags, specs, lines);
    Expansion x(disk, flags, messages);
    x.severalLines = lines > 1;
    x.SetBase(defaultFolder);
    for (int32_t i = 0; i < specs.Count(); i++)
        x.Expand(specs[i]);
    if (specs.IsEmpty()) x.Report(u"No files were specified.\r\n");
    x.Finish(out, counts);
    return x.Clean();
}

} // namespace vd
