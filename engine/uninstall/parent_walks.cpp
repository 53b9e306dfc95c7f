/*
 * Builds lists of removal candidates by climbing from a folder or registry key towards its root;
 * nothing is deleted here. Both folder walks share ClimbFolders and differ in their limit and in
 * whether a stop folder ends them. The two key walks start from ProductKey and climb with
 * ParentKey, differing only in where they end. The innermost entry comes first, so a caller that
 * works in order empties a child before trying its parent.
 */
#include "uninstall/parent_walks.h"

#include <utility>

#include "core/paths.h"

namespace vd {

namespace {

// Takes off one backslash a turn, so "C:\App\\" becomes "C:\App". The length check ends the loop
// when nothing more can be removed.
void DropTrailingBackslashes(String& path) {
    while (path.LengthW() > 0 && path.GetW(path.LengthW() - 1) == u'\\') {
        const int32_t before = path.LengthW();
        RemoveTrailingBackslashW(path);
        if (path.LengthW() == before) return; // a root keeps its backslash
    }
}

bool IsRoot(const String& path) {
    return PathRootLengthW(path.WStr(), path.LengthW()) >= path.LengthW();
}

// `start` and its parents, at most `limit`, ending before `stop` (when given)
// and before a root.
Vector<String> ClimbFolders(const String& start, const String* stop, int32_t limit) {
    Vector<String> out;
    String current(start);
    DropTrailingBackslashes(current);
    while (out.Count() < limit && !current.IsEmpty() && !IsRoot(current)) {
        if (stop && SameFullPath(current, *stop)) break;
        out.Append(current);
        String parent = ParentPathW(current);
        if (parent == current) break;
        current = std::move(parent);
    }
    return out;
}

String ParentKey(const String& key) {
    const int32_t cut = key.FindLastCharW(u'\\');
    return cut > 0 ? key.SubW(0, cut) : String();
}

// "Software\" + the product's name, or empty when the name names nothing.
String ProductKey(const String& productRegistry) {
    String name(productRegistry);
    name.TrimW(u" \t\r\n\\");
    if (name.IsEmpty()) return name;
    String key(u"Software\\");
    key.Append(name);
    return key;
}

} // namespace

bool SameFullPath(const String& a, const String& b) {
    String x(a), y(b);
    DropTrailingBackslashes(x);
    DropTrailingBackslashes(y);
    return x.EqualsNoCaseW(y.WStr());
}

Vector<String> FolderWalk(const String& folder, const String& installDir) {
    return ClimbFolders(folder, &installDir, kFolderWalkLimit);
}

Vector<String> StartMenuWalk(const String& group) {
    return ClimbFolders(group, nullptr, kStartMenuWalkLimit);
}

ProductKeyWalk MachineProductKeyWalk(const String& productRegistry) {
    ProductKeyWalk walk;
    walk.tree = ProductKey(productRegistry);
    // For "Vendor\App" the parents are "Software\Vendor" and then "Software", which ParentKey
    // turns into an empty string that ends the loop.
    for (String key = ParentKey(walk.tree);
         !key.IsEmpty() && walk.emptyParents.Count() < kMachineKeyWalkLimit; key = ParentKey(key))
        walk.emptyParents.Append(key);
    return walk;
}

ProductKeyWalk UserProductKeyWalk(const String& productRegistry) {
    ProductKeyWalk walk;
    walk.tree = ProductKey(productRegistry);
    // The shortest key below "Software\" has 10 characters, "Software" has 8: the length test
    // alone ends the climb before it. An empty tree gives no parents.
    for (String key = ParentKey(walk.tree); key.LengthW() >= kUserKeyWalkMinLength;
         key = ParentKey(key))
        walk.emptyParents.Append(key);
    return walk;
}

} // namespace vd
