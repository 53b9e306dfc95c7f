// One .lnk through the shell's link object, and a folder's icon through its
// Desktop.ini.
#include <windows.h>
#include <shlobj.h>

#include "core/com_ref.h"
#include "core/file.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/process_guard.h"
#include "core/win.h"
#include "operations/shortcuts.h"

namespace vd {

namespace {

// A failed COM call leaves its reason as the last error, for the failure text.
bool Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    SetLastError(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : DWORD(hr));
    return false;
}

struct LinkCall {
    const String& path;
    const String& target;
    const String& arguments;
    const String& workingFolder;
    const String& icon;
    uint32_t flags;
    bool saved = false;

    void operator()() {
        ComRef<IShellLinkW> link;
        if (!Check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(link.Out()))))
            return;
        link->SetPath(W(target.WStr()));
        link->SetIconLocation(W((icon.IsEmpty() ? target : icon).WStr()), 0);
        if (!arguments.IsEmpty()) link->SetArguments(W(arguments.WStr()));
        if (flags & kLinkMinimized)
            link->SetShowCmd(SW_SHOWMINNOACTIVE);
        else if (flags & kLinkMaximized)
            link->SetShowCmd(SW_SHOWMAXIMIZED);
        String folder = workingFolder;
        TidyWorkingFolder(folder);
        if (!folder.IsEmpty()) link->SetWorkingDirectory(W(folder.WStr()));
        ComRef<IPersistFile> file;
        if (!Check(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))))
            return;
        const String parent = ParentPathW(path);
        if (!parent.IsEmpty() && !CreateFolderWithParents(parent)) return;
        saved = Check(file->Save(W(path.WStr()), FALSE));
    }
};

} // namespace

bool CreateShellLink(String& linkPath, const String& target, const String& arguments,
                     const String& workingFolder, const String& icon, uint32_t flags) {
    if (target.IsEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    linkPath = LinkFilePath(linkPath);
    LinkCall call{linkPath, target, arguments, workingFolder, icon, flags};
    // The link object runs the shell's extensions in our process.
    if (!Guarded(call)) {
        SetLastError(kLinkObjectCrashed);
        return false;
    }
    return call.saved;
}

bool SetFolderIcon(const String& folder, const String& iconPath) {
    const String ini = JoinPathW(folder, String(u"Desktop.ini"));
    // UTF-16 with its mark, so an icon path outside the code page survives.
    String bytes(u"\xFEFF");
    bytes.Append(DesktopIniText(iconPath));
    // A hidden or system file cannot be overwritten by a plain create.
    SetFileAttributesW(W(ini.WStr()), FILE_ATTRIBUTE_NORMAL);
    if (WriteWholeFile(ini.WStr(), bytes.Bytes(), bytes.Length()) != kFileOk) return false;
    const uint32_t iniAttributes = FileAttributes(ini.WStr());
    SetFileAttributesW(W(ini.WStr()),
                       iniAttributes | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const uint32_t attributes = FileAttributes(folder.WStr());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(W(folder.WStr()), attributes | FILE_ATTRIBUTE_SYSTEM);
}

} // namespace vd
