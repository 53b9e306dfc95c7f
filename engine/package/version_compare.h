#pragma once
// Dotted-version comparison: each text becomes a list of numbers (runs of
// ASCII digits) and one suffix letter (the last ASCII letter); a "." before
// any number adds a 0; everything else only separates. Lists compare number
// by number; a list that ends first is lower; equal lists compare by their
// letters (none counts as 0). So 1.10 > 1.9, 1.0 < 1.0.0, 2.0b > 2.0a > 2.0.

namespace vd {

// Negative, zero or positive as a is lower than, equal to or higher than b.
int CompareVersions(const char* a, const char* b);

} // namespace vd
