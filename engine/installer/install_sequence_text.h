#pragma once
// The package's messages filled with their values (portable).
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/message_fill.h"
#include "package/messages.h"

namespace vd {

// The texts of the licence (or read-me) pages: the introduction (a message,
// UTF-16) first when it is not empty, given the FF FE mark, then the package's
// texts. Placeholders are replaced in each text's own form: UTF-16 after an
// FF FE or FE FF mark, else narrow (code page 1252). Empty texts are left out.
struct PlaceholderValues {
    String productName; // UTF-16
    String description;
    String windowsFolder;
};
Vector<String> PageTexts(const String& introduction, const Vector<String>& texts,
                         const PlaceholderValues& values);

} // namespace vd
