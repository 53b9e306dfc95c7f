#pragma once
// Message boxes whose buttons speak the package's language (Windows): Yes,
// No, Cancel and Retry take their texts from a message table, the box is
// centred over its owner (or the work area) and its buttons are laid out again
// as a row wide enough for the translated texts. TranslatedPrompt puts them
// behind the Prompt interface, so a road swaps BoxPrompt for it.
#include <windows.h>

#include "app/prompt.h"
#include "core/string.h"

namespace vd {

// Where the texts come from: the package's message table on the install road,
// Uninstall.DAT's on the uninstall road. Text(n) is UTF-16, empty when the
// table has no message n (the system's text then stays on the button).
class MessageTexts {
  public:
    virtual ~MessageTexts() = default;
    virtual String Text(int number) const = 0;
};

// The texts of the message table of the current language (Message(n)).
class LoadedMessages final : public MessageTexts {
  public:
    String Text(int number) const override;
};

// MessageBoxW with the translated buttons: `flags` are the MB_ flags (buttons,
// MB_ICONQUESTION / MB_ICONWARNING / MB_ICONERROR / MB_ICONINFORMATION,
// MB_SETFOREGROUND, MB_TOPMOST); `owner` may be null: then the background window
// owns it when there is one. Returns the IDxxx of the button pressed (0 when the
// box could not be shown). `programIcon`: the box carries the program's small icon
// and a Close item, like the wizard's pages.
int ShowTranslatedBox(const MessageTexts& texts, const String& text, const String& caption,
                      UINT flags, HWND owner, bool programIcon = false);

// Whether the boxes' buttons carry their icons, after a space (the package's
// button-icon flag; each road sets it once it knows the flag).
void SetBoxButtonIcons(bool on);

// Widens the visible push buttons of `window` to fit their texts, keeping their
// order and gaps, and puts the row at the right edge (one dialog base unit in). A
// row wider than the window widens the window within the work area; what still
// does not fit is taken from the buttons' widths in equal shares. Message boxes, and the
// wizard's small question dialogs, call it once when first shown.
void LayOutButtonRow(HWND window);

// The Prompt of both roads once a message table is known. Boxes are owned by
// SetOwner's window, else the open progress window, else the background window.
class TranslatedPrompt final : public Prompt {
  public:
    explicit TranslatedPrompt(const MessageTexts& texts) : texts_(texts) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    bool AskYesNo(const String& text, const String& title, bool front) override;
    bool AskRetryCancel(const String& text, const String& title) override;
    bool AskOkCancel(const String& text, const String& title) override;
    void Inform(const String& text, const String& title) override;
    void Warn(const String& text, const String& title) override;
    void ShowError(const String& text) override;

  private:
    HWND Owner() const;

    const MessageTexts& texts_;
    HWND owner_ = nullptr;
};

} // namespace vd
