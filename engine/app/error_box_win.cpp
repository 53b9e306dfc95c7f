#include "app/error_box.h"

#include <windows.h>

#include "app/commandline.h"
#include "app/exit.h"
#include "core/fatal.h"
#include "core/own_program.h"
#include "core/win.h"

namespace vd {

namespace {

constexpr int kErrorCaptionMessage = 21;

// Process-wide: the fatal box, reached from the fatal handler in any layer, takes
// its caption through it.
MessageLookup g_lookup = nullptr;

bool IsBlank(const char16_t* s) {
    for (; s && *s; ++s)
        if (*s != u' ' && *s != u'\t' && *s != u'\r' && *s != u'\n') return false;
    return true;
}

void ShowErrorBox(const char16_t* text) {
    String caption = ErrorCaption();
    MessageBoxW(nullptr, W(text), W(caption.WStr()), MB_OK | MB_ICONERROR);
}

// The package's narrow texts are code page 1252 whatever the system's code page.
void InstallerFatalHandler(const char* text) {
    String wide;
    Utf16FromCodePage(wide, text, String::kMeasure, kCodePage1252);
    ShowFatalBox(wide.WStr());
}

} // namespace

void SetMessageLookup(MessageLookup lookup) {
    g_lookup = lookup;
}

String InstallerMessage(int number) {
    return g_lookup ? g_lookup(number) : String();
}

String ErrorCaption() {
    String caption = InstallerMessage(kErrorCaptionMessage);
    if (caption.IsEmpty()) caption.AssignW(u"Error");
    return caption;
}

void InstallFatalHandler() {
    SetFatalHandler(&InstallerFatalHandler);
}

void ShowFatalBox(const char16_t* text) {
    ShowErrorBox(text);
    ExitWithOutcome(RunOutcome::Failed);
}

void ShowUsage(const String& message) {
    String usage = FormatUsage(message, OwnProgramFileName().WStr());
    ShowFatalBox(usage.WStr());
}

bool ShowInstallerError(const char16_t* text, bool quiet) {
    if (IsBlank(text) || quiet) return false;
    ShowErrorBox(text);
    return true;
}

} // namespace vd
