#pragma once
// The batch files the installation runs at fixed points of its sequence,
// handed to the run's BatchRunner. Until the runner that writes and starts them
// comes, SilentBatchRunner lets every batch point do nothing. Portable.
#include "core/string.h"

namespace vd {

class BatchRunner {
  public:
    virtual ~BatchRunner() = default;
    // script: narrow text (code page 1252); name: the title it runs under, null
    // for none; quiet: hidden, without pauses.
    virtual void Run(const String& script, const char* name, bool quiet) = 0;
};

class SilentBatchRunner final : public BatchRunner {
  public:
    void Run(const String&, const char*, bool) override {}
};

// The script of a batch point: the package's text, a CR LF after it unless it
// is empty or already ends in white space, then the commands from the command
// line.
String ComposeBatchScript(const String& packageText, const String& commandLineText);

// Hands the script to the runner when it has a character other than white
// space. Returns whether it was handed on.
bool RunBatchPoint(BatchRunner& runner, const String& script, const char* name, bool quiet);

} // namespace vd
