#pragma once
// The builder's command line: build, inspect, new, --help, --version.
// Exit codes: 0 success, 1 errors, 2 usage errors.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace vd::builder {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool progressOnTerminal = true; // draw the build's progress when stderr is a terminal
};

// `engine` is the engine the builder carries (empty when it was built without one).
int RunCli(const std::vector<std::string>& args, std::span<const std::uint8_t> engine,
           CliStreams streams);

std::string UsageText();

} // namespace vd::builder
