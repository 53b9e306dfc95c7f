#include "operations/search_path.h"

#include "core/paths.h"

namespace vd {

namespace {

// The entry's folder as compared: no blanks or quotes around it, no trailing backslash.
String Bare(const String& entry) {
    String bare(entry);
    bare.TrimW(u" \t\"");
    RemoveTrailingBackslashW(bare);
    return bare;
}

// The start and end (at its ";" or the list's end) of the last entry naming
// `folder`; false when none does.
bool FindLast(const String& list, const String& folder, int32_t& start, int32_t& end) {
    const String wanted = Bare(folder);
    bool found = false;
    for (int32_t from = 0; from <= list.LengthW();) {
        int32_t to = list.FindCharW(u';', from);
        if (to < 0) to = list.LengthW();
        const String bare = Bare(list.SubW(from, to - from));
        if (!bare.IsEmpty() && bare.EqualsNoCaseW(wanted.WStr())) {
            start = from;
            end = to;
            found = true;
        }
        from = to + 1;
    }
    return found;
}

} // namespace

bool SearchPathHas(const String& list, const String& folder) {
    int32_t start = 0, end = 0;
    return FindLast(list, folder, start, end);
}

bool AppendToSearchPath(String& list, const String& folder) {
    if (SearchPathHas(list, folder)) return false;
    const bool endsWithSeparator = list.EndsWithW(u";");
    if (endsWithSeparator) list.SetLengthW(list.LengthW() - 1);
    if (!list.IsEmpty()) list.AppendCharW(u';');
    list.Append(folder);
    if (endsWithSeparator) list.AppendCharW(u';');
    return true;
}

bool DropFromSearchPath(String& list, const String& folder) {
    int32_t start = 0, end = 0;
    if (!FindLast(list, folder, start, end)) return false;
    // The separator before the entry goes with it; the first entry takes the one after it.
    if (start > 0)
        start--;
    else if (end < list.LengthW())
        end++;
    list.DeleteW(start, end - start);
    return true;
}

} // namespace vd
