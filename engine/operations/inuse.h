#pragma once
// Files in use (Windows): when a file cannot be written in place, its new
// content goes into a temporary file beside it, which replaces it at the next
// restart. The temporary file takes the security of the target's folder, so
// the file that lands there has that folder's ordinary rights.
//
// Error convention: ReplaceAtRestart returns its outcome, which must be looked at,
// with its report in the log or in `errors`; MoveAtRestart returns a bool and leaves
// the system's last error.
#include <stdint.h>

#include "core/string.h"
#include "package/date_time.h"

namespace vd {

struct InstallSettings;
struct FileData;

// The formatter takes an attribute here for the start of an initialiser.
// clang-format off
enum class [[nodiscard]] ReplaceOutcome { Failed, Registered };
// clang-format on

// The continuation of WriteInstalledFile after its third failure. `lastError`:
// the system error of the last attempt; `replaceAllowed`: the file existed and
// was compared, or pf::kReplaceAnyInUse. Registered: the report went to the log and
// pf::kRestartNeeded is set. Failed: the report went to `errors`
// (ANSI).
ReplaceOutcome ReplaceAtRestart(InstallSettings& settings, const String& path, FileData& data,
                                const DateTime& stamp, uint32_t lastError, bool replaceAllowed,
                                String& errors);

// Registers the move of `source` onto `target` (replacing it) for the next
// restart. True when registered, with the last error ERROR_BUSY.
bool MoveAtRestart(const String& source, const String& target);

} // namespace vd
