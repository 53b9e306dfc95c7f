#pragma once
// System restore points around an installation, and the COM security the
// restore service needs (Windows). Failures come with a text for the log
// (UTF-16) that says why.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// CoInitializeSecurity for the process: administrators, local service, network
// service, self and local system may call us (execute rights), packet privacy,
// identify impersonation. COM must be initialised on the thread. Once it has
// succeeded, later calls succeed at once (the system allows it only once).
bool InitializeComSecurity(String& error);

// Begins a restore point (an application installation) named by `description`
// (UTF-16, at most 255 characters are used) and keeps its sequence number.
bool BeginRestorePoint(const String& description, String& error);
// Ends the restore point begun above, then forgets it; with none begun there is
// nothing to do and the result is true.
bool EndRestorePoint();
// The sequence number kept, 0 when none.
int64_t PendingRestorePoint();

// Tests stand in for SRSetRestorePointW (null: the system's, looked up in
// "srclient.dll"). The function receives RESTOREPOINTINFOW and STATEMGRSTATUS.
using RestorePointFunction = int(__stdcall*)(void* info, void* status);
void SetRestorePointFunctionForTesting(RestorePointFunction fn);

} // namespace vd
