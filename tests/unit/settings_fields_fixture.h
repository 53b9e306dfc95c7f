#pragma once
// Settings for tests, made from the field table (settings_fields.h), so a new
// field is set and compared by every round trip without touching a test.

#include <string>

#include "package/settings.h"

namespace settingstest {

// A valid small model: ProductName "Demo", one language "English" and
// `messages` texts "m0", "m1", ...
vd::InstallSettings MinimalSettings(int messages = 2);

// Every stream field set to a value of its own: texts name their field in
// their form (with a character beyond ASCII), numbers count the rows, limited
// numbers are at their limit, records and lists hold entries made the same
// way. Every condition is met, so the conditional fields are present.
void FillEveryField(vd::InstallSettings& s);

// The first stream field in which a and b differ, such as "Shortcuts[1].icon"
// ("" when none does). Derived fields are not compared.
std::string FirstDifference(const vd::InstallSettings& a, const vd::InstallSettings& b);

} // namespace settingstest
