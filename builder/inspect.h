#pragma once
// `veldrane inspect`: reads an installer with the engine's own decoder,
// verifying every checksum on the way, and prints what the package holds
// (header, flag words by name, settings, languages, file records) as text or
// as one JSON object.

#include <filesystem>
#include <ostream>

namespace vd::builder {

// Returns the exit code: 0 when the package decoded cleanly, 1 when the file
// cannot be read or the package is damaged ("error: corrupt package (error N)"
// on err).
int InspectInstaller(const std::filesystem::path& path, bool json, std::ostream& out,
                     std::ostream& err);

} // namespace vd::builder
