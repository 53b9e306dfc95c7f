#include "core/fileops.h"
#include "core/osinfo.h"
#include "core/registry.h"
#include "core/win.h"
#include "operations/pending_renames.h"
#include "records/install_log.h"

namespace vd {

namespace {

constexpr char16_t kSessionManager[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char16_t kPendingValue[] = u"PendingFileRenameOperations";

// The strings of a multi-string value: each ends with a zero, and one more
// zero (an empty string) ends the list. A deletion's empty target is a lone
// zero inside it, so only the very last empty string is the end.
Vector<String> SplitMultiString(const String& data) {
    Vector<String> list;
    const int32_t n = data.LengthW();
    const char16_t* p = data.WStr();
    int32_t start = 0;
    for (int32_t i = 0; i < n; i++) {
        if (p[i] != 0) continue;
        list.Append().AppendW(p + start, i - start);
        start = i + 1;
    }
    if (start < n)
        list.Append().AppendW(p + start, n - start);
    else if (!list.IsEmpty() && list[list.Count() - 1].IsEmpty())
        list.Remove(list.Count() - 1);
    return list;
}

String JoinMultiString(const Vector<String>& list) {
    String data;
    for (int32_t i = 0; i < list.Count(); i++) {
        data.AppendW(list[i].WStr(), list[i].LengthW());
        data.AppendCharW(0);
    }
    data.AppendCharW(0);
    return data;
}

} // namespace

void CleanPendingRenames(const PathSet& files, bool installing) {
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSessionManager, kRegOpenOnly | NativeRegistryView(),
                 kRegAccessWrite) == kRegOpenFailed)
        return;
    RegistryValue value;
    if (!key.ReadValue(kPendingValue, value) || value.type != REG_MULTI_SZ) return;
    Vector<String> list = SplitMultiString(value.data);
    if (list.IsEmpty()) return;
    if (installing) LogText("\r\n");
    PendingRenameCleanup cleanup = CleanPendingRenameList(list, files);
    if (installing)
        for (const RemovedRename& r : cleanup.removed.Elements())
            LogTextW(r.logLine);
    for (const String& source : cleanup.recycle.Elements())
        DeleteFileWithOptions(source, DeleteFlags::kRecycle);
    if (!cleanup.Changed()) return;
    String data = JoinMultiString(cleanup.kept);
    RegSetValueExW(key.Handle(), W(kPendingValue), 0, REG_MULTI_SZ, data.Bytes(),
                   DWORD(data.Length()));
}

} // namespace vd
