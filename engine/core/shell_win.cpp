/*
 * Sends change notifications to the shell and shows its folder dialog. Browsing resolves the root,
 * turns the start text into an existing folder and hands both to SHBrowseForFolderW;
 * BrowseCallback selects the start folder once the dialog is up, reading it from a BrowseState on
 * the stack of BrowseForFolder. The picked item becomes a path, cut to the part below the root on
 * request.
 */
#include "core/shell.h"

#include <windows.h>
#include <shlobj.h>

#include "core/file.h"
#include "core/folders.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/sysfolders.h"
#include "core/win.h"

namespace vd {

void NotifyAssociationsChanged() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void NotifyDesktopChanged(bool allUsers) {
    String path =
        SpecialFolderPath(allUsers ? SpecialFolder::CommonDesktop : SpecialFolder::Desktop);
    // Only this copy is trimmed for the test; the notification carries the path unchanged.
    String blank(path);
    blank.TrimW();
    if (blank.IsEmpty()) return;
    // The narrow form where the ANSI code page can hold the path.
    String ansi = AnsiFromUtf16(path.WStr(), path.LengthW());
    if (!ansi.IsEmpty() && Utf16FromAnsi(ansi.CStr(), ansi.Length()) == path)
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, ansi.CStr(), nullptr);
    else
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, path.WStr(), nullptr);
}

namespace {

struct BrowseState {
    String start;
};

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED) return 0;
    auto* state = reinterpret_cast<BrowseState*>(data);
    LONG style = GetWindowLongW(dialog, GWL_EXSTYLE);
    SetWindowLongW(dialog, GWL_EXSTYLE, style & ~WS_EX_CONTEXTHELP);
    if (state->start.IsEmpty()) return 0;
    // TRUE says that the last argument is a path text and not an item list.
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(state->start.WStr()));
    const OsVersionRecord& os = OsInfo();
    // Windows 7's tree scrolls the selection out of sight once it has filled itself.
    if (os.major == 6 && os.minor == 1 && os.productType == VER_NT_WORKSTATION) {
        Sleep(400);
        // Posted, so it is handled after this callback returns. The text is still alive then,
        // because BrowseForFolder waits for the dialog to close.
        PostMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(state->start.WStr()));
    }
    return 0;
}

int RootFolderId(uint32_t options) {
    switch (options & kBrowseRootMask) {
    case kBrowseRootComputer:
        return CSIDL_DRIVES;
    case kBrowseRootPrograms:
        return CSIDL_PROGRAMS;
    case kBrowseRootCommonPrograms:
        return CSIDL_COMMON_PROGRAMS;
    default:
        // A negative value means no root, since 0 is itself a valid id, CSIDL_DESKTOP.
        return -1;
    }
}

String PathOfItem(LPCITEMIDLIST item) {
    String path;
    // Makes room for the longest path the call can write; the length is cut to the real text
    // afterwards.
    path.SetLengthW(MAX_PATH);
    if (!SHGetPathFromIDListW(item, W(path.DataW()))) return String();
    path.SetLengthW(int32_t(wcslen(W(path.WStr()))));
    return path;
}

} // namespace

bool BrowseForFolder(void* owner, const String& title, const String& start, uint32_t options,
                     String& chosen) {
    chosen.Clear();
    LPITEMIDLIST root = nullptr;
    int rootId = RootFolderId(options);
    if (rootId >= 0) SHGetSpecialFolderLocation(HWND(owner), rootId, &root);
    String rootPath = root ? PathOfItem(root) : String();
    BrowseState state;
    state.start = start;
    // A root with no file-system path, such as Computer, leaves `rootPath` empty, and the relative
    // option then has no effect.
    if ((options & kBrowseRelative) && !rootPath.IsEmpty())
        MakeAbsolutePathW(state.start, start, rootPath, kAnyBase);
    state.start = NearestExistingFolder(state.start);

    BROWSEINFOW bi = {};
    bi.hwndOwner = HWND(owner);
    bi.pidlRoot = root;
    bi.lpszTitle = W(title.WStr());
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (!(options & kBrowsePlain)) bi.ulFlags |= BIF_SHAREABLE;
    if (options & kBrowseEditBox) bi.ulFlags |= BIF_EDITBOX;
    bi.lpfn = BrowseCallback;
    bi.lParam = LPARAM(&state);
    LPITEMIDLIST item = SHBrowseForFolderW(&bi);
    if (item) {
        chosen = PathOfItem(item);
        CoTaskMemFree(item);
    }
    if (root) CoTaskMemFree(root);
    // Cancelled, or an item that is no file-system folder.
    bool ok = !chosen.IsEmpty();
    // With root C:\Menu, C:\Menu\Tools becomes Tools and C:\Menu becomes empty. Success was
    // settled before this cut, so an empty result here still counts as chosen.
    if ((options & kBrowseRelative) && !rootPath.IsEmpty() &&
        chosen.StartsWithW(rootPath.WStr(), true)) {
        chosen.DeleteW(0, rootPath.LengthW());
        if (chosen.GetW(0) == '\\') chosen.DeleteW(0, 1);
    }
    return ok;
}

} // namespace vd
