/*
 * Walks the flat list two strings at a time and sorts each pair into kept or removed, looking it
 * up in the set by a key without prefixes or upper case. A non-empty target makes the pair a move,
 * judged by that target; otherwise it is a deletion, judged by its source. The work stays inside
 * the returned value: recycling, logging and writing back are left to the caller.
 */
#include "operations/pending_renames.h"

#include <utility>

namespace vd {

namespace {

bool IsPrefixChar(char16_t c) {
    return c == u'\\' || c == u'?' || c == u'!';
}

String Quoted(const char16_t* before, const String& path, const char16_t* after) {
    String line;
    line.ConcatW(before, path.WStr(), after, nullptr);
    return line;
}

void Remove(PendingRenameCleanup& out, const String& source, const String& target, String logLine) {
    RemovedRename& r = out.removed.Append();
    r.source = source;
    r.target = target;
    r.logLine = std::move(logLine);
}

} // namespace

String StripRenamePrefix(const String& path) {
    int32_t skip = 0;
    while (skip < path.LengthW() && IsPrefixChar(path.GetW(skip)))
        skip++;
    return path.SubW(skip);
}

String RenameComparisonKey(const String& path) {
    String key = StripRenamePrefix(path);
    key.ToLowerW();
    return key;
}

PendingRenameCleanup CleanPendingRenameList(const Vector<String>& list, const PathSet& files) {
    PendingRenameCleanup out;
    const String none;
    for (int32_t i = 0; i < list.Count(); i += 2) {
        const String& source = list[i];
        // A list of three strings gives the pairs (0, 1) and (2, none), so a source left over at
        // the end is read as a deletion.
        const String& target = i + 1 < list.Count() ? list[i + 1] : none;
        if (!target.IsEmpty()) {
            String key = RenameComparisonKey(target);
            if (files.Find(key)) {
                Remove(
                    out, source, target,
                    Quoted(u"File \"", key, u"\" was removed from the list of pending moves.\r\n"));
                String from = StripRenamePrefix(source);
                if (!from.IsEmpty()) out.recycle.Append(std::move(from));
                continue;
            }
        } else {
            String key = RenameComparisonKey(source);
            if (key.IsEmpty() || files.Find(key)) {
                Remove(out, source, target,
                       Quoted(u"File \"", key,
                              u"\" was removed from the list of pending deletions.\r\n"));
                continue;
            }
        }
        out.kept.Append(source);
        out.kept.Append(target);
    }
    return out;
}

} // namespace vd
