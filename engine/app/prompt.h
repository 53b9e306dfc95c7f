#pragma once
// Questions, warnings and error boxes for the user, on both roads. BoxPrompt
// uses the system's message boxes.
#include "core/string.h"

namespace vd {

class Prompt {
  public:
    virtual ~Prompt() = default;
    // Yes/No with the question icon; true for Yes. `front`: the box comes to the
    // foreground (at the end, when our own windows may be gone).
    virtual bool AskYesNo(const String& text, const String& title, bool front) = 0;
    // Retry/Cancel with the exclamation icon; true for Retry.
    virtual bool AskRetryCancel(const String& text, const String& title) = 0;
    // OK/Cancel with the question icon; true for OK.
    virtual bool AskOkCancel(const String& text, const String& title) = 0;
    // The information box, in the foreground.
    virtual void Inform(const String& text, const String& title) = 0;
    // OK with the exclamation icon.
    virtual void Warn(const String& text, const String& title) = 0;
    // An error box titled like the fatal one; blank texts are not shown. The
    // caller has decided that automatic mode lets it show.
    virtual void ShowError(const String& text) = 0;
};

// Windows: the plain message boxes.
class BoxPrompt final : public Prompt {
  public:
    bool AskYesNo(const String& text, const String& title, bool front) override;
    bool AskRetryCancel(const String& text, const String& title) override;
    bool AskOkCancel(const String& text, const String& title) override;
    void Inform(const String& text, const String& title) override;
    void Warn(const String& text, const String& title) override;
    void ShowError(const String& text) override;
};

} // namespace vd
