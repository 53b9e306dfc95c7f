/*
 * Raises the registry count of each file whose entry the shared-files value lacks, then adds the
 * entry there. That value is the memory of what was counted, within this run and from earlier
 * ones. A key that cannot be opened ends the work with an error text, while a count that cannot be
 * written is only logged.
 */
#include "operations/shared_dlls.h"

#include "core/registry.h"
#include "core/syserror.h"
#include "core/sysfolders.h"
#include "records/install_log.h"

namespace vd {

namespace {

void RaiseCount(RegistryKey& key, const String& narrowPath) {
    const String name = Utf16FromNarrowForm(narrowPath.CStr(), narrowPath.Length());
    uint32_t count = 0;
    // A count that is absent or cannot be read starts from zero, so the file gets 1.
    if (!key.ReadDword(name.WStr(), count)) count = 0;
    if (key.WriteDword(name.WStr(), count + 1)) return;
    // Fetched before logging, which could replace the last error.
    const String reason = LastSystemErrorText();
    LogConcatW(u"Failed to increment reference count of shared file \"", name.WStr(), u"\" : ",
               reason.WStr(), u"\r\n", nullptr);
}

} // namespace

void RaiseSharedDllCounts(const Vector<SharedFile>& files, String& sharedFilesValue,
                          String& errors) {
    // Nothing to count is no failure, whatever the key.
    if (files.IsEmpty()) return;
    RegistryKey key;
    // Windows always has the key; we count in it, never make it.
    if (key.Open(HKEY_LOCAL_MACHINE, kSharedDllsKeyW, kRegOpenOnly, kRegAccessWrite) ==
        kRegOpenFailed) {
        errors.Append("Registry error: unable to increment shared file reference "
                      "counts.\r\n\r\n");
        return;
    }
    for (int32_t i = 0; i < files.Count(); i++) {
        const String quoted = QuotedSharedEntry(files[i].Entry());
        if (SharedFilesValueHas(sharedFilesValue, quoted)) continue;
        // The count is named by the bare path; the marker belongs to the entry alone.
        RaiseCount(key, files[i].path);
        // Adding the entry inside the loop lets the test above catch a second copy of the same
        // file further on in the list.
        AppendToSharedFilesValue(sharedFilesValue, quoted);
    }
}

} // namespace vd
