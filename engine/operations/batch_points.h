#pragma once
// The batch files the installation runs at fixed points of its sequence. The
// runner that writes and starts them is set here; without one, every batch
// point does nothing. Portable.
#include "core/string.h"

namespace vd {

// script: narrow text (code page 1252); name: the title it runs under, null for
// none; quiet: hidden, without pauses.
using BatchRunner = void (*)(const String& script, const char* name, bool quiet);
void SetBatchRunner(BatchRunner runner);

// The script of a batch point: the package's text, a CR LF after it unless it
// is empty or already ends in white space, then the commands from the command
// line.
String ComposeBatchScript(const String& packageText, const String& commandLineText);

// Hands the script to the runner when it has a character other than white
// space. Returns whether it was handed on.
bool RunBatchPoint(const String& script, const char* name, bool quiet);

} // namespace vd
