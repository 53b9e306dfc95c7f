/*
 * Adds one rename entry to the text of wininit.ini, working on the string alone.
 */
#include "core/fileops.h"

namespace vd {

void AddWininitRenameText(String& ini, const char* target, const char* source) {
    int32_t header = ini.Find("[rename]", 0, true);
    String entry;
    if (header >= 0) {
        entry.Concat("\r\n", target, "=", source, nullptr);
        // The 8 steps over "[rename]", so a new entry comes before older ones.
        ini.Insert(header + 8, entry.CStr(), entry.Length());
        return;
    }
    if (!ini.IsEmpty() && !ini.EndsWith("\n") && !ini.EndsWith("\r")) ini.Append("\r\n");
    ini.Concat("[rename]\r\n", target, "=", source, nullptr);
}

} // namespace vd
