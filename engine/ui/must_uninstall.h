#pragma once
// The dialog "MUSTUNINSTALL" (Windows): the installed version has to go before
// this one can be installed; the user starts its removal or cancels.
#include <windows.h>

#include "core/string.h"

namespace vd {

// The ids of its two buttons, which end it.
enum : int { kMustUninstallRemove = 1001, kMustUninstallCancel = 1003 };

// Modal, owned by `owner`, else by the background window, and centred on that
// (on the work area without one); all texts UTF-16 (an empty button text keeps
// the template's). `programIcon`: the window carries the program's icons;
// `buttonIcons`: the buttons carry theirs, after a space. Returns
// kMustUninstallRemove, or kMustUninstallCancel when cancelled, closed or when
// the dialog could not be shown.
int ShowMustUninstallDialog(const String& caption, const String& text, const String& removeButton,
                            const String& cancelButton, bool programIcon, bool buttonIcons,
                            HWND owner);

} // namespace vd
