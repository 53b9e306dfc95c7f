#pragma once
// Questions to the user, for both roads. BoxPrompt asks with the system's
// message boxes; the wizard brings its own with translated buttons.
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
    // The information box, in the foreground.
    virtual void Inform(const String& text, const String& title) = 0;
};

// Windows: the plain message boxes.
class BoxPrompt final : public Prompt {
  public:
    bool AskYesNo(const String& text, const String& title, bool front) override;
    bool AskRetryCancel(const String& text, const String& title) override;
    void Inform(const String& text, const String& title) override;
};

} // namespace vd
