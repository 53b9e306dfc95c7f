// Shared files: each lowers its reference count under SharedDLLs; a file no
// longer used by anyone is unregistered (COM server, type library) and deleted.
#include <windows.h>
#include <oleauto.h>

#include "core/dynfunc.h"
#include "core/file.h"
#include "core/fileops.h"
#include "core/process.h"
#include "core/process_guard.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "uninstall/uninstall_entry_lists.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

using DllEntryFn = HRESULT WINAPI();

// The count lowered; true when the file is no longer used.
bool LowerCount(RegistryKey& key, const String& path) {
    uint32_t count = 0;
    const bool exists = key.ReadDword(path.WStr(), count);
    // The count is passed on as signed, so a stored 0xFFFFFFFF arrives as -1. A missing value
    // arrives as 0 with exists false, which lets the decision tell it from a stored zero.
    const SharedCountDecision d = DecideSharedCount(exists, int32_t(count));
    if (d.writeCount) key.WriteDword(path.WStr(), d.newCount);
    if (d.deleteValue) (void)key.DeleteValue(path.WStr());
    return d.noLongerUsed;
}

// A server's code may crash: the guard turns that into a failed step.
void CallUnregisterServer(const String& path) {
    HMODULE module = LoadLibraryAt(W(path.WStr()));
    if (!module) return;
    auto* fn = reinterpret_cast<DllEntryFn*>(GetProcAddress(module, "DllUnregisterServer"));
    if (fn) {
        auto call = [fn] { fn(); };
        Guarded(call);
    }
    FreeLibrary(module);
}

// regsvr32 by its full path: a program of that name in the uninstaller's folder
// must not run in its place.
void UnregisterServer(const String& path) {
    const String system = SystemFolder();
    String command(u"\"");
    command.ConcatW(system.WStr(), u"\\regsvr32.exe\" /s /u \"", path.WStr(), u"\"", nullptr);
    const uint32_t code = StartProgramW(command, StartFlags::kWait | StartFlags::kHidden, system);
    if (code != 0) CallUnregisterServer(path);
}

// oleaut32 is looked up: imported, it would load with every start of the installer.
void UnregisterTypeLibrary(const String& path) {
    using LoadFn = HRESULT WINAPI(LPCOLESTR, REGKIND, ITypeLib**);
    using UnregisterFn = HRESULT WINAPI(REFGUID, WORD, WORD, LCID, SYSKIND);
    auto* load = SystemFunction<LoadFn>("oleaut32.dll", "LoadTypeLibEx");
    auto* unregister = SystemFunction<UnregisterFn>("oleaut32.dll", "UnRegisterTypeLib");
    if (!load || !unregister) return;
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, which would undo the purpose here.
    if (FAILED(load(W(path.WStr()), REGKIND_NONE, &library)) || !library) return;
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attr)) && attr) {
        // The identifiers come from the file itself, so this step must run before the file is
        // deleted.
        unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        library->ReleaseTLibAttr(attr);
    }
    library->Release();
}

void ReleaseFile(UninstallRun& run, const SharedFileItem& item) {
    const String path = Utf16FromNarrowForm(item.path.CStr(), item.path.Length());
    if (item.keep) return;
    if (item.comServer) UnregisterServer(path);
    if (item.typeLibrary) {
        // A damaged library can fault the system's reader: the file is still removed.
        auto unregister = [&path] { UnregisterTypeLibrary(path); };
        Guarded(unregister);
    }
    if (!FileExists(path.WStr())) return;
    if (!run.automatic && run.entry.Has(uf::kAskEachSharedFile) &&
        !run.prompt.AskYesNo(FilledMessage(Msg::kRemoveSharedFileQuestion, path),
                             Message(Msg::kRemoveSharedFileTitle), false))
        return;
    DeleteFileWithOptions(path, 0);
}

} // namespace

void ReleaseSharedFiles(UninstallRun& run) {
    const Vector<SharedFileItem> items = ParseSharedFiles(run.entry.sharedFiles);
    // Returns before the key is opened, so a product without shared files cannot fail on
    // SharedDLLs.
    if (items.IsEmpty()) return;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kSharedDllsKeyW, kRegNoPush | kRegOpenOnly, kRegAccessWrite) ==
        kRegOpenFailed) {
        // This text makes the whole run incomplete, and the early return leaves the SharedFiles
        // value in place for another try.
        run.errors.AppendW(u"REGISTRY ERROR:  Unable to adjust shared file reference "
                           u"counts.\r\n\r\n");
        return;
    }
    for (int32_t i = 0; i < items.Count(); i++) {
        const String path = Utf16FromNarrowForm(items[i].path.CStr(), items[i].path.Length());
        if (LowerCount(key, path)) ReleaseFile(run, items[i]);
    }
    // Removed once the counts are lowered. If a later step fails and the user runs the uninstaller
    // again, a count that went from 2 to 1 must not drop to 0 on behalf of the same product.
    DeleteEntryValue(run, u"SharedFiles");
}

} // namespace vd
