#pragma once
// The rules of the package's conditional deletions (FileDeletion entries):
// which phase an entry belongs to, whether a found file meets its condition,
// whether it goes now or at the next restart, and the lines that report it.
// Portable: the file's facts come in as arguments. Texts are UTF-16.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/date_time.h"
#include "package/settings.h"

namespace vd {

// The corrupt-package error number of a date condition whose value is no date.
constexpr int kErrorDeletionDate = 65;

// A date, year first, with "-", "/" or "." between its parts ("2024-03-07"),
// then optionally blanks or a "T" and a time "HH:MM" or "HH:MM:SS". False
// unless the date is a real one. A missing or impossible time of day leaves
// the time out (hour -1), so that only the dates count.
bool ParseDeletionDate(const String& narrow, DateTime& out);

// Flag bit 2 during the installation, bit 3 during the uninstallation.
bool DeletionAppliesTo(uint8_t flags, bool installing);

// What a condition looks at: the file's last-modified time (in the time zone
// the values are written in) and its size.
struct DeletionCandidate {
    DateTime modified;
    uint64_t size = 0;
};

// 1 date equal, 2 as new or newer, 3 as old or older (with the time when the
// value has one, where less than 2 seconds apart is equal as for file stamps;
// else by date alone); 4 size equal, 5 at least, 6
// at most (the value a 32-bit signed decimal number); any other condition
// always holds. Returns 0 and sets `met`, or kErrorDeletionDate.
int TestDeletionCondition(int condition, const String& value, const DeletionCandidate& file,
                          bool& met);

// Flag bit 0 keeps the file until the next restart.
bool DeletesAtOnce(uint8_t flags);
// A file not deleted now is scheduled for the restart with bit 0 or bit 1.
bool SchedulesAtRestart(uint8_t flags, bool deletedNow);

// The installation's log lines (CR LF ended); `error` is the system's text.
String DeletedFileLine(const String& path);
// With bit 0 the line ends in "."; else ": " and the error.
String DeletedAfterRestartLine(const String& path, uint8_t flags, const String& error);
String DeleteFailedLine(const String& path, const String& error);
// The InstallErrors entry when the restart cannot take the deletion.
String RestartRegistrationFailedText(const String& path, const String& error);

struct VariableState;

// Windows: one phase's run of the entries.
struct ConditionalDeletionRun {
    const String& installDir;       // UTF-16; relative patterns start here
    const VariableState& variables; // the patterns' %variables%
    bool installing;
    String* errors = nullptr;   // InstallErrors while installing
    bool restartNeeded = false; // a deletion was scheduled for the restart
};

// Carries out the entries of the phase: each pattern's files that meet the
// condition are deleted now or scheduled for the restart. Uninstalling: the
// entries whose files were handled are taken out of `entries` (so the rewritten
// Uninstall.DAT no longer holds them). Returns 0, or kErrorDeletionDate
// (installing: the caller reports a corrupt package).
int RunConditionalDeletions(Vector<FileDeletion>& entries, ConditionalDeletionRun& run);

} // namespace vd
