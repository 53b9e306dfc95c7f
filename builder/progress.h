#pragma once
// A progress bar for long builds. It draws only on a terminal and only for payloads
// large enough to take a while, so scripted builds and small ones stay quiet.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vd::builder {

// Platform questions about the stream (progress_terminal_*.cpp).
bool IsTerminal(std::FILE* stream);
int TerminalColumns(std::FILE* stream); // 80 when unknown

class TerminalProgress {
  public:
    static constexpr std::uint64_t kDefaultThreshold = 64ull << 20;

    // `label` leads the line, e.g. the output file's name.
    TerminalProgress(std::FILE* out, std::string label, bool enabled,
                     std::uint64_t threshold = kDefaultThreshold, int columns = 80);
    ~TerminalProgress();

    void Update(std::uint64_t done, std::uint64_t total);
    // Clears the bar, leaving the terminal as it was.
    void Finish();

    // The line for a state, without the carriage return; for tests.
    static std::string Line(const std::string& label, std::uint64_t done, std::uint64_t total,
                            int columns);

  private:
    std::FILE* out_;
    std::string label_;
    bool enabled_;
    std::uint64_t threshold_;
    int columns_;
    int lastPermille_ = -1;
    bool drawn_ = false;
};

} // namespace vd::builder
