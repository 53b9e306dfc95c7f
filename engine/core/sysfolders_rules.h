#pragma once
// The text rules of the folder lookups (portable, so they are tested on the host).
// All texts are UTF-16.
#include "core/string.h"

namespace vd {

// Removes one trailing backslash, except the one of a drive root ("C:\").
void TrimFolderBackslash(String& path);

// Cuts `count` trailing components: "C:\A\B\C" less 2 is "C:\A". A drive root
// keeps its backslash; a path without enough components becomes empty.
String RemoveLastComponents(const String& path, int count);

// base + "\" + leaf, without doubling a backslash at the end of base. An empty base
// stays empty, so a chain that found nothing does not invent a relative path.
String JoinFolder(const String& base, const char16_t* leaf);

// The first " (x86)" removed: the 64-bit folder derived from the 32-bit one.
String WithoutX86(const String& path);

// "DevicePath" cut at its first ";", with "%SystemRoot%" (any case) replaced.
String DevicePathFrom(const String& value, const String& systemRoot);

// The drive letter of "BootDir": upper-cased when the text starts with a letter
// and ":", else 'C'.
char BootLetterFrom(const String& bootDir);

} // namespace vd
