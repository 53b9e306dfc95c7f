#include "diagnostics/crash_channel.h"

#include <string.h>

namespace vd {
namespace {

// Volatile and kept: the builder rewrites these bytes in the finished image, so
// the compiler must neither fold the defaults in nor drop the record.
__attribute__((used)) volatile const CrashChannel kChannel = {
    VD_CRASH_CHANNEL_MARKER, VD_CRASH_DEFAULT_MAKER, "", VD_CRASH_DEFAULT_HEADER, ""};

CrashChannel g_copy;
bool g_copied = false;

} // namespace

const CrashChannel& TheCrashChannel() {
    if (!g_copied) {
        memcpy(&g_copy, const_cast<const CrashChannel*>(&kChannel), sizeof g_copy);
        // A damaged record must not run past its fields.
        g_copy.maker[sizeof g_copy.maker - 1] = 0;
        g_copy.sender[sizeof g_copy.sender - 1] = 0;
        g_copy.header[sizeof g_copy.header - 1] = 0;
        g_copy.formAddress[sizeof g_copy.formAddress - 1] = 0;
        g_copied = true;
    }
    return g_copy;
}

} // namespace vd
