// The uninstaller program in the uninstall data folder: the engine without the
// package (with the product's icon), or a copy of the whole installer.
#include <windows.h>

#include "core/dynfunc.h"
#include "core/fileops.h"
#include "core/folders.h"
#include "core/own_program.h"
#include "core/paths.h"
#include "core/syserror.h"
#include "core/tempfile.h"
#include "core/vector.h"
#include "core/win.h"
#include "operations/files.h"
#include "operations/inuse.h"
#include "operations/install_state.h"
#include "operations/uninstall_registration.h"
#include "operations/uninstall_registration_icon.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "records/install_log.h"

namespace vd {

namespace {

// A resource as EnumResource* names it: a number, or a name we copy.
struct ResourceName {
    uint16_t id = 0;
    String text; // UTF-16 when named
    WORD language = 0;
    const wchar_t* Get() const { return text.IsEmpty() ? MAKEINTRESOURCEW(id) : W(text.WStr()); }
};

} // namespace
} // namespace vd

VD_TYPE_NAME(vd::ResourceName, "struct ResourceName")

namespace vd {

namespace {

struct ResourceList {
    const wchar_t* type;
    Vector<ResourceName> names;
};

// The oldest systems have no resource updates; they are looked up so that the
// engine still starts there and only the icon stays the engine's.
using BeginUpdateFn = HANDLE WINAPI(LPCWSTR, BOOL);
using UpdateFn = BOOL WINAPI(HANDLE, LPCWSTR, LPCWSTR, WORD, LPVOID, DWORD);
using EndUpdateFn = BOOL WINAPI(HANDLE, BOOL);
using EnumNamesFn = BOOL WINAPI(HMODULE, LPCWSTR, ENUMRESNAMEPROCW, LONG_PTR);
using EnumLanguagesFn = BOOL WINAPI(HMODULE, LPCWSTR, LPCWSTR, ENUMRESLANGPROCW, LONG_PTR);

struct ResourceFunctions {
    BeginUpdateFn* begin = SystemFunction<BeginUpdateFn>("kernel32.dll", "BeginUpdateResourceW");
    UpdateFn* update = SystemFunction<UpdateFn>("kernel32.dll", "UpdateResourceW");
    EndUpdateFn* end = SystemFunction<EndUpdateFn>("kernel32.dll", "EndUpdateResourceW");
    EnumNamesFn* names = SystemFunction<EnumNamesFn>("kernel32.dll", "EnumResourceNamesW");
    EnumLanguagesFn* languages =
        SystemFunction<EnumLanguagesFn>("kernel32.dll", "EnumResourceLanguagesW");
    bool Complete() const { return begin && update && end && names && languages; }
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR param) {
    ResourceList* list = reinterpret_cast<ResourceList*>(param);
    ResourceName& entry = list->names.Append();
    if (IS_INTRESOURCE(name))
        entry.id = uint16_t(reinterpret_cast<uintptr_t>(name));
    else
        entry.text = String(U(name));
    entry.language = language;
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    ResourceFunctions().languages(module, type, name, CollectLanguage, param);
    return TRUE;
}

// The icons and icon groups the file carries now, each with its language.
bool ListIcons(const ResourceFunctions& f, const String& exe, ResourceList& icons,
               ResourceList& groups) {
    HMODULE module = LoadLibraryExW(W(exe.WStr()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    f.names(module, icons.type, CollectName, LONG_PTR(&icons));
    f.names(module, groups.type, CollectName, LONG_PTR(&groups));
    FreeLibrary(module);
    return true;
}

bool Remove(const ResourceFunctions& f, HANDLE update, const ResourceList& list) {
    for (int32_t i = 0; i < list.names.Count(); i++) {
        const ResourceName& r = list.names[i];
        if (!f.update(update, list.type, r.Get(), r.language, nullptr, 0)) return false;
    }
    return true;
}

// Every old icon goes, so no image of the engine's icon is left behind; the new
// group takes the place (name and language) of the first old one.
bool WriteIcons(const ResourceFunctions& f, HANDLE update, const ResourceList& icons,
                const ResourceList& groups, const IconResources& fresh) {
    if (!Remove(f, update, icons) || !Remove(f, update, groups)) return false;
    ResourceName group;
    group.id = 1;
    if (groups.names.Count() > 0) {
        group.id = groups.names[0].id;
        group.text = groups.names[0].text;
        group.language = groups.names[0].language;
    }
    for (int32_t i = 0; i < fresh.images.Count(); i++) {
        String& image = const_cast<String&>(fresh.images[i]);
        if (!f.update(update, RT_ICON, MAKEINTRESOURCEW(1 + i), group.language, image.Data(),
                      DWORD(image.Length())))
            return false;
    }
    String& bytes = const_cast<String&>(fresh.group);
    return f.update(update, RT_GROUP_ICON, group.Get(), group.language, bytes.Data(),
                    DWORD(bytes.Length())) != 0;
}

void ReplaceUninstallerIcon(const String& exe, const String& ico) {
    ResourceList icons{RT_ICON, {}}, groups{RT_GROUP_ICON, {}};
    IconResources fresh;
    // A damaged icon is refused before the file is touched.
    if (!IconResourcesFromFile(ico, 1, fresh)) {
        LogText("Failed to replace uninstaller icon.\r\n");
        return;
    }
    ResourceFunctions f;
    HANDLE update =
        f.Complete() && ListIcons(f, exe, icons, groups) ? f.begin(W(exe.WStr()), FALSE) : nullptr;
    if (!update) {
        LogText("Failed to open uninstaller for icon replacement.\r\n");
        return;
    }
    bool written = WriteIcons(f, update, icons, groups, fresh);
    // Discarding leaves the file as it was when any part failed.
    if (!f.end(update, written ? FALSE : TRUE) || !written)
        LogText("Failed to replace uninstaller icon.\r\n");
}

void PlaceImage(InstallState& state, const String& target) {
    InstallSettings& s = state.settings;
    const UninstallerImage& image = OwnUninstallerImage();
    bool registered = false;
    bool written = WriteInstalledFile(s, target, image.bytes.Bytes(), image.bytes.Length(),
                                      s.UninstallerTime, state.errors, 0, true, &registered);
    if (written && !s.UninstallerIcon.IsEmpty()) ReplaceUninstallerIcon(target, s.UninstallerIcon);
}

// The copy could not replace the uninstaller (it runs, say): a copy beside it
// takes its place at the next restart.
void CopyAtRestart(InstallState& state, const String& own, const String& target, DWORD copyError) {
    String& errors = state.errors;
    String report;
    report.ConcatW(u"\r\n", Message(Msg::kCannotWriteFile).WStr(), u" ", target.WStr(), u"\r\n",
                   nullptr);
    String reason = SystemErrorText(copyError);
    if (!reason.IsEmpty()) report.ConcatW(reason.WStr(), u"\r\n\r\n", nullptr);
    String folder = ParentPathW(target);
    String temp = NewTempFileName(folder.WStr(), nullptr, kTempNoFallback);
    if (temp.IsEmpty() || !CopyFileWithOptions(own, temp, 0)) {
        String error = LastSystemErrorText();
        if (!temp.IsEmpty()) DeleteFileWithOptions(temp, 0);
        String failure = String::FormattedW(u"Failed to register '%s' for replacement because no "
                                            u"temporary file could be created.\r\n%s\r\n\r\n",
                                            target.WStr(), error.WStr());
        errors.Append(AnsiFromUtf16(failure.WStr(), failure.LengthW()));
        return;
    }
    String shortTemp = ShortPathName(temp);
    if (MoveAtRestart(shortTemp, target)) {
        state.settings.Set(pf::kRestartNeeded, true);
        report.AppendFormatW(u"\"%s\" was successfully registered for replacement.\r\nTemporary "
                             u"file is \"%s\"\r\nReboot will be required.\r\n\r\n",
                             target.WStr(), shortTemp.WStr());
        LogTextW(report);
        return;
    }
    String error = LastSystemErrorText();
    report.AppendFormatW(u"Failed to register '%s' for replacement with temporary file '%s'\r\n%s"
                         u"\r\n\r\n",
                         target.WStr(), shortTemp.WStr(), error.WStr());
    DeleteFileWithOptions(temp, 0);
    errors.Append(AnsiFromUtf16(report.WStr(), report.LengthW()));
}

void PlaceCopy(InstallState& state, const String& target) {
    String own = OwnProgramPath();
    if (CopyFileWithOptions(own, target, 0)) return;
    CopyAtRestart(state, own, target, GetLastError());
}

} // namespace

void PlaceUninstaller(InstallState& state) {
    String target = UninstallerPath(state);
    // The image is there only when the package asked for the small uninstaller.
    if (state.settings.Has(pf2::kUninstallerWithoutPackage) && !OwnUninstallerImage().wholeFile)
        PlaceImage(state, target);
    else
        PlaceCopy(state, target);
}

} // namespace vd
