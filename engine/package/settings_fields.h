#pragma once
// The settings stream written once: every field of InstallSettings in stream
// order, with its type, its encoding, when it is present and how inspect shows
// it. settings.h declares the members from it; the decoder, the builder's
// encoder, inspect and the tests' builders walk it. A new field is one row
// here plus its use.
//
// The table calls six row macros; a user defines each (or ignores it):
//   FIELD(name, type, init, encoding, when, show)  a number, stamp, block or record
//   TEXT(name, form, encoding, when, show)         a text; its member is a FormText
//   DERIVED(name, type, fill)   not in the stream: the decoder fills it with
//                               the step `fill` (NarrowCopy and WideCopy take
//                               the field read last)
//   STEP(step)                  a named decoder step at this point of the stream
//   LIMIT(name, max, error)     the field just read is at most max, else error
//   LIST(name, entry, max, error, end, show)
//                               a list of entries: counted (a 4-byte count first)
//                               when end is nullptr, else ended by an entry
//                               whose first text is `end`; at most max entries,
//                               else error
//
// Encodings (package_stream.h): U8 U16 U32 I32 U64 I64 F64, Stamp (24 bytes),
// Raw20 (20 bytes), the texts VarString String8 String16 String32 CString
// WString, and the records Styles (DialogStyles) and Messages (MessageTable).
// Presence: Always, WithBitmap (BackgroundBitmap not empty), WithCopyright
// (CopyrightPos not 0), WithMaster (pf::kMasterRequired), WithUninstaller
// (pf::kUninstallSupport).
// Shows (inspect): Flags Int Hex2 Hex8 Real Stamp HexBytes, the texts Cp1252
// Path (the narrow path form) Wide Utf8 FirewallRules, Size (a byte count),
// Documents (licence and read-me texts), Group (a record), Items (a list of
// records) and Hidden. Inspect names each field by its row; the project keys
// that set them are mapped to those names in builder/project_keys.cpp.

#include <stdint.h>

#include "core/string.h"

namespace vd {

// Which form a text field's bytes take. All are String; the name says it.
using Cp1252Text = String; // narrow text, code page 1252
using Utf16Text = String;  // UTF-16 (char16_t units)
using Utf8Chars = String;  // UTF-8
using RawBytes = String;   // data of its own format (icons, bitmaps, documents)

// The header check (package/header_check.h): zeros in older packages.
using HeaderCheckBlock = uint8_t[20];

enum class FieldWhen : uint8_t { Always, WithBitmap, WithCopyright, WithMaster, WithUninstaller };

// The member type of a TEXT row's form.
#define VD_FORM_TYPE(form) VD_FORM_TYPE_##form
#define VD_FORM_TYPE_Cp1252 ::vd::Cp1252Text
#define VD_FORM_TYPE_Utf16 ::vd::Utf16Text
#define VD_FORM_TYPE_Utf8 ::vd::Utf8Chars
#define VD_FORM_TYPE_Raw ::vd::RawBytes

// clang-format off
#define VD_SETTINGS_FIELDS(FIELD, TEXT, DERIVED, STEP, LIMIT, LIST)                        \
    FIELD(ProductFlags, uint64_t, 0, U64, Always, Flags)                                    \
    STEP(ButtonIcons)                                                                       \
    FIELD(InstallMode, uint8_t, 0, U8, Always, Int) /* 1 automatic, 2 not, else /a */       \
    STEP(ModeByte)                                                                          \
    TEXT(TaskbarText, Cp1252, VarString, Always, Cp1252)                                    \
    TEXT(DisplayTitle, Cp1252, VarString, Always, Cp1252)                                   \
    FIELD(TitleSize, double, 0, F64, Always, Real)                                          \
    FIELD(ProgressAlign, uint32_t, kDefaultProgressAlign, U32, Always, Int)                 \
    STEP(BackgroundWindow)                                                                  \
    STEP(Checksum)                                                                          \
    FIELD(PauseCount, uint16_t, 0, U16, Always, Int) /* ms */                               \
    LIMIT(PauseCount, kMaxPauseCount, kErrorPauseCount)                                     \
    FIELD(ShortcutMode, uint8_t, 0, U8, Always, Int) /* 1 all users */                      \
    FIELD(UninstallerTime, DateTime, {}, Stamp, Always, Stamp)                              \
    TEXT(Publisher, Utf16, VarString, Always, Wide)                                         \
    DERIVED(PublisherNarrow, Cp1252Text, NarrowCopy)                                        \
    TEXT(ProductName, Utf16, VarString, Always, Wide)                                       \
    STEP(ProductNameOverride)                                                               \
    DERIVED(ProductNameNarrow, Cp1252Text, NarrowCopy)                                      \
    TEXT(ProductDescription, Utf16, VarString, Always, Wide) /* empty: ProductName */       \
    STEP(DescriptionDefault)                                                                \
    DERIVED(ProductDescriptionNarrow, Cp1252Text, NarrowCopy)                               \
    FIELD(Bitness, uint8_t, 0, U8, Always, Int) /* 1 64-bit, 2 32-bit only, else any */     \
    STEP(Redirection)                                                                       \
    FIELD(SharedPathBase, uint8_t, 0, U8, Always, Int)                                      \
    TEXT(SharedPath, Cp1252, VarString, Always, Path)                                       \
    STEP(SharedPathDefault)                                                                 \
    TEXT(SharedSubdir, Cp1252, VarString, Always, Path)                                     \
    TEXT(ProductStartMenu, Utf16, WString, Always, Wide)                                    \
    STEP(StartMenuDefault)                                                                  \
    TEXT(DisplayVersion, Cp1252, CString, Always, Cp1252)                                   \
    DERIVED(DisplayVersionW, Utf16Text, WideCopy)                                           \
    TEXT(DefaultInstallDir, Utf16, WString, Always, Wide)                                   \
    STEP(InstallDir)                                                                        \
    TEXT(ProductRegistry, Utf16, WString, Always, Wide)                                     \
    TEXT(RegistryLines, Cp1252, CString, Always, Utf8) /* CR LF lines of UTF-8 fields */    \
    FIELD(BitmapSize, uint32_t, 0, U32, Always, Int)                                        \
    LIMIT(BitmapSize, kMaxBitmapSize, kErrorBitmapSize)                                     \
    FIELD(StretchMode, uint32_t, 0, U32, Always, Int)                                       \
    TEXT(GreetingLinkURL, Utf16, String16, Always, Wide)                                    \
    LIST(LicenseTexts, RawBytes, kMaxLicenses, kErrorLicenseCount, nullptr, Documents)      \
    LIST(ReadmeTexts, RawBytes, kMaxReadmes, kErrorReadmeCount, nullptr, Documents)         \
    TEXT(UninstallSubdir, Cp1252, CString, Always, Path)                                    \
    DERIVED(UninstallSubdirW, Utf16Text, WideCopy)                                          \
    TEXT(UninstallerFileName, Cp1252, CString, Always, Path)                                \
    TEXT(UninstallKey, Cp1252, CString, Always, Cp1252) /* blank: ProductNameNarrow */      \
    STEP(UninstallKeyDefault)                                                               \
    TEXT(InstallDirValue, Cp1252, CString, Always, Path)                                    \
    TEXT(WindowTitle, Utf16, WString, Always, Wide)                                         \
    FIELD(PictureFrame, uint8_t, 0, U8, Always, Int) /* 1 sunken, 2 border, 0 none */       \
    FIELD(TitleColor, uint32_t, 0, U32, Always, Hex8)                                       \
    FIELD(TitleShadow, uint8_t, 0, U8, Always, Int)                                         \
    FIELD(TitlePosition, uint8_t, 0, U8, Always, Int)                                       \
    TEXT(TitleFont, Cp1252, CString, Always, Cp1252)                                        \
    FIELD(TopColor, uint32_t, 0, U32, Always, Hex8)                                         \
    FIELD(BottomColor, uint32_t, 0, U32, Always, Hex8)                                      \
    DERIVED(MonoColor, bool, SameColors)                                                    \
    TEXT(BackgroundBitmap, Raw, String32, Always, Size)                                     \
    FIELD(BitmapTPI, int32_t, -1, I32, WithBitmap, Int)                                     \
    FIELD(CopyrightPos, uint8_t, 0, U8, Always, Int)                                        \
    FIELD(CopyrightColor, uint32_t, 0, U32, WithCopyright, Hex8)                            \
    FIELD(CopyrightSize, double, 0, F64, WithCopyright, Real)                               \
    TEXT(CopyrightText, Utf16, WString, WithCopyright, Wide)                                \
    TEXT(CopyrightFont, Cp1252, CString, WithCopyright, Cp1252)                             \
    TEXT(MasterName, Cp1252, CString, WithMaster, Cp1252)                                   \
    DERIVED(MasterNameW, Utf16Text, WideCopy)                                               \
    TEXT(MasterTitle, Cp1252, CString, WithMaster, Cp1252)                                  \
    TEXT(MasterMinVersion, Cp1252, CString, WithMaster, Cp1252)                             \
    STEP(MasterDefaults)                                                                    \
    TEXT(DesktopFolderName, Utf16, WString, Always, Wide)                                   \
    TEXT(DesktopFolderIcon, Raw, String32, Always, Size)                                    \
    TEXT(PreInstallBatch, Cp1252, CString, Always, Cp1252)                                  \
    TEXT(PostInstallBatch, Cp1252, CString, Always, Cp1252)                                 \
    TEXT(ExitBatch, Cp1252, CString, Always, Cp1252)                                        \
    TEXT(UninstallBatch1, Cp1252, CString, Always, Cp1252)                                  \
    TEXT(UninstallBatch2, Cp1252, CString, Always, Cp1252)                                  \
    TEXT(UpgradeBatch, Cp1252, CString, Always, Cp1252)                                     \
    TEXT(ReinstallBatch, Cp1252, CString, Always, Cp1252)                                   \
    FIELD(HeaderCheck, HeaderCheckBlock, {}, Raw20, Always, HexBytes) /* header_check.h */ \
    FIELD(ExcludedSystems, uint32_t, 0, U32, Always, Hex8) /* OS family bits */             \
    FIELD(DataBeyondImage, uint8_t, 0, U8, Always, Int)                                     \
    TEXT(LaunchApp, Cp1252, CString, Always, Path)                                          \
    TEXT(LaunchApp2, Cp1252, CString, Always, Path)                                         \
    TEXT(LaunchDoc, Cp1252, CString, Always, Path)                                          \
    TEXT(NotifyInstallURL, Cp1252, CString, Always, Cp1252)                                 \
    TEXT(NotifyUpgradeURL, Cp1252, CString, Always, Cp1252)                                 \
    TEXT(NotifyDowngradeURL, Cp1252, CString, Always, Cp1252)                               \
    TEXT(NotifyReinstallURL, Cp1252, CString, Always, Cp1252)                               \
    TEXT(NotifyURL, Cp1252, CString, Always, Cp1252)                                        \
    TEXT(OldVersionLimit, Cp1252, CString, Always, Cp1252)                                  \
    TEXT(NoDowngradeBelow, Cp1252, String8, Always, Cp1252)                                 \
    TEXT(InstallPassword, Cp1252, CString, Always, Cp1252) /* password.h's form, or "" */   \
    TEXT(MustUninstallBelow, Cp1252, CString, Always, Cp1252)                               \
    TEXT(FirewallRules, Cp1252, CString, Always, FirewallRules) /* CR LF lines */           \
    FIELD(Styles, DialogStyles, {}, Styles, Always, Group)                                  \
    TEXT(UninstallerIcon, Raw, String32, WithUninstaller, Size)                             \
    LIST(DeletionList, FileDeletion, kMaxDeletions, kErrorDeletionList, kDeletionListEnd, Items) \
    LIST(FileAssociations, FileAssociation, kMaxAssociations, kErrorAssociationCount, nullptr, Items) \
    LIST(Shortcuts, ShortcutEntry, kMaxShortcuts, kErrorShortcutCount, nullptr, Items)     \
    TEXT(RootShortcutCommand, Utf16, WString, Always, Wide)                                 \
    TEXT(RootShortcutName, Cp1252, CString, Always, Cp1252)                                 \
    TEXT(TaskbarPinCommand, Utf16, WString, Always, Wide)                                   \
    TEXT(TaskbarPinName, Utf16, WString, Always, Wide)                                      \
    LIST(UninstallValues, UninstallValue, kMaxUninstallValues, kErrorUninstallValueCount, nullptr, Items) \
    TEXT(SupportOffer, Utf16, String16, Always, Wide)                                       \
    TEXT(ProductIcon, Raw, String32, Always, Size)                                          \
    LIST(AutoCloseList, AutoCloseEntry, kMaxAutoClose, kErrorAutoCloseList, kAutoCloseListEnd, Items) \
    FIELD(Messages, MessageTable, {}, Messages, Always, Hidden)                             \
    STEP(Placeholders)

// The records inside the settings: the dialog styles and the list entries.
// Dialog styles pick each page's template (1 side picture, 0 plain, other:
// header band; the greeting: 0 message box, 1 picture, other band).
#define VD_DIALOG_STYLES_FIELDS(FIELD, TEXT)                                               \
    FIELD(ExtraSpace, int64_t, 0, I64, Always, Int) /* bytes added to the space estimate */ \
    FIELD(greeting, int32_t, 0, I32, Always, Int)                                           \
    FIELD(language, int32_t, 0, I32, Always, Int)                                           \
    FIELD(license, int32_t, 0, I32, Always, Int)                                            \
    FIELD(readme, int32_t, 0, I32, Always, Int)                                             \
    FIELD(installDir, int32_t, 0, I32, Always, Int)                                         \
    FIELD(startMenu, int32_t, 0, I32, Always, Int)                                          \
    FIELD(progress, int32_t, 0, I32, Always, Int)                                           \
    FIELD(summary, int32_t, 0, I32, Always, Int)

// A conditional deletion.
#define VD_FILE_DELETION_FIELDS(FIELD, TEXT)                                               \
    TEXT(pattern, Cp1252, CString, Always, Path) /* variables and wildcards */              \
    FIELD(condition, uint8_t, 0, U8, Always, Int)                                           \
    TEXT(conditionValue, Cp1252, CString, Always, Cp1252)                                   \
    FIELD(flags, uint8_t, 0, U8, Always, Hex2) /* kDelete* bits */

// A file type to register.
#define VD_FILE_ASSOCIATION_FIELDS(FIELD, TEXT)                                            \
    FIELD(mode, uint32_t, 0, U32, Always, Int) /* 1 verb is the default, 2 OpenWithProgids only */ \
    TEXT(extension, Cp1252, CString, Always, Cp1252)                                        \
    TEXT(fileType, Cp1252, CString, Always, Cp1252)                                         \
    TEXT(description, Cp1252, CString, Always, Cp1252)                                      \
    TEXT(verb, Cp1252, CString, Always, Cp1252)                                             \
    TEXT(verbLabel, Cp1252, CString, Always, Cp1252)                                        \
    TEXT(command, Cp1252, CString, Always, Path)                                            \
    TEXT(language, Utf16, WString, Always, Wide) /* only for this language when not empty */ \
    TEXT(icon, Cp1252, CString, Always, Path)

// A shortcut of the settings list.
#define VD_SHORTCUT_ENTRY_FIELDS(FIELD, TEXT)                                              \
    TEXT(target, Cp1252, CString, Always, Path)                                             \
    TEXT(caption, Utf8, CString, Always, Utf8)                                              \
    TEXT(icon, Cp1252, CString, Always, Path)                                               \
    TEXT(arguments, Cp1252, CString, Always, Path)                                          \
    TEXT(workingFolder, Cp1252, CString, Always, Path)                                      \
    FIELD(desktop, uint8_t, 0, U8, Always, Int)                                             \
    FIELD(startMenu, uint8_t, 0, U8, Always, Int)                                           \
    FIELD(startup, uint8_t, 0, U8, Always, Int)                                             \
    TEXT(folder, Cp1252, CString, Always, Path) /* one more link there when not empty */    \
    FIELD(showMode, uint8_t, 0, U8, Always, Int) /* 1 minimized, 2 maximized, else normal */ \
    FIELD(keep, uint8_t, 0, U8, Always, Int) /* not recorded for removal */

// An extra value of the uninstall entry.
#define VD_UNINSTALL_VALUE_FIELDS(FIELD, TEXT)                                             \
    TEXT(name, Cp1252, CString, Always, Path) /* value name, or key path and value name */  \
    FIELD(kind, uint8_t, 1, U8, Always, Int) /* 1 REG_SZ, 2 REG_EXPAND_SZ, 4 DWORD */       \
    TEXT(value, Utf16, VarString, Always, Wide)

// A program to close.
#define VD_AUTO_CLOSE_ENTRY_FIELDS(FIELD, TEXT)                                            \
    TEXT(windowClass, Cp1252, CString, Always, Cp1252) /* "*text": a contained text */      \
    TEXT(windowTitle, Cp1252, CString, Always, Cp1252)                                      \
    TEXT(displayName, Cp1252, CString, Always, Cp1252)                                      \
    FIELD(action, uint8_t, 0, U8, Always, Int) /* 0 close, 1 quit, 2 ask, 3 end the process */ \
    FIELD(when, uint8_t, 1, U8, Always, Int) /* kAutoClose* bits */
// clang-format on

// Member declarations of a table's FIELD and TEXT rows.
#define VD_DECLARE_FIELD(name, type, init, encoding, when, show) type name = init;
#define VD_DECLARE_TEXT(name, form, encoding, when, show) VD_FORM_TYPE(form) name;
#define VD_DECLARE_DERIVED(name, type, fill) type name = {};
#define VD_DECLARE_LIST(name, entry, max, error, end, show) Vector<entry> name;

// Row macros that leave a row out.
#define VD_IGNORE_FIELD(name, type, init, encoding, when, show)
#define VD_IGNORE_TEXT(name, form, encoding, when, show)
#define VD_IGNORE_DERIVED(name, type, fill)
#define VD_IGNORE_STEP(step)
#define VD_IGNORE_LIMIT(name, max, error)
#define VD_IGNORE_LIST(name, entry, max, error, end, show)

} // namespace vd
