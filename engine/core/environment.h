#pragma once
// Environment variables and their expansion in texts (Windows).
#include "core/string.h"

namespace vd {

// "%NAME%" references replaced by the system. The result holds at most 31999
// characters; a longer one fails (false, `out` empty, ERROR_INSUFFICIENT_BUFFER).
bool ExpandEnvironmentW(const String& text, String& out); // UTF-16
bool ExpandEnvironment(const String& text, String& out);  // ANSI code page

// The value of a variable (UTF-16), shorter than 65536 characters. A missing
// variable fails with ERROR_ENVVAR_NOT_FOUND; an empty value is a value.
bool GetEnvironmentVariableValueW(const char16_t* name, String& value);

} // namespace vd
