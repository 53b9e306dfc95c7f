#pragma once
// The batch files the installation runs at fixed points of its sequence,
// handed to the run's BatchRunner as they stand in the package; the runner
// makes the script (BatchPointScript) only when it runs one. With
// SilentBatchRunner every batch point does nothing. Portable.
#include "core/string.h"

namespace vd {

// One batch point. The texts are narrow (code page 1252): the package's, and
// the commands the command line adds (null for a point without them, whose
// text runs as it stands). name: the title it runs under, null for none;
// quiet: hidden, without pauses.
struct BatchPoint {
    const String& packageText;
    const String* commandLineText;
    const char* name;
    bool quiet;
};

class BatchRunner {
  public:
    virtual ~BatchRunner() = default;
    virtual void Run(const BatchPoint& point) = 0;
};

class SilentBatchRunner final : public BatchRunner {
  public:
    void Run(const BatchPoint&) override {}
};

// The script of a batch point: the package's text, a CR LF after it unless it
// is empty or already ends in white space, then the commands from the command
// line.
String ComposeBatchScript(const String& packageText, const String& commandLineText);

// The script of the point; empty when it has no character other than white
// space (the point then runs nothing).
String BatchPointScript(const BatchPoint& point);

} // namespace vd
