#pragma once
// This program's own file (Windows): both roads, the uninstall entry and the
// variables name it.
#include "core/string.h"

namespace vd {

// The program's own path (UTF-16) and its file name without the folder; empty
// when the system cannot say.
String OwnProgramPath();
String OwnProgramFileName();

} // namespace vd
