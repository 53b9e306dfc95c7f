// Uninstall.DAT on disk.
#include "core/file.h"
#include "core/paths.h"
#include "package/languages.h"
#include "records/uninstall_data.h"

namespace vd {

// Turns uninstall data into a text file in the uninstall folder and reads it back. Loading sets
// the loaded flag, and the writer looks at that flag to decide whether package records still have
// to be filled in.
String UninstallDataPath(const String& uninstallFolder) {
    return JoinPathW(uninstallFolder, String(u"Uninstall.DAT"));
}

bool WriteUninstallDataTo(const String& path, const UninstallData& data) {
    String text = UninstallDataText(data, &Message);
    return WriteWholeFile(path.WStr(), text.CStr(), text.Length()) == kFileOk;
}

bool WriteUninstallData(const String& path, UninstallData& data, const InstallSettings& settings) {
    // Data read from disk keeps the records it came with.
    if (!data.loaded) TakePackageRecords(data, settings);
    return WriteUninstallDataTo(path, data);
}

int LoadUninstallData(const String& path, UninstallData& data) {
    String content;
    int error = ReadWholeFile(path.WStr(), content);
    if (error != kFileOk) return error;
    ParseUninstallData(content.CStr(), content.Length(), data);
    data.loaded = true;
    return kFileOk;
}

// An earlier file that cannot be read adds nothing and reports no error.
void CarryEarlierRemovalsFrom(const String& path, UninstallData& data) {
    UninstallData earlier;
    if (LoadUninstallData(path, earlier) == kFileOk)
        data.CarryEarlierRemovals(earlier.removalLines);
}

} // namespace vd
