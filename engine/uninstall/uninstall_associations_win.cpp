// File associations and fonts of the installation, undone: each key goes back
// to the value it had before (its backup), or goes when it was ours alone.
// Failures here are not reported.
#include <windows.h>

#include "core/file.h"
#include "core/fileops.h"
#include "core/osinfo.h"
#include "core/paths.h"
#include "core/shell.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "operations/file_associations.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "uninstall/uninstall_entry_lists.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

bool IsBlank(const String& text) {
    String t(text);
    t.TrimW();
    return t.IsEmpty();
}

// The current key's default value back from its backup; false when it had none.
bool RestoreDefault(RegistryKey& key, const String& backup) {
    String saved;
    if (!key.ReadString(backup.WStr(), saved) || IsBlank(saved)) return false;
    if (key.WriteValue(u"", saved)) (void)key.DeleteValue(backup.WStr());
    return true;
}

bool HasSubKeys(RegistryKey& key) {
    Vector<String> names;
    return key.EnumSubKeys(names) && !names.IsEmpty();
}

// OpenBelow moves `ext` down to the sub-key and Close brings it back up, which is needed because a
// sub-key is deleted by name from its parent. OpenWithProgids goes only when no other program's
// entry is left in it.
void RemoveOpenWithProgid(RegistryKey& ext, const String& fileType) {
    if (ext.OpenBelow(u"OpenWithProgids", kRegOpenOnly, kRegAccessDelete) == kRegOpenFailed) return;
    (void)ext.DeleteValue(fileType.CStr());
    ext.Close();
    (void)ext.DeleteSubKey(u"OpenWithProgids", kRegEmptyOnly);
}

// An extension key: true when it had a backup (then it stays).
bool UndoExtension(const FileAssociation& a, const String& backup) {
    RegistryKey ext;
    if (ext.Open(HKEY_CLASSES_ROOT, a.extension.CStr(), kRegOpenOnly, kRegAccessDelete) ==
        kRegOpenFailed)
        return false;
    const bool hadBackup = RestoreDefault(ext, backup);
    // The entry is taken out only for the "open" verb; other verbs leave OpenWithProgids as it is.
    if (a.verb.EqualsNoCase("open")) RemoveOpenWithProgid(ext, a.fileType);
    return hadBackup;
}

// Without a backup the default value is deleted, and the DefaultIcon key follows if that leaves it
// empty.
void UndoIcon(RegistryKey& type, const String& backup) {
    if (type.OpenBelow(u"DefaultIcon", kRegOpenOnly, kRegAccessDelete) == kRegOpenFailed) return;
    if (!RestoreDefault(type, backup)) (void)type.DeleteValue(u"");
    type.Close();
    (void)type.DeleteSubKey(u"DefaultIcon", kRegEmptyOnly);
}

// A restored command keeps its verb key; otherwise the verb goes, even when its command key could
// not be opened. If "print" is removed while "open" remains, HasSubKeys is true and "shell" stays.
void UndoVerb(RegistryKey& type, const String& verb, const String& backup) {
    if (type.OpenBelow(u"shell", kRegOpenOnly, kRegAccessDelete) == kRegOpenFailed) return;
    String command(verb);
    command.Append("\\command");
    bool restored = false;
    if (type.OpenBelow(command.CStr(), kRegOpenOnly, kRegAccessDelete) != kRegOpenFailed) {
        restored = RestoreDefault(type, backup);
        if (!restored) (void)type.DeleteValue(u"");
        type.Close();
    }
    if (!restored) (void)type.DeleteSubKey(Utf16FromNarrowForm(verb.CStr()).WStr(), RegFlags());
    // Must be read while `type` still stands for "shell"; after Close it is the file type's key
    // again.
    const bool keepShell = HasSubKeys(type);
    type.Close();
    if (!keepShell) (void)type.DeleteSubKey(u"shell", RegFlags());
}

// Works from the inside out: values, icon and verb first, so that the sub-keys left at the end
// show whether something else still uses the type. The extension key is deleted only after the
// type key, and only if UndoExtension reported no backup.
void UndoAssociation(const FileAssociation& a, const String& backup) {
    const bool extensionKept = UndoExtension(a, backup);
    RegistryKey type;
    if (type.Open(HKEY_CLASSES_ROOT, a.fileType.CStr(), kRegOpenOnly, kRegAccessDelete) ==
        kRegOpenFailed)
        return;
    RestoreDefault(type, backup);
    if (!a.icon.IsEmpty()) UndoIcon(type, backup);
    UndoVerb(type, a.verb, backup);
    const bool keepType = HasSubKeys(type);
    // Windows keeps a deleted key until its last handle is closed, so the handles are released
    // before the deletion by path.
    type.CloseAll();
    if (keepType) return;
    (void)DeleteRegistryKey(HKEY_CLASSES_ROOT, Utf16FromNarrowForm(a.fileType.CStr()).WStr(),
                            RegFlags());
    if (!extensionKept)
        (void)DeleteRegistryKey(HKEY_CLASSES_ROOT, Utf16FromNarrowForm(a.extension.CStr()).WStr(),
                                RegFlags());
}

bool RemoveFont(UninstallRun& run, const ProductFont& font, const String& fontsFolder) {
    const String name = Utf16FromUtf8(font.name.CStr(), font.name.Length());
    const String file = Utf16FromAnsi(font.file.CStr(), font.file.Length());
    if (!run.automatic && run.entry.Has(uf::kAskEachFont) &&
        !run.prompt.AskYesNo(FilledMessage(Msg::kRemoveFontQuestion, name),
                             Message(Msg::kRemoveFontTitle), false))
        return false;
    // The installation listed it in the native view and loaded it by its full path.
    RegistryKey fonts;
    if (fonts.Open(HKEY_LOCAL_MACHINE, FontsKeyW(), kRegOpenOnly | NativeRegistryView(),
                   kRegAccessDelete) != kRegOpenFailed)
        (void)fonts.DeleteValue(name.WStr());
    const String path = JoinPathW(fontsFolder, file);
    RemoveFontResourceW(W(path.WStr()));
    DeleteFileWithOptions(path, DeleteFlags::kMissingOk);
    return true;
}

} // namespace

void RemoveAssociations(UninstallRun& run) {
    const String backup = AssociationBackupName(run.entry.productName);
    const Vector<FileAssociation>& list = run.data.associationList;
    for (int32_t i = 0; i < list.Count(); i++)
        if (!list[i].extension.IsEmpty() && !list[i].fileType.IsEmpty())
            UndoAssociation(list[i], backup);
    NotifyAssociationsChanged();
}

void RemoveFonts(UninstallRun& run) {
    const Vector<ProductFont> fonts = ParseProductFonts(run.entry.fonts);
    if (fonts.IsEmpty()) return;
    const String folder = SpecialFolderPath(SpecialFolder::Fonts);
    bool removed = false;
    // "|=" does not short-circuit, so RemoveFont still runs for the fonts after the first one
    // removed.
    for (int32_t i = 0; i < fonts.Count(); i++)
        removed |= RemoveFont(run, fonts[i], folder);
    // The recorded list goes even when the user kept some or all of the fonts.
    DeleteEntryValue(run, u"ProductFonts");
    // Running programs are told once, after the whole list. The timeout and SMTO_ABORTIFHUNG keep
    // a window that does not answer from holding up the uninstallation.
    if (removed)
        SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
}

} // namespace vd
