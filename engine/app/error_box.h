#pragma once
// The installer's message boxes for errors (Windows): the fatal-error handler, the
// usage text, and the error message of the install sequence.
#include "core/string.h"
#include "package/messages.h"

namespace vd {

// The message table arrives with the package; until the package code installs its
// lookup, captions fall back to "Error". The lookup returns UTF-16, empty when the
// table has no such message.
using MessageLookup = String (*)(int number);
void SetMessageLookup(MessageLookup lookup);
// Message `number`, empty when there is no table yet.
String InstallerMessage(int number);
inline String InstallerMessage(Msg m) {
    return InstallerMessage(int(m));
}

// Message 21, or "Error" when it is empty.
String ErrorCaption();

// The handler for the core's narrow fatal path: the text (code page 1252) in an error
// box, then the Failed end (1 before the package says otherwise).
void InstallFatalHandler();
[[noreturn]] void ShowFatalBox(const char16_t* text);

// The message, the usage text naming this program, and the end with exit code 1 (the
// package, which could ask for other codes, is not read yet).
[[noreturn]] void ShowUsage(const String& message);

// An error box titled like the fatal one. Empty or blank texts are not shown, nor is
// anything when `quiet` (the run's automatic mode, unless the product asks for error
// boxes in it). Returns whether it showed.
bool ShowInstallerError(const char16_t* text, bool quiet);

} // namespace vd
