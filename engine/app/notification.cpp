// The notification address rules.
#include "app/notification.h"

#include "package/settings.h"

namespace vd {

namespace {

bool NeedsEncoding(uint8_t b) {
    static const char kReserved[] = "/%?&\"#<>()[];:@=+\\|~^'*!";
    // Zero has to be caught here: the loop below stops at the list's terminator without comparing
    // it.
    if (b >= 0x80 || b <= 0x20) return true;
    for (const char* p = kReserved; *p; p++)
        if (uint8_t(*p) == b) return true;
    return false;
}

} // namespace

// Not idempotent, since '%' is escaped too: "1 b" gives "1%20b", and a second pass "1%2520b".
String PercentEncode(const String& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    String out;
    for (int32_t i = 0; i < bytes.Length(); i++) {
        uint8_t b = bytes.Bytes()[i];
        if (!NeedsEncoding(b)) {
            out.AppendChar(char(b));
            continue;
        }
        // '+' is 0x2B, so digits 2 and 11 give "%2B"; the array has no terminator, hence the
        // length.
        char escaped[3] = {'%', kHex[b >> 4], kHex[b & 15]};
        out.Append(escaped, 3);
    }
    return out;
}

String NotificationAddress(const String& address, const String& versionNarrow) {
    String out = address;
    String encoded = PercentEncode(versionNarrow);
    // The address itself is not encoded, so its slashes and query marks keep their meaning.
    out.ReplaceAll("%version%", encoded.CStr());
    return out;
}

// The result refers into `settings`, which must outlive its use.
const String& ChooseNotificationAddress(const InstallSettings& settings, bool isUpgrade,
                                        bool isDowngrade, bool existingFolderFound) {
    if (isUpgrade) return settings.NotifyUpgradeURL;
    if (isDowngrade) return settings.NotifyDowngradeURL;
    if (existingFolderFound) return settings.NotifyReinstallURL;
    return settings.NotifyInstallURL;
}

} // namespace vd
