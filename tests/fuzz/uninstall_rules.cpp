// Fuzzes what the uninstaller reads from the uninstall entry and the sections
// of Uninstall.DAT: each line parser, the date values, the support offer, the
// walks and the pending-rename clean-up must take any text without crashing
// or hanging, and what they return must stay within their limits.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "operations/conditional_deletions.h"
#include "uninstall/parent_walks.h"
#include "operations/pending_renames.h"
#include "uninstall/self_removal.h"
#include "uninstall/support_offer.h"
#include "uninstall/uninstall_entry_lists.h"
#include "uninstall/uninstall_sections.h"

namespace {

void Narrow(const vd::String& text) {
    vd::ParseSharedFiles(text);
    vd::ParseProductFonts(text);
    vd::RegistryTarget key;
    vd::String name;
    if (vd::ParseRegistryValueLine(text, key, name) && key.subKey.IsEmpty()) abort();
    vd::Registry2Line line = vd::ParseRegistry2Line(text);
    if (line.removal != vd::Registry2Removal::None && line.key.subKey.IsEmpty()) abort();
    vd::FirewallLine firewall;
    if (vd::ParseFirewallLine(text, firewall) && firewall.port > 65535) abort();
    int32_t level = 0;
    vd::ParseMsiLine(text, name, level);
    vd::DateTime stamp;
    if (vd::ParseDeletionDate(text, stamp) && (stamp.month < 1 || stamp.month > 12)) abort();
    bool met = false;
    vd::TestDeletionCondition(int(text.Length() % 8), text, vd::DeletionCandidate{}, met);
}

void Wide(const vd::String& text) {
    vd::IsSupportOfferAddress(text);
    if (vd::FolderWalk(text, vd::String(u"C:\\App")).Count() > vd::kFolderWalkLimit) abort();
    if (vd::StartMenuWalk(text).Count() > vd::kStartMenuWalkLimit) abort();
    vd::ProductKeyWalk walk = vd::MachineProductKeyWalk(text);
    if (walk.emptyParents.Count() > vd::kMachineKeyWalkLimit) abort();
    if (walk.tree.EqualsW(u"Software") || walk.tree.EqualsW(u"Software\\")) abort();
    vd::UserProductKeyWalk(text);
    if (vd::SelfRemovalFolders(vd::String(u"C:\\App"), text).Count() >
        vd::kSelfRemovalFolderLimit + 1)
        abort();
    // The text as a rename list, split at its zero units.
    vd::Vector<vd::String> list;
    int32_t start = 0;
    for (int32_t i = 0; i <= text.LengthW(); i++)
        if (i == text.LengthW() || text.GetW(i) == 0) {
            list.Append(text.SubW(start, i - start));
            start = i + 1;
        }
    vd::PathSet files;
    files.Set(vd::String(u"c:\\app\\a.dll"), true);
    vd::PendingRenameCleanup r = vd::CleanPendingRenameList(list, files);
    if (r.kept.Count() % 2 != 0 || r.kept.Count() + 2 * r.removed.Count() < list.Count()) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Narrow(vd::String::FromBytes(data, int32_t(size)));
    vd::String wide = vd::String::FromBytes(data, int32_t(size & ~size_t(1)));
    Wide(wide);
    return 0;
}
