// The installation's registry keys and values: [Registry] values, the
// product's own key (in HKLM and every user's hive), the package's registry
// lines ([Registry2]) and finally the uninstall entry. Failures are not
// reported: a key that stays does no harm to a later installation.
#include <windows.h>

#include "core/sysfolders.h"
#include "uninstall/parent_walks.h"
#include "uninstall/uninstall_sections.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

// For an all-users target, t.root plays no part and the subkey is looked up in every hive.
// Otherwise a key that cannot be opened is passed over.
void DeleteValueAt(const RegistryTarget& t, const String& name, RegFlags view) {
    if (t.allUsers) {
        DeleteValueInEveryHive(t.subKey.WStr(), name.WStr(), view);
        return;
    }
    RegistryKey key;
    if (key.Open(RootHandle(t.root), t.subKey.WStr(), kRegNoPush | kRegOpenOnly | view,
                 kRegAccessWrite) != kRegOpenFailed)
        (void)key.DeleteValue(name.WStr());
}

void DeleteEmptyKeyAt(const RegistryTarget& t, RegFlags view) {
    if (t.allUsers)
        DeleteKeyInEveryHive(t.subKey.WStr(), kRegEmptyOnly | view);
    else
        (void)DeleteRegistryKey(RootHandle(t.root), t.subKey.WStr(), kRegEmptyOnly | view);
}

// The tree, then each parent while it is empty.
void RemoveKeyWalk(HKEY root, const ProductKeyWalk& walk, RegFlags view) {
    // Without a tree there is nothing to delete, and the parents are left alone too.
    if (walk.tree.IsEmpty()) return;
    (void)DeleteRegistryKey(root, walk.tree.WStr(), view);
    // A parent that stays keeps the keys above it from being empty, so the walk ends at the first
    // one not deleted.
    for (int32_t i = 0; i < walk.emptyParents.Count(); i++)
        if (DeleteRegistryKey(root, walk.emptyParents[i].WStr(), kRegEmptyOnly | view) !=
            kRegDeleted)
            break;
}

void RemoveUserKeyWalk(const ProductKeyWalk& walk, RegFlags view) {
    if (walk.tree.IsEmpty()) return;
    DeleteKeyInEveryHive(walk.tree.WStr(), view);
    // No early end as in RemoveKeyWalk: a parent may still be in use in one user's hive and empty
    // in another's, so each level is tried in all of them.
    for (int32_t i = 0; i < walk.emptyParents.Count(); i++)
        DeleteKeyInEveryHive(walk.emptyParents[i].WStr(), kRegEmptyOnly | view);
}

} // namespace

void RemoveRegistryLines(UninstallRun& run) {
    const Vector<String>& lines = run.data.registryLines;
    for (int32_t i = 0; i < lines.Count(); i++) {
        // Both are made anew for each line, so nothing carries over from the line before. A line
        // that does not parse is skipped.
        RegistryTarget target;
        String name;
        if (ParseRegistryValueLine(lines[i], target, name)) DeleteValueAt(target, name, RegFlags());
    }
}

void RemoveProductRegistry(UninstallRun& run) {
    const String& product = run.entry.productRegistry;
    if (product.IsEmpty()) return;
    const RegFlags view = run.ProductView();
    RemoveKeyWalk(HKEY_LOCAL_MACHINE, MachineProductKeyWalk(product), view);
    RemoveUserKeyWalk(UserProductKeyWalk(product), view);
    // Deleted last: if the run breaks off earlier, the value is still there for ReadEntryValues to
    // find the next time.
    DeleteEntryValue(run, u"ProductRegistry");
}

void RemoveRegistry2Lines(UninstallRun& run) {
    const String& buffer = run.data.registry2;
    const RegFlags view = run.ProductView();
    for (int32_t start = 0; start < buffer.Length();) {
        // Either character ends a line, so "A\r\nB" yields "A", an empty piece between the two
        // characters, and "B". A last line without a line break runs to the end of the buffer.
        int32_t end = buffer.FindAny("\r\n", start);
        if (end < 0) end = buffer.Length();
        const Registry2Line line = ParseRegistry2Line(buffer.Sub(start, end - start));
        // A line with any other kind of removal leaves the registry as it is.
        if (line.removal == Registry2Removal::Value)
            DeleteValueAt(line.key, line.valueName, view);
        else if (line.removal == Registry2Removal::EmptyKey)
            DeleteEmptyKeyAt(line.key, view);
        start = end + 1;
    }
}

// Works through run.entryKey, so it has to be called before DeleteUninstallEntry closes that key.
void DeleteEntryValue(UninstallRun& run, const char16_t* name) {
    (void)run.entryKey.DeleteValue(name);
}

void DeleteUninstallEntry(UninstallRun& run) {
    // Windows only marks a key as deleted while a handle to it is open, so the run's own handle is
    // closed first.
    run.entryKey.CloseAll();
    String path(kUninstallKeyW);
    path.ConcatW(u"\\", run.entry.keyName.WStr(), nullptr);
    (void)DeleteRegistryKey(HKEY_LOCAL_MACHINE, path.WStr(), RegFlags());
}

} // namespace vd
