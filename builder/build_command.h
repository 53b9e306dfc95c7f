#pragma once
// `veldrane build`: loads the project, reports its warnings, writes the installer and
// says what it wrote (a summary line, --verbose, --quiet or --json).
#include "cli.h"
#include "cli_options.h"

#include <cstdint>
#include <span>

namespace vd::builder {

const CommandSyntax& BuildCommandSyntax();
int RunBuild(const Invocation& in, std::span<const std::uint8_t> builtInEngine, CliStreams& io);

// "1,234,567".
std::string GroupedNumber(std::uint64_t n);

} // namespace vd::builder
