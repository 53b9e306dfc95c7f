#include <windows.h>
#include <shellapi.h>

#include "core/shell.h"
#include "core/win.h"

namespace vd {

namespace {

// ShellExecuteW takes a null verb as the default one, and null parameters or folder as not given.
const wchar_t* OrNull(const String& s) {
    return s.IsEmpty() ? nullptr : W(s.WStr());
}

uintptr_t Execute(const String& file, const String& params, const String& folder,
                  const wchar_t* verb, int show) {
    return uintptr_t(
        ShellExecuteW(nullptr, verb, W(file.WStr()), OrNull(params), OrNull(folder), show));
}

} // namespace

uint32_t ShellExecuteError(uintptr_t answer) {
    // The answers are not all Win32 codes as they stand: 2, 3 and 5 match, but SE_ERR_NOASSOC is
    // 31 and ERROR_NO_ASSOCIATION is 1155.
    switch (answer) {
    case 0:
    case SE_ERR_OOM:
        return ERROR_OUTOFMEMORY;
    case SE_ERR_FNF:
        return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
        return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
        return ERROR_ACCESS_DENIED;
    case ERROR_BAD_FORMAT:
        return ERROR_BAD_FORMAT;
    case SE_ERR_SHARE:
        return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
        return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
        return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
        return ERROR_DLL_NOT_FOUND;
    default:
        return ERROR_GEN_FAILURE;
    }
}

bool ShellExecuteFileW(const String& file, const String& params, const String& folder,
                       const String& verb, int show) {
    if (file.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // If the elevated try below runs, its answer replaces this one, and the last error then tells
    // of the second try.
    uintptr_t r = Execute(file, params, folder, OrNull(verb), show);
    // Only opening asks for elevation; "print" and the like must not.
    if (r == SE_ERR_ACCESSDENIED && (verb.IsEmpty() || verb.EqualsNoCaseW(u"open")))
        r = Execute(file, params, folder, L"runas", show);
    // ShellExecuteW reports success by a value above 32, not by a real instance handle.
    if (r > 32) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    SetLastError(ShellExecuteError(r));
    return false;
}

bool ShellExecuteFile(const String& file, const String& params, const String& folder,
                      const String& verb, int show) {
    return ShellExecuteFileW(Utf16FromNarrowForm(file.CStr(), file.Length()),
                             Utf16FromAnsi(params.CStr(), params.Length()),
                             Utf16FromNarrowForm(folder.CStr(), folder.Length()),
                             Utf16FromAnsi(verb.CStr(), verb.Length()), show);
}

bool InvokeVerbQuietly(const String& file, const char16_t* verb) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = W(verb);
    info.lpFile = W(file.WStr());
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    // Some shells fail without saying why.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ShellExecuteError(uintptr_t(info.hInstApp)));
    return false;
}

bool OpenDocumentW(const String& file, const String& folder, int show) {
    return ShellExecuteFileW(file, String(), folder, String(), show);
}

} // namespace vd
