#pragma once
// Packages for the writer's round-trip tests: settings with every field set,
// files of every kind, and the engine's own decoder run over the result.

#include <string>
#include <vector>

#include "package/file_record.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package_writer.h"
#include "settings_fields_fixture.h"

namespace vd::builder::test {

// Distinct, non-default values in every field and list (conditional fields
// present: copyright, master product, bitmap, uninstall support), every flag
// bit, the long forms of the length prefixes and a message table.
InstallSettings FullSettings();
// The least a package needs: one language and its messages.
using settingstest::MinimalSettings;

// One file of each kind, with shortcut fields, an MSI level, stamps with and
// without date or time, and sizes from empty to several blocks.
std::vector<PackageFile> FilesOfEveryKind();

// What the engine's decoder makes of an installer.
struct Decoded {
    int error = 0; // first failing step's result; 0 when all passed
    int step = 0;  // which step: 1 locate ... 8 finish
    InstallSettings settings;
    PackageHeader header;
    PeLayout layout;
    std::vector<FileRecord> records;
    UninstallerImage uninstaller;
};
Decoded Decode(const std::vector<std::uint8_t>& installer);

// The first stream field in which two settings differ ("" when none does).
using settingstest::FirstDifference;

} // namespace vd::builder::test
