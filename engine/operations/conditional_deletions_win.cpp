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

// The entry's pattern with its variables, absolute from the installation folder.
String EntryPattern(const FileDeletion& entry, const ConditionalDeletionRun& run) {
    // The narrow expansion always reads back as the UTF-16 one of the same text,
    // which the engine has already.
    String wide = Utf16FromNarrowForm(entry.pattern.CStr(), entry.pattern.Length());
    ExpandVariables(run.variables, wide);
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

// Each file of one entry's pattern, as the search finds it: a file may go
// while its folder is being read.
class EntryFiles final : public FileSearchCollector {
  public:
    EntryFiles(const FileDeletion& entry, ConditionalDeletionRun& run) : entry_(entry), run_(run) {}
    void Found(const FileSearchEntry& file) override {
        DeletionCandidate candidate;
        candidate.modified = StampFromFileTime(file.lastWriteTime);
        candidate.size = uint64_t(file.size);
        bool met = false;
        error = TestDeletionCondition(entry_.condition, entry_.conditionValue, candidate, met);
        if (error != 0) {
            stop = true;
            return;
        }
        if (!met) return;
        anyMet = true;
        if (DeleteFound(file, entry_.flags, run_)) handled = true;
    }
    int error = 0;
    bool anyMet = false;
    bool handled = false;

  private:
    const FileDeletion& entry_;
    ConditionalDeletionRun& run_;
};

} // namespace

int RunConditionalDeletions(Vector<FileDeletion>& entries, ConditionalDeletionRun& run) {
    int result = 0;
    bool anyMet = false;
    for (int32_t i = 0; i < entries.Count();) {
        const FileDeletion& entry = entries[i];
        bool handled = false;
        if (DeletionAppliesTo(entry.flags, run.installing)) {
            EntryFiles files(entry, run);
            SearchFiles(EntryPattern(entry, run), kSearchQuiet | kSearchNoMessages, files);
            anyMet = anyMet || files.anyMet;
            handled = files.handled;
            if (files.error != 0) {
                // The installation stops at a corrupt package; the uninstaller
                // keeps the entry and goes on with the others.
                if (run.installing) return files.error;
                result = files.error;
                handled = false;
            }
        }
        if (handled && !run.installing)
            entries.Remove(i);
        else
            i++;
    }
    if (anyMet && run.installing) LogText("\r\n");
    return result;
}

} // namespace vd
