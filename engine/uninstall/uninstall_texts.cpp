/*
 * Rebuilds a semicolon-separated search path without the entries that name one folder.
 */
#include "uninstall/uninstall_texts.h"

#include "core/paths.h"

namespace vd {

bool DropFromSearchPath(String& list, const String& folder) {
    String wanted(folder);
    wanted.TrimW();
    RemoveTrailingBackslashW(wanted);
    String kept;
    bool dropped = false;
    // For "A;B" the items end at 1 and 3, and start 4 then passes length 3 and ends the loop.
    for (int32_t start = 0; start <= list.LengthW();) {
        int32_t end = list.FindCharW(u';', start);
        if (end < 0) end = list.LengthW();
        const String item = list.SubW(start, end - start);
        String bare(item);
        bare.TrimW();
        RemoveTrailingBackslashW(bare);
        if (!bare.IsEmpty() && bare.EqualsNoCaseW(wanted.WStr())) {
            dropped = true;
        } else if (!bare.IsEmpty()) {
            if (!kept.IsEmpty()) kept.AppendCharW(u';');
            // The original item is kept, with its blanks and trailing backslash; the trimmed copy
            // serves only the comparison.
            kept.Append(item);
        }
        start = end + 1;
    }
    if (dropped) list = kept;
    return dropped;
}

} // namespace vd
