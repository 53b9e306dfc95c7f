#pragma once
// The support offer of the uninstall entry: an address offered instead of
// uninstalling. The uninstaller opens it in the browser, so only a plain web
// address is taken; anything else is ignored. Portable.
#include "core/string.h"

namespace vd {

// UTF-16 text; blanks around it are ignored. True for "http://" or "https://"
// (any case) followed by a host of letters, digits, "-" and "." in labels of 1
// to 63 characters (not beginning or ending with "-"), or a bracketed IPv6
// address; then an optional port of 1 to 65535 and a path, query or fragment
// without blanks or control characters. A user name before the host ("@") is
// refused: it would let the text show one site and open another.
bool IsSupportOfferAddress(const String& text);

} // namespace vd
