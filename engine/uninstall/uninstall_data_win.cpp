// Uninstall.DAT on disk.
#include "core/file.h"
#include "core/paths.h"
#include "operations/variables.h"
#include "package/languages.h"
#include "uninstall/uninstall_data.h"

namespace vd {

// The folder is derived from CurrentVariableState(), so the path follows whatever that state holds
// at the moment of the call.
String UninstallDataPath() {
    return JoinPathW(UninstallFolderOf(CurrentVariableState()), String(u"Uninstall.DAT"));
}

bool WriteUninstallDataTo(const String& path, const UninstallData& data) {
    // The whole text is built in memory, with Message as the lookup for its messages, before the
    // file is touched.
    String text = UninstallDataText(data, &Message);
    return WriteWholeFile(path.WStr(), text.CStr(), text.Length()) == kFileOk;
}

bool WriteUninstallData() {
    return WriteUninstallDataTo(UninstallDataPath(), TheUninstallData());
}

// A read error is handed back as it is and leaves TheUninstallData() as it was. kFileOk says that
// the file was read, not that each line in it was understood.
int LoadUninstallData(const String& path) {
    String content;
    int error = ReadWholeFile(path.WStr(), content);
    if (error != kFileOk) return error;
    ParseUninstallData(content.CStr(), content.Length(), TheUninstallData());
    return kFileOk;
}

} // namespace vd
