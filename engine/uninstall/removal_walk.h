#pragma once
// The uninstaller's walk over the removal list of Uninstall.DAT, as a plan the
// machine side carries out: registry values and files in list order (each file
// with the progress it shows), folders collected for removal after the files,
// longest path first so that inner folders go before the folders holding them.
// Portable.
#include <stdint.h>

#include "core/string.h"
#include "core/typename.h"
#include "core/vector.h"

namespace vd {

enum class RemovalLineKind { Skip, Folder, RegistryValue, File };

// A line's kind and its path without the "~" or "!" in front (narrow text form).
// Empty lines, and a bare "~" or "!", are skipped.
struct RemovalLine {
    RemovalLineKind kind = RemovalLineKind::Skip;
    String path;
};
RemovalLine ClassifyRemovalLine(const String& line);

// The progress of the file line at index `passed` of a list of `total` lines:
// 11 plus the whole part of 81 * passed / total (11 to 91).
int32_t FileLineProgress(int32_t passed, int32_t total);

// A registry value or a file, in list order.
struct RemovalStep {
    RemovalLineKind kind = RemovalLineKind::File;
    String path;          // narrow text form, as recorded
    int32_t progress = 0; // files only
};

struct RemovalPlan {
    Vector<RemovalStep> steps;
    Vector<String> folders; // UTF-16, longest first
};
RemovalPlan PlanRemovalWalk(const Vector<String>& lines);

// Longest first; folders of equal length keep their order.
void SortFoldersLongestFirst(Vector<String>& folders);

} // namespace vd

VD_TYPE_NAME(vd::RemovalStep, "struct RemovalStep")
