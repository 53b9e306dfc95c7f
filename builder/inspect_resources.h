#pragma once
// inspect's view of the program itself: the icon windows show for setup.exe
// (icon group 1: each frame's size, depth and format) and its version resource
// (the numbers and the strings).

#include <cstdint>
#include <span>

#include "inspect_report.h"

namespace vd::builder {

// `image` is the file up to the package section. A damaged resource tree is
// reported as an "error" text in the group; it does not fail the inspection.
// `engine`, when given, is the one the builder carries: a wizard picture that
// differs from its own is reported as replaced.
void ReportResources(Report& r, std::span<const std::uint8_t> image,
                     std::span<const std::uint8_t> engine = {});

} // namespace vd::builder
