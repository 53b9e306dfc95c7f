#pragma once
// The uninstall road.
#include "core/string.h"

namespace vd {

// Removes the product recorded under `productName`. True when it was removed.
bool RunUninstaller(const String& productName);

// After a successful removal: the uninstall notification and the self-removal batch.
void FinishUninstall();

} // namespace vd
