/*
 * Composes the text of a batch that deletes a program, its folders and finally itself.
 * SelfRemovalFolders splits and checks the sub-folder, then rebuilds a path for each depth;
 * SelfRemovalBatchText turns that list into commands, doubling percent signs on the way. Order
 * matters: the program must be gone before its folder can be empty, and inner folders before outer
 * ones.
 */
#include "uninstall/self_removal.h"

#include <utility>

#include "core/paths.h"

namespace vd {

namespace {

// The sub-folder's names; false when one of them would lead elsewhere.
bool SubfolderParts(const String& subdir, Vector<String>& parts) {
    String rest(subdir);
    // Leading backslashes go too, so "\bin" counts as relative to the installation folder.
    rest.TrimW(u" \t\\");
    int32_t start = 0;
    while (start < rest.LengthW()) {
        int32_t cut = rest.FindCharW(u'\\', start);
        if (cut < 0) cut = rest.LengthW();
        String part = rest.SubW(start, cut - start);
        start = cut + 1;
        if (part.IsEmpty()) continue;
        // On false, `parts` may already hold earlier names; the caller must not use them.
        if (part.EqualsW(u".") || part.EqualsW(u"..") || part.FindAnyW(u":/") >= 0) return false;
        parts.Append(part);
    }
    return true;
}

String BatchPath(const String& path) {
    String out(path);
    out.ReplaceAllW(u"%", u"%%");
    return out;
}

void AppendCommand(String& text, const char16_t* command, const String& path) {
    text.ConcatW(command, u" \"", BatchPath(path).WStr(), u"\"\r\n", nullptr);
}

} // namespace

Vector<String> SelfRemovalFolders(const String& installDir, const String& uninstallSubdir) {
    Vector<String> folders;
    Vector<String> parts;
    if (SubfolderParts(uninstallSubdir, parts)) {
        for (int32_t depth = parts.Count(); depth > 0; depth--) {
            if (folders.Count() == kSelfRemovalFolderLimit) break;
            String path(installDir);
            for (int32_t k = 0; k < depth; k++)
                path = JoinPathW(path, parts[k]);
            folders.Append(std::move(path));
        }
    }
    folders.Append(installDir);
    return folders;
}

String SelfRemovalBatchText(const String& exe, const String& installDir,
                            const String& uninstallSubdir, const String& batchPath) {
    const String quotedExe = BatchPath(exe);
    String text;
    text.ConcatW(u":Repeat\r\ndel \"", quotedExe.WStr(), u"\"\r\nif exist \"", quotedExe.WStr(),
                 u"\" goto Repeat\r\n", u"CHOICE /T 3 /D Y\r\n", nullptr);
    Vector<String> folders = SelfRemovalFolders(installDir, uninstallSubdir);
    for (String& folder : folders.Elements())
        AppendCommand(text, u"rd", folder);
    // Must stay the last command, because the command processor reads the batch from disk while
    // running it.
    AppendCommand(text, u"del", batchPath);
    return text;
}

} // namespace vd
