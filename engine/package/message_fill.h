#pragma once
// The package's messages filled with their values (portable), on both roads.
#include <stdint.h>

#include "core/string.h"
#include "package/messages.h"

namespace vd {

// Fills the printf-style conversions of a message text (UTF-16) in order with
// ready-made texts: "%s", "%c", "%d" and their kin each take the next value,
// whatever their flags, width or length say; "%%" is one percent sign; a
// conversion without a value left becomes empty. The message never acts as a
// format, so a package's text cannot reach for arguments that are not there.
String FillMessageText(const String& text, const String* values, int32_t count);

// Message n of the current language, filled as above.
String FilledMessage(int n, const String& a = String(), const String& b = String(),
                     const String& c = String());
inline String FilledMessage(Msg m, const String& a = String(), const String& b = String(),
                            const String& c = String()) {
    return FilledMessage(int(m), a, b, c);
}

} // namespace vd
