#pragma once
// The package's file associations: which entries apply, the extension and the
// file type each uses, the backup value that keeps a replaced default value for
// the uninstaller, and the texts they log and report. Portable; the registry
// work is file_associations_win.cpp.
//
// An association sets HKEY_CLASSES_ROOT\<.ext> to its file type (mode 1 and 0;
// mode 2 only lists the type under the extension's OpenWithProgids), and in
// HKEY_CLASSES_ROOT\<file type> the description, DefaultIcon, the verb under
// shell with its label and command. A default value it replaces is saved under
// the backup value of the same key. Each handled entry leaves one line in
// [Associations] of Uninstall.DAT.
#include "core/string.h"
#include "package/settings.h"

namespace vd {

struct InstallState;

constexpr uint32_t kAssociationDefaultVerb = 1; // the verb is the file type's default action
constexpr uint32_t kAssociationOpenWith = 2;    // only listed under OpenWithProgids

// Entries with an empty extension, or for another language than the chosen
// one (`languageW`, compared exactly), are passed over.
bool AssociationApplies(const FileAssociation& a, const String& languageW);

// The extension with its leading "." (UTF-16).
String AssociationExtension(const FileAssociation& a);

// The product name followed by " Backup", without backslashes, CR, LF or tabs.
String AssociationBackupName(const String& productNameW);

// Whether the UTF-16 text holds anything but blanks.
bool HasNonBlankW(const String& textW);

// Whether the default value `oldW` is saved before `newW` replaces it: when it
// holds a non-blank character and differs from the new value, ignoring case.
bool SavesDefaultValue(const String& oldW, const String& newW);

// The file type from the extension's current default value `existingW` when
// the entry asks for the existing one (an empty file type, or "!" + a name).
enum class FileTypeChoice {
    Existing, // the extension's own type (fileTypeW is it)
    Own,      // the entry's type, written as the extension's default value
    NoLabel,  // none asked for and the extension has none: the entry fails
};
FileTypeChoice ChooseFileType(const String& fileTypeW, const String& existingW, String& chosenW);

// OpenWithProgids lists the type with mode 2 or for the verb "open".
bool ListsUnderOpenWith(const FileAssociation& a, const String& fileTypeW);

// The texts: InstallErrors (narrow, ANSI code page) and the log (UTF-16).
String KeyInaccessibleLog(const String& extensionW);
String NoLabelError(const String& extensionW);
String NotAssociatedError(const String& extensionW);
String AssociatedLog(const String& extensionW, const String& commandW);

// Narrow association texts (code page 1252, or "|" + UTF-8) as UTF-16.
String AssociationText(const String& narrow);

// Windows: every entry that applies, then the shell's notice once.
void InstallFileAssociations(InstallState& state);

} // namespace vd
