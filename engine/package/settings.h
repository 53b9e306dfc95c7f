#pragma once
// InstallSettings: everything the settings stream of a package carries, in
// stream order, with the flag words and their bits, the lists and the message
// table. The engine decodes a package into one (settings_decoder.h); the
// builder fills one and encodes it, so the fields are the format's vocabulary.
//
// The fields themselves are listed once, in settings_fields.h; their text
// types (Cp1252Text, Utf16Text, Utf8Chars, RawBytes) say which form the bytes
// take. Derived fields are not in the stream: the decoder fills them (a
// narrow or UTF-16 copy of the field before); a writer ignores them.

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/date_time.h"
#include "package/package_errors.h"
#include "package/settings_fields.h"

namespace vd {

// ---------------------------------------------------------------------------
// The bits of the two flag words have distinct types, so a bit of one word
// cannot be tested in the other by mistake; .mask gives the plain value.
struct ProductFlag {
    uint64_t mask;
};
struct ProductFlag2 {
    uint32_t mask;
};

// ProductFlags (64 bits). Bits not listed have no effect.
namespace pf {
constexpr ProductFlag Bit(int n) {
    return {uint64_t(1) << n};
}
constexpr ProductFlag kMustUninstall = Bit(0); // remove an existing installation first
constexpr ProductFlag kUninstallShortcutStartMenu =
    Bit(1);                                         // uninstall link in the Start-menu folder
constexpr ProductFlag kUninstallSupport = Bit(2);   // uninstaller, Uninstall.DAT, uninstall key
constexpr ProductFlag kAskRemoveFonts = Bit(4);     // uninstaller asks before each font
constexpr ProductFlag kCompressedBlocks = Bit(5);   // stored file blocks are zlib data
constexpr ProductFlag kAlwaysWriteLog = Bit(6);     // Install.LOG also without errors
constexpr ProductFlag kAskInstallDir = Bit(7);      // destination folder page
constexpr ProductFlag kSingleInstance = Bit(8);     // one installer at a time
constexpr ProductFlag kUninstallAutomatic = Bit(9); // uninstaller asks nothing
constexpr ProductFlag kUninstallRemoveInstallDir = Bit(10); // uninstaller removes the whole folder
constexpr ProductFlag kReplaceAnyInUse = Bit(11);      // any in-use file may be replaced at restart
constexpr ProductFlag kAddToSearchPath = Bit(12);      // installation folder joins PATH
constexpr ProductFlag kRestartNeeded = Bit(14);        // run time only: a restart is pending
constexpr ProductFlag kBackgroundBitmap = Bit(15);     // a background bitmap is present
constexpr ProductFlag kMasterRequired = Bit(16);       // a master product is required
constexpr ProductFlag kAskDeleteSharedFiles = Bit(17); // uninstaller asks before shared files
constexpr ProductFlag kVerifyWrittenFiles = Bit(18);   // read each written file back
constexpr ProductFlag kClearAttributesOnRetry =
    Bit(19);                                        // clear read-only etc. after a failed write
constexpr ProductFlag kLogInstalledFiles = Bit(20); // log every file and shortcut
constexpr ProductFlag kNoCancel = Bit(21);          // progress window without Cancel
constexpr ProductFlag kNoSummary = Bit(22);         // no summary window at the end
constexpr ProductFlag kQuietPreInstallBatch = Bit(23);
constexpr ProductFlag kQuietPostInstallBatch = Bit(24);
constexpr ProductFlag kQuietExitBatch = Bit(25);
constexpr ProductFlag kQuietUninstallBatch1 = Bit(26);
constexpr ProductFlag kQuietUninstallBatch2 = Bit(27);
constexpr ProductFlag kNoExistingInstallQuestion = Bit(28);
constexpr ProductFlag kNoBackgroundWindow = Bit(29);
constexpr ProductFlag kConfirmInstallDir = Bit(31);
constexpr ProductFlag kCheckStubChecksum = Bit(32);
constexpr ProductFlag kUninstallShortcutDesktop = Bit(33);
constexpr ProductFlag kAskStartMenuFolder = Bit(34);
constexpr ProductFlag kErrorsInAutomaticMode = Bit(35);
constexpr ProductFlag kCompareVersions = Bit(36);
constexpr ProductFlag kRefuseNetworkDestination = Bit(37);
constexpr ProductFlag kUninstallShortcutInUninstallDir = Bit(38);
constexpr ProductFlag kFullScreenBackground = Bit(40);
constexpr ProductFlag kAskRestartInAutomaticMode = Bit(41);
constexpr ProductFlag kKeepTitleOnLanguageChange =
    Bit(42); // background title not retaken from message 0
constexpr ProductFlag kNoGreeting = Bit(43);
constexpr ProductFlag kAskBeforeOverOldVersion = Bit(44);
constexpr ProductFlag kUninstallRestartNeeded = Bit(45);
constexpr ProductFlag kKeepReadmeFiles = Bit(46);
constexpr ProductFlag kKeepLicenseFiles = Bit(47);
constexpr ProductFlag kProgressWithoutPaths = Bit(49); // message 54 instead of file paths
constexpr ProductFlag kGrantFolderRights = Bit(50);
constexpr ProductFlag kShowProgress = Bit(51);
constexpr ProductFlag kDialogProgramIcon = Bit(52);
constexpr ProductFlag kWriteRebootMarker = Bit(53);
constexpr ProductFlag kUninstallKeepLog = Bit(54);
constexpr ProductFlag kRefuseRemovableDestination = Bit(55);
constexpr ProductFlag kNoUninstallOnRemovable =
    Bit(56); // no kUninstallSupport on a removable destination
constexpr ProductFlag kOfferViewLog = Bit(57);
constexpr ProductFlag kLogShortcut = Bit(59);
constexpr ProductFlag kQuietUpgradeBatch = Bit(60);
constexpr ProductFlag kQuietReinstallBatch = Bit(61);
constexpr ProductFlag kGrantSharedFolderRights = Bit(62); // only with kGrantFolderRights
} // namespace pf

// ProductFlags2 (32 bits, in the package header).
namespace pf2 {
constexpr ProductFlag2 Bit(int n) {
    return {uint32_t(1) << n};
}
constexpr ProductFlag2 kReinstallBatchSameVersionOnly = Bit(0);
constexpr ProductFlag2 kRestorePoint = Bit(1);
constexpr ProductFlag2 kLaunchApp2Ticked = Bit(2);
constexpr ProductFlag2 kLaunchAppTicked = Bit(3);
constexpr ProductFlag2 kLaunchDocTicked = Bit(4);
constexpr ProductFlag2 kUninstallerWithoutPackage = Bit(5);
constexpr ProductFlag2 kNamedPreInstallBatch = Bit(6);
constexpr ProductFlag2 kNamedPostInstallBatch = Bit(7);
constexpr ProductFlag2 kNamedUpgradeBatch = Bit(8);
constexpr ProductFlag2 kNamedReinstallBatch = Bit(9);
constexpr ProductFlag2 kButtonIcons = Bit(10);
constexpr ProductFlag2 kNoShortcutsOnRemovable = Bit(11);
constexpr ProductFlag2 kCipher = Bit(12);
constexpr ProductFlag2 kRemoveInstallDirValue = Bit(13);
constexpr ProductFlag2 kEmptyDesktopFolderIsProduct = Bit(14);
constexpr ProductFlag2 kNoRegistryOnRemovable = Bit(15);
constexpr ProductFlag2 kAsciiDestinationOnly = Bit(16);
constexpr ProductFlag2 kNoAssociationsOnRemovable = Bit(17);
constexpr ProductFlag2 kUninstallCompletionMessage = Bit(18);
constexpr ProductFlag2 kNoFirewallOnRemovable = Bit(19);
// Exit codes that tell success, restart, cancel and failure apart; older packages
// never set it and keep the one code for every end.
constexpr ProductFlag2 kDetailedExitCodes = Bit(20);
} // namespace pf2

// Every named bit with a short name, for listing (inspect) and for the
// builder's project keys.
struct FlagBitName {
    int bit;
    const char* name;
};
extern const FlagBitName kProductFlagNames[];
extern const int kProductFlagNameCount;
extern const FlagBitName kProductFlags2Names[];
extern const int kProductFlags2NameCount;

// ---------------------------------------------------------------------------
// The records of the settings, declared from their tables (settings_fields.h).
struct DialogStyles {
    VD_DIALOG_STYLES_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};

struct FileDeletion {
    VD_FILE_DELETION_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};
constexpr uint8_t kDeleteAtRestartOnly = 0x1;
constexpr uint8_t kDeleteAtRestartWhenBusy = 0x2;
constexpr uint8_t kDeleteDuringInstall = 0x4;
constexpr uint8_t kDeleteDuringUninstall = 0x8;

struct FileAssociation {
    VD_FILE_ASSOCIATION_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};

struct ShortcutEntry {
    VD_SHORTCUT_ENTRY_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};

struct UninstallValue {
    VD_UNINSTALL_VALUE_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};

struct AutoCloseEntry {
    VD_AUTO_CLOSE_ENTRY_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT)
};
constexpr uint8_t kAutoCloseInstall = 0x1;
constexpr uint8_t kAutoCloseUninstall = 0x2;

// The messages: one column per language, one row per message.
struct MessageTable {
    Vector<Utf16Text> languages; // names, package order; 1 to 200
    int32_t messageCount = 0;    // rows, 1 to 10,000
    Vector<Utf16Text> texts;     // row-major: texts[n * languages + language]

    int32_t LanguageCount() const { return languages.Count(); }
    // Null when n or language is out of range.
    const String* Text(int32_t n, int32_t language) const;
};

// Limits the decoder enforces (and a writer must respect).
constexpr int kMaxLicenses = 20;
constexpr int kMaxReadmes = 20;
constexpr int kMaxPauseCount = 9999;
constexpr int kMaxBitmapSize = 100;
constexpr int kMaxDeletions = 1001;
constexpr int kMaxAssociations = 1000;
constexpr int kMaxShortcuts = 1000;
constexpr int kMaxUninstallValues = 1000;
constexpr int kMaxAutoClose = 1000;
constexpr int kMaxLanguages = 200;
constexpr int kMaxMessages = 10000;
constexpr uint32_t kSettingsEndMarker = 0xD3E82B97u;
constexpr uint32_t kDefaultProgressAlign = 27;
// List ends: a FileDeletion pattern, an AutoCloseEntry window class.
constexpr const char kDeletionListEnd[] = "~~THE END~~";
constexpr const char kAutoCloseListEnd[] = "~~THE~END~~";

// ---------------------------------------------------------------------------
struct InstallSettings {
    // The header's second flag word (not in the settings stream).
    uint32_t ProductFlags2 = 0;

    VD_SETTINGS_FIELDS(VD_DECLARE_FIELD, VD_DECLARE_TEXT, VD_DECLARE_DERIVED, VD_IGNORE_STEP,
                       VD_IGNORE_LIMIT, VD_DECLARE_LIST)

    bool Has(ProductFlag f) const { return (ProductFlags & f.mask) != 0; }
    bool Has(ProductFlag2 f) const { return (ProductFlags2 & f.mask) != 0; }
    void Set(ProductFlag f, bool on) {
        ProductFlags = on ? ProductFlags | f.mask : ProductFlags & ~f.mask;
    }
    void Set(ProductFlag2 f, bool on) {
        ProductFlags2 = on ? ProductFlags2 | f.mask : ProductFlags2 & ~f.mask;
    }
};

// Whether a field of the given presence is in the stream of `s`.
inline bool FieldPresent(FieldWhen when, const InstallSettings& s) {
    switch (when) {
    case FieldWhen::WithBitmap:
        return !s.BackgroundBitmap.IsEmpty();
    case FieldWhen::WithCopyright:
        return s.CopyrightPos != 0;
    case FieldWhen::WithMaster:
        return s.Has(pf::kMasterRequired);
    case FieldWhen::WithUninstaller:
        return s.Has(pf::kUninstallSupport);
    default:
        return true;
    }
}

} // namespace vd

VD_TYPE_NAME(vd::FileDeletion, "class FileDeletion")
VD_TYPE_NAME(vd::FileAssociation, "class FileAssociation")
VD_TYPE_NAME(vd::ShortcutEntry, "class ShortcutEntry")
VD_TYPE_NAME(vd::UninstallValue, "class UninstallValue")
VD_TYPE_NAME(vd::AutoCloseEntry, "class AutoCloseEntry")
