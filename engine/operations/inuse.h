#pragma once
// Files in use (Windows): when a file cannot be written in place, its new
// content goes into a temporary file beside it, which replaces it at the next
// restart. The temporary file takes the security of the target's folder, so
// the file that lands there has that folder's ordinary rights.
#include <stdint.h>

#include "core/string.h"
#include "package/date_time.h"

namespace vd {

struct InstallSettings;

// The continuation of WriteInstalledFile after its third failure. `lastError`:
// the system error of the last attempt; `replaceAllowed`: the file existed and
// was compared, or ProductFlags bit 11. On success the report goes to the log,
// ProductFlags bit 14 (restart needed) is set and `registered` becomes true;
// otherwise the report goes to `errors` (ANSI). Always returns false.
bool ReplaceAtRestart(InstallSettings& settings, const String& path, const uint8_t* data,
                      int32_t size, const DateTime& stamp, uint32_t lastError, bool replaceAllowed,
                      String& errors, bool* registered);

// Registers the move of `source` onto `target` (replacing it) for the next
// restart. True when registered, with the last error ERROR_BUSY.
bool MoveAtRestart(const String& source, const String& target);

} // namespace vd
