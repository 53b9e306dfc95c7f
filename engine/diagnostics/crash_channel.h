#pragma once
// Where crash reports go: the vendor's settings, a fixed-layout record inside
// the engine image that the builder fills in place (found by its marker). The
// uninstaller, a copy of the image without the package, carries it too, so the
// reporter needs no package to read it. Texts are zero-terminated, ANSI.
//
//   offset  size  field
//        0    16  marker "VdCrashChannel1" and a zero
//       16    64  the maker's name shown in the apology
//       80   128  the sender address of the form's "from" field (empty: no sending)
//      208    64  the internal header line
//      272   256  the form's address (http:// or https://)
#include <stddef.h>

namespace vd {

struct CrashChannel {
    char marker[16];
    char maker[64];
    char sender[128];
    char header[64];
    char formAddress[256];
};
static_assert(sizeof(CrashChannel) == 528, "the builder writes this layout");
static_assert(offsetof(CrashChannel, maker) == 16 && offsetof(CrashChannel, sender) == 80 &&
                  offsetof(CrashChannel, header) == 208 &&
                  offsetof(CrashChannel, formAddress) == 272,
              "the builder writes this layout");

#define VD_CRASH_CHANNEL_MARKER "VdCrashChannel1"
#define VD_CRASH_DEFAULT_MAKER "the maker of this program"
#define VD_CRASH_DEFAULT_HEADER "X-Veldrane-Report: 1"

// The engine's own record, as the builder left it (Windows).
const CrashChannel& TheCrashChannel();

} // namespace vd
