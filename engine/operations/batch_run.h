#pragma once
// Running a batch: its text in "SETUPBAT.BAT" (in the installation folder, or
// the temporary folder while that does not exist yet), the command processor
// on it, hidden and without PAUSE lines when quiet, its output captured into
// the log when it runs under a title (Windows).
#include "operations/batch_points.h"
#include "operations/variables.h"

namespace vd {

// What a road lends the runner: its values and how it shows a failure.
class BatchHost {
  public:
    virtual ~BatchHost() = default;
    virtual const VariableState& Variables() = 0;
    // Automatic mode, in which PAUSE lines go even from a batch that shows.
    virtual bool Automatic() = 0;
    // A failure text (UTF-16); the road shows it unless its mode keeps quiet.
    virtual void ShowError(const String& text) = 0;
};

// `script` narrow (code page 1252), `title` null for none. True when there was
// nothing to run or the batch was started (its exit code is not looked at);
// false when it could not be written or started, or the command processor is
// missing. Every failure is in the log.
bool RunBatch(BatchHost& host, const String& script, bool quiet, const char* title);

// %ComSpec% when it names something, else cmd.exe in the system folder
// (command.com in the Windows folder on the Windows 95 family). UTF-16.
String FindCommandProcessor();

class CommandBatchRunner final : public BatchRunner {
  public:
    explicit CommandBatchRunner(BatchHost& host) : host_(host) {}
    void Run(const BatchPoint& point) override {
        RunBatch(host_, BatchPointScript(point), point.quiet, point.name);
    }

  private:
    BatchHost& host_;
};

} // namespace vd
