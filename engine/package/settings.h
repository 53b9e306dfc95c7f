#pragma once
// InstallSettings: everything the settings stream of a package carries, in
// stream order, with the flag words and their bits, the lists and the message
// table. The engine decodes a package into one (settings_decoder.h); the
// builder fills one and encodes it, so the fields are the format's vocabulary.
//
// Text fields are String; the comment says which form the bytes take:
//   narrow  code page 1252 (the package's narrow text)
//   utf16   UTF-16 (char16_t units)
//   utf8    UTF-8
//   bytes   raw data
// Fields marked "derived" are not in the stream: the decoder fills them from
// the field before (a narrow or UTF-16 copy); a writer ignores them.

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/date_time.h"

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
constexpr ProductFlag kNoUninstallOnRemovable = Bit(56); // clear bit 2 on a removable destination
constexpr ProductFlag kOfferViewLog = Bit(57);
constexpr ProductFlag kLogShortcut = Bit(59);
constexpr ProductFlag kQuietUpgradeBatch = Bit(60);
constexpr ProductFlag kQuietReinstallBatch = Bit(61);
constexpr ProductFlag kGrantSharedFolderRights = Bit(62); // only together with bit 50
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
// Dialog styles: pick each page's template (1 side picture, 0 plain,
// other: header band; the greeting: 0 message box, 1 picture, other band).
struct DialogStyles {
    int64_t ExtraSpace = 0; // bytes added to the disk-space estimate
    int32_t greeting = 0;
    int32_t language = 0;
    int32_t license = 0;
    int32_t readme = 0;
    int32_t installDir = 0;
    int32_t startMenu = 0;
    int32_t progress = 0;
    int32_t summary = 0;
};

// Field 79: a conditional deletion.
struct FileDeletion {
    String pattern; // narrow; may hold variables and wildcards
    uint8_t condition = 0;
    String conditionValue; // narrow
    uint8_t flags = 0;     // kDelete* bits
};
constexpr uint8_t kDeleteAtRestartOnly = 0x1;
constexpr uint8_t kDeleteAtRestartWhenBusy = 0x2;
constexpr uint8_t kDeleteDuringInstall = 0x4;
constexpr uint8_t kDeleteDuringUninstall = 0x8;

// Field 80: a file type to register.
struct FileAssociation {
    uint32_t mode = 0;  // 1 verb is the default action; 2 OpenWithProgids only
    String extension;   // narrow
    String fileType;    // narrow
    String description; // narrow
    String verb;        // narrow
    String verbLabel;   // narrow
    String command;     // narrow
    String language;    // utf16: applies only to this language when not empty
    String icon;        // narrow
};

// Field 81: a shortcut of the settings list.
struct ShortcutEntry {
    String target;        // narrow
    String caption;       // utf8
    String icon;          // narrow
    String arguments;     // narrow
    String workingFolder; // narrow
    uint8_t desktop = 0;
    uint8_t startMenu = 0;
    uint8_t startup = 0;
    String folder;        // narrow: one more link in this folder when not empty
    uint8_t showMode = 0; // 1 minimized, 2 maximized, other normal
    uint8_t keep = 0;     // not recorded for removal
};

// Field 86: an extra value of the uninstall entry.
struct UninstallValue {
    String name;      // narrow: value name, or full key path and value name
    uint8_t kind = 1; // 1 REG_SZ, 2 REG_EXPAND_SZ, 4 DWORD
    String value;     // utf16
};

// Field 89: a program to close.
struct AutoCloseEntry {
    String windowClass; // narrow; "*text" matches a contained text
    String windowTitle; // narrow
    String displayName; // narrow
    uint8_t action = 0; // 0 close, 1 quit, 2 ask the user, 3 end the process
    uint8_t when = 1;   // kAutoClose* bits
};
constexpr uint8_t kAutoCloseInstall = 0x1;
constexpr uint8_t kAutoCloseUninstall = 0x2;

// Fields 90-93: one column per language, one row per message.
struct MessageTable {
    Vector<String> languages; // utf16 names, package order; 1 to 200
    int32_t messageCount = 0; // rows, 1 to 10,000
    Vector<String> texts;     // utf16, row-major: texts[n * languages + language]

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

    uint64_t ProductFlags = 0; // 1
    uint8_t InstallMode = 0;   // 2: 1 automatic on, 2 off, other: the command line's
    String TaskbarText;        // 3 narrow, VarString
    String DisplayTitle;       // 4 narrow, VarString
    double TitleSize = 0;      // 5
    uint32_t ProgressAlign = kDefaultProgressAlign; // 6
    uint16_t PauseCount = 0;                        // 7: 0..9999 ms
    uint8_t ShortcutMode = 0;                       // 8: 1 all users
    DateTime UninstallerTime;                       // 9
    String Publisher;                               // 10 utf16, VarString
    String PublisherNarrow;                         //    derived
    String ProductName;                             // 11 utf16, VarString (/n: replaces it)
    String ProductNameNarrow;                       //    derived
    String ProductDescription;                      // 12 utf16, VarString; empty: ProductName
    String ProductDescriptionNarrow;                // derived
    uint8_t Bitness = 0;                            // 13: 1 64-bit, 2 32-bit only, other any
    uint8_t SharedPathBase = 0;                     // 14
    String SharedPath;                              // 15 narrow, VarString
    String SharedSubdir;                            // 16 narrow, VarString
    String ProductStartMenu;                        // 17 utf16
    String DisplayVersion;                          // 18 narrow
    String DisplayVersionW;                         //    derived
    String DefaultInstallDir;                       // 19 utf16
    String ProductRegistry;                         // 20 utf16
    String RegistryLines;                           // 21 narrow (utf8 fields), CR LF lines
    uint32_t BitmapSize = 0;                        // 22: 0..100
    uint32_t StretchMode = 0;                       // 23
    String GreetingLinkURL;                         // 24 utf16, String16
    Vector<String>
        LicenseTexts; // 25-26 bytes (FF FE/FE FF: utf16, else narrow), String32, at most 20
    Vector<String> ReadmeTexts;        // 27-28 bytes, as LicenseTexts
    String UninstallSubdir;            // 29 narrow
    String UninstallSubdirW;           //    derived
    String UninstallerFileName;        // 30 narrow
    String UninstallKey;               // 31 narrow; empty or blank: ProductNameNarrow
    String InstallDirValue;            // 32 narrow
    String WindowTitle;                // 33 utf16
    uint8_t PictureFrame = 0;          // 34: 1 sunken, 2 border, 0 none
    uint32_t TitleColor = 0;           // 35
    uint8_t TitleShadow = 0;           // 36
    uint8_t TitlePosition = 0;         // 37
    String TitleFont;                  // 38 narrow
    uint32_t TopColor = 0;             // 39
    uint32_t BottomColor = 0;          // 40
    bool MonoColor = false;            //    derived: BottomColor == TopColor
    String BackgroundBitmap;           // 41-42 bytes (length, then data when not empty)
    int32_t BitmapTPI = -1;            // 43 only with a bitmap; -1 none
    uint8_t CopyrightPos = 0;          // 44: 0 none, else fields 45-48 follow
    uint32_t CopyrightColor = 0;       // 45
    double CopyrightSize = 0;          // 46
    String CopyrightText;              // 47 utf16
    String CopyrightFont;              // 48 narrow
    String MasterName;                 // 49 narrow, with pf::kMasterRequired
    String MasterNameW;                //    derived
    String MasterTitle;                // 50 narrow, with pf::kMasterRequired
    String MasterMinVersion;           // 51 narrow, with pf::kMasterRequired
    String DesktopFolderName;          // 52 utf16
    String DesktopFolderIcon;          // 53 bytes, String32
    String PreInstallBatch;            // 54 narrow
    String PostInstallBatch;           // 55 narrow
    String ExitBatch;                  // 56 narrow
    String UninstallBatch1;            // 57 narrow
    String UninstallBatch2;            // 58 narrow
    String UpgradeBatch;               // 59 narrow
    String ReinstallBatch;             // 60 narrow
    uint8_t SkippedBytes[20] = {};     // 61: read and not used
    uint32_t ExcludedSystems = 0;      // 62: OS family bit mask
    uint8_t DataBeyondImage = 0;       // 63: data area after the image
    String LaunchApp;                  // 64 narrow
    String LaunchApp2;                 // 65 narrow
    String LaunchDoc;                  // 66 narrow
    String NotifyInstallURL;           // 67 narrow
    String NotifyUpgradeURL;           // 68 narrow
    String NotifyDowngradeURL;         // 69 narrow
    String NotifyReinstallURL;         // 70 narrow
    String NotifyURL;                  // 71 narrow
    String OldVersionLimit;            // 72 narrow
    String NoDowngradeBelow;           // 73 narrow, String8
    String InstallPassword;            // 74 narrow: "pbkdf2-sha256$..." (password.h) or empty
    String MustUninstallBelow;         // 75 narrow
    String FirewallRules;              // 76 narrow, CR LF lines
    DialogStyles Styles;               // 77 `DialogStyles`, Raw(40)
    String UninstallerIcon;            // 78 bytes, String32, with pf::kUninstallSupport
    Vector<FileDeletion> DeletionList; // 79
    Vector<FileAssociation> FileAssociations; // 80
    Vector<ShortcutEntry> Shortcuts;          // 81
    String RootShortcutCommand;               // 82 utf16
    String RootShortcutName;                  // 83 narrow
    String TaskbarPinCommand;                 // 84 utf16
    String TaskbarPinName;                    // 85 utf16
    Vector<UninstallValue> UninstallValues;   // 86
    String SupportOffer;                      // 87 utf16, String16
    String ProductIcon;                       // 88 bytes, String32
    Vector<AutoCloseEntry> AutoCloseList;     // 89
    MessageTable Messages;                    // 90-93; 94 is the end marker

    bool Has(ProductFlag f) const { return (ProductFlags & f.mask) != 0; }
    bool Has(ProductFlag2 f) const { return (ProductFlags2 & f.mask) != 0; }
    void Set(ProductFlag f, bool on) {
        ProductFlags = on ? ProductFlags | f.mask : ProductFlags & ~f.mask;
    }
    void Set(ProductFlag2 f, bool on) {
        ProductFlags2 = on ? ProductFlags2 | f.mask : ProductFlags2 & ~f.mask;
    }
};

} // namespace vd

VD_TYPE_NAME(vd::FileDeletion, "class FileDeletion")
VD_TYPE_NAME(vd::FileAssociation, "class FileAssociation")
VD_TYPE_NAME(vd::ShortcutEntry, "class ShortcutEntry")
VD_TYPE_NAME(vd::UninstallValue, "class UninstallValue")
VD_TYPE_NAME(vd::AutoCloseEntry, "class AutoCloseEntry")
