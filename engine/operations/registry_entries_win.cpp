/*
 * Creates the product's own key, then carries out the registry-entry lines in their order, and
 * finally hands the unchanged lines to the uninstall records. Each line is parsed, its variables
 * are expanded where its type asks for it, and its key is opened, in one root or in every user's
 * hive, before a value is set. One registry view serves the whole run, and a failed line does not
 * keep the next from being tried.
 */
#include "operations/registry_entries.h"

#include "core/registry.h"
#include "core/syserror.h"
#include "operations/install_state.h"
#include "records/install_log.h"

namespace vd {

namespace {

// The value of an entry into an open key, with its own type: RegSetValueExW
// takes every type the lines may name, which the key object's writers do not.
bool SetEntryValue(HKEY key, const RegistryEntry& e, const String& data) {
    const bool text = e.type == kEntryString || e.type == kEntryExpand;
    // Strings are counted in bytes with their terminating zero: "abc" takes (3 + 1) * 2 = 8. Other
    // types are written at their exact length.
    const DWORD size = DWORD(text ? (data.LengthW() + 1) * 2 : data.Length());
    const LONG rc = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(e.valueName.WStr()), 0, e.type,
                                   data.Bytes(), size);
    // RegSetValueExW returns its error code instead of setting the last error, which is where the
    // caller's LastSystemErrorText looks for it.
    SetLastError(DWORD(rc));
    return rc == ERROR_SUCCESS;
}

// HKEY_USERS\<sid>\<relative> of every user's hive; the failures are not
// reported, so each hive is simply tried.
void InEveryHive(const String& relative, RegFlags view, const RegistryEntry* value,
                 const String& data) {
    Vector<String> sids;
    if (!ListUserHives(sids, view)) return;
    for (const String& sid : sids.Elements()) {
        String path(sid);
        path.AppendW(u"\\");
        path.Append(relative);
        RegistryKey key;
        if (key.Open(HKEY_USERS, path.WStr(), kRegNoPush | view, kRegAccessWrite) !=
                kRegOpenFailed &&
            value)
            SetEntryValue(key.Handle(), *value, data);
    }
}

void ProductKey(InstallState& state, RegFlags view) {
    const String& name = state.settings.ProductRegistry;
    if (name.IsEmpty()) return;
    String sub(u"Software\\");
    sub.Append(name);
    // The hives come before the HKEY_LOCAL_MACHINE key, so that the GetLastError below belongs to
    // that key's failed opening and not to a hive.
    InEveryHive(sub, view, nullptr, String());
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, sub.WStr(), kRegNoPush | view, kRegAccessWrite) !=
        kRegOpenFailed)
        return;
    const DWORD code = GetLastError();
    if (code != ERROR_SUCCESS)
        state.errors.Append(ProductKeyError(name, code, SystemErrorText(code)));
}

void EntryLine(InstallState& state, const String& line, RegFlags view) {
    RegistryEntry e = ParseRegistryEntry(line);
    if (e.kind == RegistryEntryKind::Skip) return;
    if (e.kind == RegistryEntryKind::Illegal) {
        state.errors.Append(IllegalEntryError(line));
        return;
    }
    String data(e.data);
    if (e.kind == RegistryEntryKind::Value && e.type == kEntryString)
        ExpandVariables(state.variables, data);
    // Null means that opening the key, which creates it where needed, is all there is to do.
    const RegistryEntry* value = e.kind == RegistryEntryKind::Value ? &e : nullptr;
    if (e.allUsers) {
        InEveryHive(e.subKey, view, value, data);
        return;
    }
    RegistryKey key;
    // A path without a known root stops at the first test, so RootHandle is not asked about null;
    // a value then gets the key creation error.
    const bool opened = e.root && key.Open(RootHandle(e.root), e.subKey.WStr(), kRegNoPush | view,
                                           kRegAccessWrite) != kRegOpenFailed;
    if (!value) return; // a key alone: its failure is not reported
    if (!opened) {
        state.errors.Append(KeyCreationError(e.keyField));
        return;
    }
    if (!SetEntryValue(key.Handle(), e, data))
        state.errors.Append(ValueWriteError(e.nameField, LastSystemErrorText()));
}

} // namespace

void InstallRegistryEntries(InstallState& state) {
    const InstallSettings& s = state.settings;
    // This return also skips the recording below, so the uninstaller gets no lines for keys that
    // were not written.
    if (state.folders.portable && s.Has(pf2::kNoRegistryOnRemovable)) return;
    const RegFlags view = s.Bitness == 1 ? kRegView64 : RegFlags{};
    ProductKey(state, view);
    ForEachRegistryLine(s.RegistryLines, [&](const String& line) { EntryLine(state, line, view); });
    // The lines are recorded whole, including those that were illegal, skipped or failed.
    RecordRegistryLines(state.uninstallData.registry2, s.RegistryLines);
}

} // namespace vd
