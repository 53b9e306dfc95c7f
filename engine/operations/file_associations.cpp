/*
 * Makes the decisions and texts for associating a file extension with a program: whether an entry
 * applies, which file type it uses, whether an old value is worth saving, and what is logged.
 * Nothing here changes the system; the caller acts on the answers. Entry texts are narrow and pass
 * through AssociationText, and the other texts are UTF-16 except for the two error texts.
 */
#include "operations/file_associations.h"

#include "core/text.h"
#include "core/textconv.h"

namespace vd {

namespace {

String AnsiText(const String& textW) {
    return AnsiFromUtf16(textW.WStr(), textW.LengthW());
}

} // namespace

bool HasNonBlankW(const String& textW) {
    for (int32_t i = 0; i < textW.LengthW(); i++)
        if (!IsSpace(textW.GetW(i))) return true;
    return false;
}

String AssociationText(const String& narrow) {
    return Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), kCodePage1252);
}

bool AssociationApplies(const FileAssociation& a, const String& languageW) {
    if (a.extension.IsEmpty()) return false;
    return a.language.IsEmpty() || a.language == languageW;
}

String AssociationExtension(const FileAssociation& a) {
    String ext = AssociationText(a.extension);
    // Both "txt" and ".txt" give ".txt". An empty extension would become a lone ".", which
    // AssociationApplies rules out when it is asked first.
    if (ext.GetW(0) != u'.') ext.InsertW(0, u".");
    return ext;
}

String AssociationBackupName(const String& productNameW) {
    String name;
    for (int32_t i = 0; i < productNameW.LengthW(); i++) {
        const char16_t c = productNameW.GetW(i);
        // These characters are dropped, not replaced: "A\B" gives "A B Backup" without the first
        // blank, that is "AB Backup".
        if (c != u'\\' && c != u'\r' && c != u'\n' && c != u'\t') name.AppendCharW(c);
    }
    name.AppendW(u" Backup");
    return name;
}

bool SavesDefaultValue(const String& oldW, const String& newW) {
    // A blank old value holds nothing to restore, and one that differs from the new value only in
    // case is already the new value.
    return HasNonBlankW(oldW) && oldW.CompareNoCaseW(newW.WStr()) != 0;
}

FileTypeChoice ChooseFileType(const String& fileTypeW, const String& existingW, String& chosenW) {
    // A leading "!" makes the entry's type a fallback: "!App.Doc" yields to an existing type and
    // becomes "App.Doc" only when there is none.
    const bool bang = fileTypeW.GetW(0) == u'!';
    if (!fileTypeW.IsEmpty() && !bang) {
        chosenW = fileTypeW;
        return FileTypeChoice::Own;
    }
    if (!existingW.IsEmpty()) {
        chosenW = existingW;
        return FileTypeChoice::Existing;
    }
    // chosenW is left untouched here, so the caller must look at the result before using it.
    if (!bang) return FileTypeChoice::NoLabel;
    chosenW = fileTypeW.SubW(1);
    return FileTypeChoice::Own;
}

bool ListsUnderOpenWith(const FileAssociation& a, const String& fileTypeW) {
    if (fileTypeW.IsEmpty()) return false;
    return a.mode == kAssociationOpenWith || a.verb.EqualsNoCase("open");
}

String KeyInaccessibleLog(const String& extensionW) {
    return String::FormattedW(u"Association failed/key inaccessible:  \"%s\".\r\n\r\n",
                              extensionW.WStr());
}

// This text is narrow, unlike the log lines, so the extension is converted before it is formatted.
String NoLabelError(const String& extensionW) {
    return String::Formatted("Association failed/no label:  \"%s\".\r\n\r\n",
                             AnsiText(extensionW).CStr());
}

String NotAssociatedError(const String& extensionW) {
    return String::Formatted("Failed to associate file type:  \"%s\".\r\n\r\n",
                             AnsiText(extensionW).CStr());
}

String AssociatedLog(const String& extensionW, const String& commandW) {
    return String::FormattedW(u"Associated %s with %s\r\n", extensionW.WStr(), commandW.WStr());
}

} // namespace vd
