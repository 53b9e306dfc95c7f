#pragma once
// The progress dialog "ProgressDlg3" (Windows): a header band with two lines,
// a prompt, the progress bar and a line for the file being handled. Modeless:
// each update dispatches the pending window messages, and the callers' pause
// points (ProgressReport::WaitForStatus) keep it painted in between.
#include <windows.h>

#include "core/string.h"
#include "operations/progress.h"
#include "ui/message_box.h"

namespace vd {

class ProgressDialog final : public ProgressView {
  public:
    // `texts` gives the Cancel button its text (message 49).
    explicit ProgressDialog(const MessageTexts& texts) : texts_(texts) {}
    ~ProgressDialog() override { Close(); }
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // Shows the dialog centred in the work area, with the program's icons. All
    // texts UTF-16: the window caption, the header's two lines, the prompt.
    // False when it could not be created (the run goes on without it).
    bool Open(const String& caption, const String& header1, const String& header2,
              const String& prompt, HWND owner = nullptr);
    // The file being handled, on the line under the bar.
    void ShowFile(const String& path);
    // Status texts share the file line: the prompt above the bar stays.
    void ShowStatus(const String& text) override;
    void ShowPercent(int percent) override;
    void Close();

    HWND Window() const { return window_; }
    bool IsOpen() const { return window_ != nullptr; }

  private:
    const MessageTexts& texts_;
    HWND window_ = nullptr;
};

} // namespace vd
