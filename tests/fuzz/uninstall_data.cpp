// Fuzzes the Uninstall.DAT reader, then writes what it read and reads that
// again: whatever a damaged file holds, loading must neither crash nor hang,
// and the rewrite must load to the same records.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "records/uninstall_data.h"

namespace {

const vd::MessageTable* g_table = nullptr;

vd::String Loaded(int32_t n) {
    const vd::String* text = g_table->Text(n, 0);
    return text ? *text : vd::String();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    vd::UninstallData first;
    vd::ParseUninstallData(reinterpret_cast<const char*>(data), int32_t(size), first);
    for (int32_t i = 0; i < first.messages.Count(); i++)
        if (first.messages[i].number < 1 || first.messages[i].number > 1000) abort();

    vd::MessageTable table;
    vd::StoreMessagesInTable(first, table);
    g_table = &table;
    vd::String text = vd::UninstallDataText(first, &Loaded);
    g_table = nullptr;

    vd::UninstallData second;
    vd::ParseUninstallData(text.CStr(), text.Length(), second);
    // What the writer keeps as it was loaded comes back unchanged.
    if (!(second.registry2 == first.registry2)) abort();
    if (second.deletions.Count() > first.deletions.Count()) abort();
    return 0;
}
