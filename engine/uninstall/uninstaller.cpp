#include "uninstall/uninstaller.h"

namespace vd {

// The uninstall road removes nothing: it reports no removal, so nothing follows.
bool RunUninstaller(const String&) {
    return false;
}

void FinishUninstall() {}

} // namespace vd
