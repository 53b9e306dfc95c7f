/*
 * Carries out one phase's deletion entries on the disk. For each entry of the phase the pattern is
 * expanded and made absolute, the search collects the matching files, and those that pass
 * TestDeletionCondition go to DeleteFound, which deletes them or schedules them for the restart.
 * The run structure carries the phase in and the need for a restart out. Log lines and error
 * entries are written only while installing; uninstalling shortens the entry list instead.
 */
#include <windows.h>

#include "core/fileops.h"
#include "core/filesearch.h"
#include "core/paths.h"
#include "core/syserror.h"
#include "core/win.h"
#include "operations/conditional_deletions.h"
#include "operations/files_rules.h"
#include "operations/variables.h"
#include "records/install_log.h"

namespace vd {

namespace {

class FoundFiles final : public FileSearchCollector {
  public:
    void Found(const FileSearchEntry& entry) override { files.Append(entry); }
    Vector<FileSearchEntry> files;
};

// The entry's pattern with its variables, absolute from the installation folder.
String EntryPattern(const FileDeletion& entry, const ConditionalDeletionRun& run) {
    // The variables are expanded in place, so this works on a copy and the entry keeps its pattern
    // as written.
    String narrow(entry.pattern);
    ExpandVariablesNarrow(run.variables, narrow);
    String wide = Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
    String full;
    MakeAbsolutePathW(full, wide, run.installDir, kAnyBase);
    return full;
}

// The attributes that would stop the deletion or hide the file from it.
void ClearProtection(const String& path, uint32_t attributes) {
    const DWORD protecting =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (!(attributes & protecting)) return;
    DWORD rest = attributes & ~protecting;
    // Zero is not a way to say "no attributes" to this call: a file that was only read-only leaves
    // nothing and gets FILE_ATTRIBUTE_NORMAL, while a read-only archive file keeps its archive
    // bit.
    SetFileAttributesW(W(path.WStr()), rest ? rest : FILE_ATTRIBUTE_NORMAL);
}

void Log(const ConditionalDeletionRun& run, const String& line) {
    if (run.installing) LogTextW(line);
}

// One file that met its condition; true when it went or was scheduled.
bool DeleteFound(const FileSearchEntry& file, uint8_t flags, ConditionalDeletionRun& run) {
    const String& path = file.name;
    ClearProtection(path, file.attributes);
    bool deleted = false;
    String error;
    if (DeletesAtOnce(flags)) {
        deleted = DeleteFileWithOptions(path, 0);
        if (deleted) {
            Log(run, DeletedFileLine(path));
            return true;
        }
        // Fetched right after the failed deletion, before another system call can replace the last
        // error.
        error = LastSystemErrorText();
    }
    if (!SchedulesAtRestart(flags, deleted)) {
        Log(run, DeleteFailedLine(path, error));
        return false;
    }
    Log(run, DeletedAfterRestartLine(path, flags, error));
    if (DeleteFileWithOptions(path, DeleteFlags::kAtRestart)) {
        run.restartNeeded = true;
        return true;
    }
    if (run.installing && run.errors)
        run.errors->Append(RestartRegistrationFailedText(path, LastSystemErrorText()));
    return false;
}

} // namespace

int RunConditionalDeletions(Vector<FileDeletion>& entries, ConditionalDeletionRun& run) {
    int result = 0;
    bool anyMet = false;
    for (int32_t i = 0; i < entries.Count();) {
        const FileDeletion& entry = entries[i];
        bool handled = false;
        if (DeletionAppliesTo(entry.flags, run.installing)) {
            FoundFiles found;
            // The search has ended before the first file is touched, so deleting does not disturb
            // the enumeration.
            SearchFiles(EntryPattern(entry, run), kSearchQuiet | kSearchNoMessages, found);
            for (const FileSearchEntry& file : found.files.Elements()) {
                DeletionCandidate candidate;
                candidate.modified = StampFromFileTime(file.lastWriteTime);
                candidate.size = uint64_t(file.size);
                bool met = false;
                int error =
                    TestDeletionCondition(entry.condition, entry.conditionValue, candidate, met);
                // The value is the same for all files of an entry, so a bad date shows at the
                // first file found, before anything of this entry is deleted. A pattern that finds
                // no file never has its value checked.
                if (error != 0) {
                    // The installation stops at a corrupt package; the uninstaller
                    // keeps the entry and goes on with the others.
                    if (run.installing) return error;
                    result = error;
                    break;
                }
                if (!met) continue;
                anyMet = true;
                if (DeleteFound(file, entry.flags, run)) handled = true;
            }
        }
        // Removing an entry moves the next one to position i, so i advances only when the entry
        // stays. The reference `entry` points into the vector and must not be used after the
        // removal.
        if (handled && !run.installing)
            entries.Remove(i);
        else
            i++;
    }
    // One blank line closes the block of log lines, and only if some file met its condition.
    if (anyMet && run.installing) LogText("\r\n");
    return result;
}

} // namespace vd
