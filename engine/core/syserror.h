#pragma once
// The system's own texts for Win32 error codes (Windows).
#include "core/string.h"

namespace vd {

// UTF-16, trailing white space removed; empty for 0 and when the system has no text.
// 86 reads "Incorrect password.": the system's wording speaks of network passwords.
String SystemErrorText(unsigned long error);
// The text of the calling thread's last error, which it leaves as it was.
String LastSystemErrorText();

} // namespace vd
