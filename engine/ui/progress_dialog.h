#pragma once
// The progress window of both roads (Windows): the prompt, the bar and a line for
// the file or status being handled, in one of the three layouts. Modeless: each
// update dispatches the pending window messages, and the callers' pause points
// (ProgressReport::WaitForStatus) keep it painted in between.
#include <windows.h>

#include "core/string.h"
#include "package/settings.h"
#include "operations/progress.h"
#include "ui/message_box.h"

namespace vd {

struct ProgressWindowSetup {
    int layout = 2;        // 0 plain, 1 side picture, 2 header band
    String pageText;       // the caption, or the second header line in layout 2
    String generalTitle;   // the caption in layout 2
    String windowTitle;    // the first header line
    String prompt;         // above the bar
    uint32_t align = 27;   // bits 0-1 across, bits 3-4 down: 1 start, 2 end, 3 centre
    bool wholeScreen = false; // aligned inside the screen rather than the work area
    // Null: Cancel stays disabled. Called when the user confirmed Cancel (message
    // 28); it may end the process.
    void (*onCancel)(void* context) = nullptr;
    void* context = nullptr;
    HWND owner = nullptr;
    // The product's flags (button icons); null on the uninstall road.
    const InstallSettings* settings = nullptr;
};

class ProgressDialog final : public ProgressView {
  public:
    // `texts` gives Cancel and the Cancel question their texts.
    explicit ProgressDialog(const MessageTexts& texts) : texts_(texts) {}
    ~ProgressDialog() override { Close(); }
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // Shows the window aligned as asked, with the program's icons. False when it
    // could not be created (the run goes on without it).
    bool Open(const ProgressWindowSetup& setup);
    // The file being handled (UTF-16), on the line under the bar.
    void ShowFile(const String& path);
    // Status texts share the file line: the prompt above the bar stays.
    void ShowStatus(const String& text) override;
    void ShowPercent(int percent) override;
    void Close();

    HWND Window() const { return window_; }
    bool IsOpen() const { return window_ != nullptr; }

  private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void AskCancel();

    const MessageTexts& texts_;
    HWND window_ = nullptr;
    void (*onCancel_)(void*) = nullptr;
    void* context_ = nullptr;
};

// The progress window while one is open (the owner of the boxes), else null.
HWND OpenProgressWindow();

} // namespace vd
