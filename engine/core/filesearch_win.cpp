/*
 * Walks folders with FindFirstFileW and FindNextFileW, hands each wanted entry to the collector
 * and adds up the sizes. SearchFiles splits the pattern into a folder and a name; Run then handles
 * one folder by having Entries report its matches before it calls itself for the sub-folders. A
 * stop request travels back up through all levels as kSearchStopped, which is negative and so
 * cannot be mistaken for a total.
 */
#include "core/filesearch.h"

#include <windows.h>

#include "core/paths.h"
#include "core/process.h"
#include "core/process_handle.h"
#include "core/win.h"

namespace vd {

namespace {

uint64_t Time(const FILETIME& t) {
    return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool IsDots(const wchar_t* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool IsShellFile(const wchar_t* name) {
    String n(U(name));
    return n.EqualsNoCaseW(u"thumbs.db") || n.EqualsNoCaseW(u"desktop.ini");
}

bool Wanted(const WIN32_FIND_DATAW& fd, uint32_t options) {
    bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Either folder option is enough to let folders through, so kSearchFoldersOnly works without
    // kSearchFolders.
    if (folder) return (options & (kSearchFolders | kSearchFoldersOnly)) && !IsDots(fd.cFileName);
    if (options & kSearchFoldersOnly) return false;
    return !((options & kSearchSkipShellFiles) && IsShellFile(fd.cFileName));
}

struct Search {
    FileSearchCollector& collector;
    bool pump;

    // Sets the last error where the stop is noticed, so every kSearchStopped result carries it.
    bool Stopped() {
        if (!collector.StopRequested()) return false;
        SetLastError(ERROR_REQUEST_ABORTED);
        return true;
    }
    int64_t Run(const String& folder, const String& name, uint32_t options, bool subfolders);
    int64_t Entries(const String& folder, const String& name, uint32_t options);
};

int64_t Search::Entries(const String& folder, const String& name, uint32_t options) {
    int64_t total = 0;
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileW(W(JoinPathW(folder, name).WStr()), &fd));
    if (!find) return 0;
    do {
        if (Stopped()) return kSearchStopped;
        // In a do-while loop `continue` jumps to the condition, so the search still advances to
        // the next entry.
        if (!Wanted(fd, options)) continue;
        FileSearchEntry e;
        e.name = (options & kSearchNamesOnly) ? String(U(fd.cFileName))
                                              : JoinPathW(folder, String(U(fd.cFileName)));
        e.attributes = fd.dwFileAttributes;
        e.size = int64_t((uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
        e.creationTime = Time(fd.ftCreationTime);
        e.lastAccessTime = Time(fd.ftLastAccessTime);
        e.lastWriteTime = Time(fd.ftLastWriteTime);
        total += e.size;
        collector.Found(e);
        if (pump) PumpPendingMessages();
    } while (FindNextFileW(find.Get(), &fd));
    return total;
}

int64_t Search::Run(const String& folder, const String& name, uint32_t options, bool subfolders) {
    if (!(options & kSearchQuiet)) collector.SearchBegins(JoinPathW(folder, name));
    if (Stopped()) return kSearchStopped;
    int64_t total = Entries(folder, name, options);
    if (total == kSearchStopped || !subfolders) return total;
    WIN32_FIND_DATAW fd;
    // A second pass over all names is needed because the pattern usually does not match the
    // sub-folders: "*.txt" would never find a folder named "docs".
    FindHandle find(FindFirstFileW(W(JoinPathW(folder, String(u"*.*")).WStr()), &fd));
    if (!find) return total;
    do {
        DWORD a = fd.dwFileAttributes;
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT) ||
            IsDots(fd.cFileName))
            continue;
        String sub = JoinPathW(folder, String(U(fd.cFileName)));
        // Adding kSearchQuiet means SearchBegins is called once at most, for the top folder.
        int64_t part = Run(sub, name, options | kSearchQuiet, true);
        if (part == kSearchStopped) return kSearchStopped;
        total += part;
    } while (FindNextFileW(find.Get(), &fd));
    return total;
}

} // namespace

int64_t SearchFiles(const String& pattern, uint32_t options, FileSearchCollector& collector) {
    String p(pattern);
    bool subfolders = (options & kSearchSubfolders) != 0;
    // The suffix has three characters, so "C:\a\*.txt /s" becomes "C:\a\*.txt" with sub-folders
    // switched on.
    if (p.EndsWithW(u" /s", true)) {
        p.SetLengthW(p.LengthW() - 3);
        subfolders = true;
    }
    int32_t slash = p.FindLastCharW(u'\\');
    String folder = slash < 0 ? String() : p.SubW(0, slash + 1);
    String name = slash < 0 ? p : p.SubW(slash + 1);
    RemoveTrailingBackslashW(folder);
    Search search{collector, !(options & kSearchNoMessages)};
    if (search.pump) PumpPendingMessages();
    return search.Run(folder, name, options, subfolders);
}

} // namespace vd
