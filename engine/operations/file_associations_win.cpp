/*
 * Registers the package's file associations under HKEY_CLASSES_ROOT and records them for the
 * uninstaller. InstallFileAssociations picks the entries that apply and hands each to Associate,
 * which settles the file type on the extension's key before FileTypeKey writes that type's
 * description, icon, verb and command. The order matters because the type may come from the
 * extension's current default value. An Outcome carries the result back: whether the command was
 * written decides between success and an InstallErrors text, and the step count decides whether a
 * log line is added. The shell is notified once, after the last entry.
 */
#include "operations/file_associations.h"

#include "core/paths.h"
#include "core/registry.h"
#include "core/shell.h"
#include "operations/install_state.h"
#include "package/languages.h"
#include "records/install_log.h"

namespace vd {

namespace {

// A default value set "with saving": the value it replaces, when it holds
// anything and differs, goes to the backup value of the same key first.
bool SetDefaultSaving(RegistryKey& key, const String& valueW, const String& backupW) {
    // The backup has to be written first, since the write below destroys the old value. When the
    // same value is installed again nothing is saved, so a backup from an earlier run keeps the
    // value that preceded the package. The result is that of the new value's write alone.
    String old;
    if (key.ReadString(u"", old) && SavesDefaultValue(old, valueW))
        key.WriteString(backupW.WStr(), old.WStr());
    return key.WriteString(u"", valueW.WStr());
}

// Variables are expanded before the test for an absolute path, because a variable may supply the
// drive and folder. What is still relative then, such as "icons\doc.ico", is taken from the
// installation folder.
String IconPath(InstallState& state, const String& narrow) {
    String icon = AssociationText(narrow);
    ExpandVariables(state.variables, icon);
    if (!IsAbsolutePathW(icon)) icon = JoinPathW(state.variables.installDir, icon);
    return icon;
}

struct Outcome {
    // Set only once the verb's command has been written, the last step of FileTypeKey.
    bool written = false;
    // Counts the extension's default value and the command; 2 means that both steps were reached
    // in this run.
    int steps = 0;
};

// HKEY_CLASSES_ROOT\<file type>: description, icon, the verb and its command.
void FileTypeKey(InstallState& state, const FileAssociation& a, const String& typeW,
                 bool useExisting, const String& backupW, Outcome& out) {
    RegistryKey key;
    // An empty type must stop here, or the writes below would address HKEY_CLASSES_ROOT itself.
    if (typeW.IsEmpty() ||
        key.Open(HKEY_CLASSES_ROOT, typeW.WStr(), {}, kRegAccessWrite) == kRegOpenFailed)
        return;
    const String description = AssociationText(a.description);
    // A type that belongs to the extension already keeps its own description.
    if (!useExisting && HasNonBlankW(description)) SetDefaultSaving(key, description, backupW);
    if (!a.icon.IsEmpty() && key.OpenBelow(u"DefaultIcon", {}, kRegAccessWrite)) {
        SetDefaultSaving(key, IconPath(state, a.icon), backupW);
        // Steps back up to the file type's key, so that "shell" opens beside DefaultIcon and not
        // below it.
        key.Close();
    }
    if (!key.OpenBelow(u"shell", {}, kRegAccessWrite)) return;
    const String verb = AssociationText(a.verb);
    // The default value of "shell" names the verb that a double click runs, so it is set while the
    // key still stands there, before going down to the verb.
    if (a.mode == kAssociationDefaultVerb) SetDefaultSaving(key, verb, backupW);
    if (!key.OpenBelow(verb.WStr(), {}, kRegAccessWrite)) return;
    // The label replaces an earlier one without a backup, unlike the other default values here.
    key.WriteString(u"", AssociationText(a.verbLabel).WStr());
    if (!key.OpenBelow(u"command", {}, kRegAccessWrite)) return;
    String command = AssociationText(a.command);
    ExpandVariables(state.variables, command);
    if (!SetDefaultSaving(key, command, backupW)) return;
    out.written = true;
    out.steps++;
}

void Associate(InstallState& state, const FileAssociation& a, const String& backupW) {
    const String ext = AssociationExtension(a);
    String typeW = AssociationText(a.fileType);
    // Tested before the "!" is removed, as that character is the only sign that the existing type
    // is preferred.
    bool useExisting = typeW.IsEmpty() || typeW.GetW(0) == u'!';
    Outcome out;
    RegistryKey key;
    // An entry without a type has nothing to put into a new extension key, so the key is only
    // opened, and a failure ends the entry. A type of its own lets the entry go on to FileTypeKey
    // even when this open fails.
    const RegFlags open = useExisting && typeW.IsEmpty() ? kRegOpenOnly : RegFlags{};
    if (key.Open(HKEY_CLASSES_ROOT, ext.WStr(), open, kRegAccessWrite) == kRegOpenFailed) {
        if (useExisting) {
            LogTextW(KeyInaccessibleLog(ext));
            return;
        }
    } else {
        if (a.mode == kAssociationOpenWith) {
            if (typeW.GetW(0) == u'!') typeW.DeleteW(0, 1);
        } else {
            String existing;
            // A failed read counts as no existing type.
            if (useExisting && !key.ReadString(u"", existing)) existing.Clear();
            String chosen;
            const FileTypeChoice choice =
                useExisting ? ChooseFileType(typeW, existing, chosen) : FileTypeChoice::Own;
            if (choice == FileTypeChoice::NoLabel) {
                state.errors.Append(NoLabelError(ext));
                return;
            }
            if (useExisting) typeW = chosen;
            useExisting = choice == FileTypeChoice::Existing;
            if (!useExisting) {
                // The extension's previous type goes to the backup value, from which the
                // uninstaller can bring it back.
                SetDefaultSaving(key, typeW, backupW);
                out.steps = 1;
            }
        }
        if (ListsUnderOpenWith(a, typeW) &&
            key.OpenBelow(u"OpenWithProgids", {}, kRegAccessWrite)) {
            // The type is the name of the value and its data stays empty; OpenWithProgids is read
            // by value names.
            key.WriteString(typeW.WStr(), u"");
            key.Close();
        }
    }
    key.CloseAll();
    FileTypeKey(state, a, typeW, useExisting, backupW, out);
    const String typeNarrow = NarrowForm(typeW.WStr(), typeW.LengthW(), kCodePage1252);
    // Recorded even when FileTypeKey stopped halfway, so that keys written up to that point are
    // known to the uninstaller. The type is the one finally chosen, not the "!" form of the
    // request.
    state.uninstallData.AddAssociation(NarrowForm(ext.WStr(), ext.LengthW(), kCodePage1252),
                                       typeNarrow, a.verb, a.icon);
    if (!out.written)
        state.errors.Append(NotAssociatedError(ext));
    else if (out.steps == 2) {
        String command = AssociationText(a.command);
        ExpandVariables(state.variables, command);
        LogTextW(AssociatedLog(ext, command));
    }
}

} // namespace

void InstallFileAssociations(InstallState& state) {
    const InstallSettings& s = state.settings;
    if (s.FileAssociations.IsEmpty()) return;
    if (state.folders.portable && s.Has(pf2::kNoAssociationsOnRemovable)) return;
    const String backup = AssociationBackupName(state.variables.productName);
    const int32_t language = CurrentLanguage();
    const auto& names = s.Messages.languages;
    // An index outside the list gives an empty language name instead of a read past its end.
    const String languageW = language >= 0 && language < names.Count() ? names[language] : String();
    for (int32_t i = 0; i < s.FileAssociations.Count(); i++)
        if (AssociationApplies(s.FileAssociations[i], languageW))
            Associate(state, s.FileAssociations[i], backup);
    NotifyAssociationsChanged();
}

} // namespace vd
