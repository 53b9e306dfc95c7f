/*
 * Creates and removes folders, singly or as whole trees, and converts between long and short
 * names. Removing a tree first runs CheckRemovableTree, then TreeRemoval empties each folder from
 * the inside out and removes it once its contents are gone. Both steps work on the path form made
 * by Comparable, so what was checked is what gets removed. The last error carries the reason for a
 * failure and, inside the tree removal, also the sign that an operation waits for the restart.
 */
#include "core/folders.h"

#include <windows.h>

#include "core/file.h"
#include "core/fileops.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/process_handle.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "core/vector.h"
#include "core/win.h"

namespace vd {

namespace {

bool IsBlank(const String& s) {
    String t(s);
    t.TrimW();
    return t.IsEmpty();
}

} // namespace

bool CreateFolderWithParents(const String& path, Vector<String>* made) {
    if (IsBlank(path)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    if (FolderExists(path.WStr())) return true;
    // Iterative, so a very deep path cannot exhaust the stack.
    Vector<String> missing;
    // The list runs from the deepest folder outwards and is worked off backwards. For "C:\a\b\c"
    // with only "C:\a" present it holds c, then b, and b is created first.
    missing.Append(path);
    for (;;) {
        String parent = ParentPathW(missing.Last());
        if (parent.IsEmpty() || parent == missing.Last()) {
            // A root that does not exist cannot be made.
            if (!parent.IsEmpty()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return false;
            }
            // No parent is left, as with a plain relative name, so creation starts from what was
            // collected.
            break;
        }
        // A parent of three characters or fewer, such as "C:\", is taken as a root without testing
        // it; if the drive is missing, the create call fails.
        if (parent.LengthW() <= 3 || FolderExists(parent.WStr())) break;
        missing.Append(std::move(parent));
    }
    for (int32_t i = missing.Count() - 1; i >= 0; i--) {
        const String& folder = missing[i];
        const bool created = CreateDirectoryW(W(folder.WStr()), nullptr) != 0;
        // Saved because FolderExists may change the last error. Success depends on the folder
        // being there, not on who made it, so one created by another program in the meantime is
        // accepted but not added to `made`.
        DWORD error = created ? ERROR_SUCCESS : GetLastError();
        if (created && made) made->Append(folder);
        bool exists = FolderExists(folder.WStr());
        SetLastError(error);
        if (!exists) return false;
    }
    return true;
}

namespace {

// Returns nothing on purpose for the caller: if the file survives, removing the folder fails and
// gives the reason. A folder with one of these names is left alone.
void DeleteShellFile(const String& folder, const char16_t* name) {
    String file = JoinPathW(folder, String(name));
    DWORD attributes = GetFileAttributesW(W(file.WStr()));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // The shell marks them hidden and system, and sometimes read-only.
    SetFileAttributesW(W(file.WStr()), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(file.WStr()));
}

} // namespace

bool RemoveFolder(const String& path, uint32_t flags) {
    if (path.LengthW() <= 3) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    String folder(path);
    if (folder.EndsWithW(u"\\")) folder.SetLengthW(folder.LengthW() - 1);
    if (!(flags & kKeepShellFiles)) {
        DeleteShellFile(folder, u"thumbs.db");
        DeleteShellFile(folder, u"desktop.ini");
    }
    if (RemoveDirectoryW(W(folder.WStr()))) return true;
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
}

bool RemoveFolderNarrow(const String& path, uint32_t flags) {
    String wide = Utf16FromNarrowForm(path.CStr(), path.Length());
    // An empty result from a text that was not empty means the conversion failed.
    if (wide.IsEmpty() && !path.IsEmpty()) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    return RemoveFolder(wide, flags);
}

String LongPathName(const String& path) {
    int32_t cap = path.LengthW() * 2 > 260 ? path.LengthW() * 2 : 260;
    String out;
    out.SetLengthW(cap);
    DWORD n = GetLongPathNameW(W(path.WStr()), W(out.DataW()), DWORD(cap));
    // A result at or above `cap` is the size needed, not a length, so the buffer holds no usable
    // name and the input is returned.
    if (n == 0 || n >= DWORD(cap)) return path;
    out.SetLengthW(int32_t(n));
    return out;
}

String ShortPathName(const String& path) {
    int32_t cap = path.LengthW() * 2 > 260 ? path.LengthW() * 2 : 260;
    String out;
    out.SetLengthW(cap);
    DWORD n = GetShortPathNameW(W(path.WStr()), W(out.DataW()), DWORD(cap));
    if (n == 0 || n >= DWORD(cap)) return path;
    out.SetLengthW(int32_t(n));
    return out;
}

String NearestExistingFolder(const String& path) {
    String p(path);
    p.TrimW();
    while (!p.IsEmpty()) {
        if (FolderExists(p.WStr())) return p;
        String parent = ParentPathW(p);
        // A root can be its own parent; without this test the loop would not end.
        if (parent == p) break;
        p.Swap(parent);
    }
    return String();
}

namespace {

// How a folder is compared: full, long names, no trailing backslash.
String Comparable(const String& folder) {
    String full;
    full.SetLengthW(MAX_PATH * 4);
    DWORD n = GetFullPathNameW(W(folder.WStr()), MAX_PATH * 4, W(full.DataW()), nullptr);
    // Empty tells the callers that the path could not be resolved; it is never a valid folder to
    // compare.
    if (n == 0 || n >= MAX_PATH * 4) return String();
    full.SetLengthW(int32_t(n));
    String out = LongPathName(full);
    RemoveTrailingBackslashW(out);
    return out;
}

// The folders no tree removal may take, nor any folder holding one of them.
void ProtectedFolders(Vector<String>& out) {
    out.Append(WindowsFolder());
    out.Append(SystemFolder());
    out.Append(SystemFolderX86());
    // The program folders can differ between the two views, so both sets are protected.
    for (int view : {int(kViewDefault), int(kViewBits64)}) {
        out.Append(ProgramFilesFolder(view));
        out.Append(CommonFilesFolder(view));
    }
    out.Append(TempFolder());
    static const SpecialFolder kFolders[] = {
        SpecialFolder::ProfilesRoot,    SpecialFolder::Profile,
        SpecialFolder::AppData,         SpecialFolder::CommonAppData,
        SpecialFolder::Desktop,         SpecialFolder::CommonDesktop,
        SpecialFolder::Documents,       SpecialFolder::CommonDocuments,
        SpecialFolder::Favorites,       SpecialFolder::CommonFavorites,
        SpecialFolder::Fonts,           SpecialFolder::StartMenu,
        SpecialFolder::CommonStartMenu, SpecialFolder::Programs,
        SpecialFolder::CommonPrograms,  SpecialFolder::Startup,
        SpecialFolder::CommonStartup,
    };
    for (SpecialFolder f : kFolders)
        out.Append(SpecialFolderPath(f));
}

// For "\\server\share" the search finds the backslash after the server but none after that, so it
// is a root. "\\server\share\dir" has one more and is not.
bool IsRoot(const String& full) {
    int32_t n = full.LengthW();
    if (n <= 3) return true;
    if (!full.StartsWithW(u"\\\\")) return false;
    // "\\server\share" and anything shorter.
    int32_t server = full.FindCharW(u'\\', 2);
    return server < 0 || full.FindCharW(u'\\', server + 1) < 0;
}

} // namespace

uint32_t CheckRemovableTree(const String& path) {
    if (path.LengthW() <= 3 || !IsAbsolutePathW(path) || HasWildcardsW(path))
        return ERROR_BAD_PATHNAME;
    String folder = Comparable(path);
    if (folder.IsEmpty() || IsRoot(folder)) return ERROR_BAD_PATHNAME;
    DWORD attributes = GetFileAttributesW(W(folder.WStr()));
    // A folder that does not exist passes this test, which lets RemoveFolderTree count it as
    // removed.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    Vector<String> guarded;
    ProtectedFolders(guarded);
    String inside(folder);
    // The added backslash limits the prefix test to whole names: "C:\Data" is an ancestor of
    // "C:\Data\Temp" but not of "C:\Database". Since the compared folders have no trailing
    // backslash, equality needs its own test.
    inside.AppendCharW(u'\\');
    for (int32_t i = 0; i < guarded.Count(); i++) {
        if (guarded[i].IsEmpty()) continue;
        String g = Comparable(guarded[i]);
        if (g.IsEmpty()) continue;
        if (g.EqualsNoCaseW(folder.WStr()) || g.StartsWithW(inside.WStr(), true))
            return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

namespace {

struct TreeRemoval {
    uint32_t deleteFlags;
    bool ok = true;
    DWORD firstError = ERROR_SUCCESS;
    bool scheduled = false; // something waits for the restart

    // Reads the last error, so it must be called directly after the operation it records. Only the
    // first failure is kept, while the removal carries on.
    void Note(bool done) {
        if (done && GetLastError() == ERROR_BUSY) scheduled = true;
        if (!done && ok) {
            ok = false;
            firstError = GetLastError();
        }
    }
    void Pump() {
        if (deleteFlags & DeleteFlags::kPumpMessages) PumpPendingMessages();
    }
    void Contents(const String& folder);
    bool Folder(const String& folder);
};

void TreeRemoval::Contents(const String& folder) {
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW(W(JoinPathW(folder, String(u"*.*")).WStr()), &fd));
    // Nothing is recorded here; if the folder still has contents, removing it afterwards fails and
    // reports that.
    if (!find) return;
    do {
        String name(U(fd.cFileName));
        if (name.EqualsW(u".") || name.EqualsW(u"..")) continue;
        String child = JoinPathW(folder, name);
        SetLastError(ERROR_SUCCESS); // Note() reads ERROR_BUSY as "scheduled"
        bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A junction: remove the link, never what it points at.
            Note(RemoveDirectoryW(W(child.WStr())) != 0);
        } else if (isFolder) {
            bool scheduledBefore = scheduled;
            // Cleared so that Folder(child) sees only what waits inside this child. A file
            // scheduled in a neighbouring folder would otherwise cut the retries short and
            // schedule this one too. Afterwards the flags are joined, so the parent knows about
            // both.
            scheduled = false;
            Contents(child);
            Note(Folder(child));
            scheduled = scheduled || scheduledBefore;
        } else {
            Note(DeleteFileWithOptions(child, deleteFlags));
            Pump();
        }
    } while (FindNextFileW(find.Get(), &fd));
}

// Removes the emptied folder. Another program (an explorer window, a virus
// scanner) may still be letting go of it, so "not empty" is retried for up to
// 2 seconds, unless files in it wait for the restart: then so does the folder.
bool TreeRemoval::Folder(const String& folder) {
    // Tries at once and then after each pause of 100 ms, which makes 21 attempts and 20 pauses at
    // most.
    for (int waited = 0;; waited += 100) {
        if (RemoveFolder(folder)) return true;
        DWORD error = GetLastError();
        // Already gone is the wanted result, whoever removed it.
        if (error == ERROR_PATH_NOT_FOUND) return true;
        if (error != ERROR_DIR_NOT_EMPTY) return false;
        if (scheduled) return DeleteFileWithOptions(folder, DeleteFlags::kAtRestart);
        if (waited >= 2000) return false;
        Sleep(100);
        Pump();
    }
}

} // namespace

bool RemoveFolderTree(const String& path, uint32_t deleteFlags) {
    uint32_t refusal = CheckRemovableTree(path);
    if (refusal != ERROR_SUCCESS) {
        SetLastError(refusal);
        return false;
    }
    String folder = Comparable(path);
    DWORD attributes = GetFileAttributesW(W(folder.WStr()));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // When the path itself is a link, only the link is removed and its target is never listed.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(W(folder.WStr())) != 0;
    TreeRemoval removal{deleteFlags};
    removal.Contents(folder);
    removal.Note(removal.Folder(folder));
    // Later operations have overwritten the last error, so the first failure is set again for the
    // caller.
    if (!removal.ok) SetLastError(removal.firstError);
    return removal.ok;
}

} // namespace vd
