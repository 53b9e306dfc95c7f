/*
 * Turns the recorded removal lines into an ordered plan without touching the disk or registry.
 * PlanRemovalWalk classifies each line by its first character, puts files and registry values in
 * steps, and gathers folders apart to be sorted at the end.
 */
#include "uninstall/removal_walk.h"

#include <utility>

namespace vd {

RemovalLine ClassifyRemovalLine(const String& line) {
    RemovalLine out;
    if (line.IsEmpty()) return out;
    const char first = line.Get(0);
    if (first == '~' || first == '!') {
        if (line.Length() == 1) return out;
        out.kind = first == '~' ? RemovalLineKind::Folder : RemovalLineKind::RegistryValue;
        out.path = line.Sub(1);
        return out;
    }
    out.kind = RemovalLineKind::File;
    out.path = line;
    return out;
}

// The 64-bit product cannot overflow on long lists. With 3 lines, indexes 0, 1 and 2 give 11, 38
// and 65.
int32_t FileLineProgress(int32_t passed, int32_t total) {
    if (total <= 0 || passed <= 0) return 11;
    if (passed > total) passed = total;
    return 11 + int32_t(int64_t(81) * passed / total);
}

RemovalPlan PlanRemovalWalk(const Vector<String>& lines) {
    RemovalPlan plan;
    const int32_t total = lines.Count();
    for (int32_t i = 0; i < total; i++) {
        RemovalLine line = ClassifyRemovalLine(lines[i]);
        if (line.kind == RemovalLineKind::Skip) continue;
        if (line.kind == RemovalLineKind::Folder) {
            plan.folders.Append(Utf16FromNarrowForm(line.path.CStr(), line.path.Length()));
            continue;
        }
        RemovalStep& step = plan.steps.Append();
        step.kind = line.kind;
        step.path = std::move(line.path);
        // The index counts folder and skipped lines too, so progress follows the position in the
        // whole list.
        if (line.kind == RemovalLineKind::File) step.progress = FileLineProgress(i, total);
    }
    SortFoldersLongestFirst(plan.folders);
    return plan;
}

void SortFoldersLongestFirst(Vector<String>& folders) {
    // An inner folder's path is longer than that of the folder holding it, so length alone gives
    // the needed order.
    folders.Sort([](const String& a, const String& b) { return b.LengthW() - a.LengthW(); });
}

} // namespace vd
