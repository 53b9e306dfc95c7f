#include "core/tempfile.h"

#include <windows.h>

#include "core/vector.h"
#include "core/win.h"

namespace vd {

namespace {

constexpr int kRenameAttempts = 100;
constexpr int kExtensionAttempts = 500;

bool CreateIn(const String& folder, String& name) {
    wchar_t buffer[MAX_PATH + 1];
    if (!GetTempFileNameW(W(folder.WStr()), L"vds", 0, buffer)) return false;
    // Wine answers with a name even when the folder refused the new file.
    if (GetFileAttributesW(buffer) == INVALID_FILE_ATTRIBUTES) return false;
    name.AssignW(U(buffer));
    return true;
}

bool CreateTemp(const char16_t* folder, int flags, String& name) {
    if (folder && *folder && CreateIn(String(folder), name)) return true;
    if (folder && *folder && (flags & kTempNoFallback)) return false;
    return CreateIn(TempFolder(), name);
}

// The name with its own extension replaced by `extension`.
String WithExtension(const String& name, const char16_t* extension) {
    int32_t dot = name.FindLastCharW(u'.');
    int32_t slash = name.FindLastAnyW(u"\\/");
    String out = dot > slash ? name.SubW(0, dot) : name;
    if (extension[0] != u'.') out.AppendCharW(u'.');
    out.AppendW(extension);
    return out;
}

// Only a name that is taken is worth another attempt; any other refusal (a bad
// extension, a read-only folder) would refuse every new name just the same.
bool WorthAnotherName(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

} // namespace

String TempFolder() {
    // The wide form: an ANSI copy of a profile path would lose characters the code
    // page lacks.
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    String folder;
    if (n > 0 && n <= MAX_PATH + 1) folder.AssignW(U(buffer), int32_t(n));
    if (folder.IsEmpty()) folder.AssignW(u"c:\\temp");
    if (folder.GetW(folder.LengthW() - 1) != u'\\') folder.AppendCharW(u'\\');
    return folder;
}

// False when no rename worked; `name` is then the last file created (empty when none
// could be) and `error` says why the last attempt failed.
static bool CreateWithExtension(const char16_t* folder, const char16_t* extension, int flags,
                                String& name, DWORD& error) {
    error = 0;
    if (!CreateTemp(folder, flags, name)) {
        error = GetLastError();
        name.Clear();
        return false;
    }
    // A name whose renamed form is taken stays on disk until we are done, so the
    // next attempt gets a new name; afterwards those go.
    Vector<String> tried;
    bool renamed = false;
    for (int attempt = 1;; ++attempt) {
        String target = WithExtension(name, extension);
        if (MoveFileW(W(name.WStr()), W(target.WStr()))) {
            name = target;
            renamed = true;
            break;
        }
        error = GetLastError();
        String next;
        if (attempt >= kRenameAttempts || !WorthAnotherName(error)) break;
        if (!CreateTemp(folder, flags, next)) break;
        tried.Append(name);
        name = next;
    }
    for (int32_t i = 0; i < tried.Count(); ++i)
        DeleteFileW(W(tried[i].WStr()));
    return renamed;
}

String NewTempFileName(const char16_t* folder, const char16_t* extension, int flags) {
    String name;
    if (!extension || !*extension) {
        if (!CreateTemp(folder, flags, name)) name.Clear();
        return name;
    }
    DWORD error;
    CreateWithExtension(folder, extension, flags, name, error);
    return name;
}

String NewTempFileWithExtension(const char16_t* extension) {
    if (!extension || !*extension) return NewTempFileName(nullptr);
    for (int attempt = 0; attempt < kExtensionAttempts; ++attempt) {
        String name;
        DWORD error;
        if (CreateWithExtension(nullptr, extension, 0, name, error)) return name;
        if (!name.IsEmpty()) DeleteFileW(W(name.WStr()));
        if (!WorthAnotherName(error)) break;
    }
    return String();
}

} // namespace vd
