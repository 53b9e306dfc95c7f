#include "app/prompt.h"

#include <windows.h>

#include "app/error_box.h"
#include "core/win.h"

namespace vd {

namespace {

int Box(const String& text, const String& title, UINT type) {
    return MessageBoxW(nullptr, W(text.WStr()), W(title.WStr()), type);
}

} // namespace

bool BoxPrompt::AskYesNo(const String& text, const String& title, bool front) {
    // MessageBoxW returns 0 when it cannot show the box, which counts as No.
    return Box(text, title, MB_YESNO | MB_ICONQUESTION | (front ? MB_SETFOREGROUND : 0)) == IDYES;
}

bool BoxPrompt::AskRetryCancel(const String& text, const String& title) {
    return Box(text, title, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY;
}

bool BoxPrompt::AskOkCancel(const String& text, const String& title) {
    return Box(text, title, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void BoxPrompt::Inform(const String& text, const String& title) {
    Box(text, title, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void BoxPrompt::Warn(const String& text, const String& title) {
    Box(text, title, MB_OK | MB_ICONEXCLAMATION);
}

void BoxPrompt::ShowError(const String& text) {
    ShowInstallerError(text.WStr(), false);
}

} // namespace vd
