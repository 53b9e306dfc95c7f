#pragma once
// The numbers of the messages the engine shows, named for what each says (the
// English table, builder/data/messages/en.toml, has the texts). Message(Msg),
// Status(Msg), StatusText(Msg), FilledMessage(Msg, ...) and InstallerMessage(Msg)
// take them beside the plain numbers.
//
// Kept true by tests/unit/messages_test.cpp: every value is a number of the
// English table, and every number the engine passes to a message function
// (Message, Status, StatusText, FilledMessage, InstallerMessage, ShowPages,
// Problem), written out or through a constexpr int constant, is a value here.
// scripts/name-messages rewrites such calls to these names.
#include <stdint.h>

namespace vd {

enum class Msg : int32_t {
    kProductSetup = 0, // "<product> Setup": the background window's title
    kGreeting = 1,     // the greeting page's text
    kAlreadyInstalledTitle = 2,
    kInstalledInFolder = 3,     // case 3: the versions were not compared
    kSameVersionInstalled = 4,  // case 4
    kOlderVersionInstalled = 5, // case 5: an upgrade
    kNewerVersionInstalled = 6, // case 6: a downgrade
    kInstallOverIt = 7,
    kPreparingInstallation = 8,
    kMustUninstallFirst = 9, // the MustUninstall dialog's text
    kPartsNotRemoved = 10,
    kChooseInstallFolder = 11,
    kMasterMissing = 12,    // with the master's title
    kInstallerDamaged = 13, // with the error code
    kInvalidFolderPath = 14,
    kUninstallComplete = 15,
    kDriveMissing = 16,
    kDriveRootRefused = 17,
    kChooseFolderInside = 18,
    kLowDiskSpace = 19,
    kSetupTitle = 20, // "<product> Setup": the title of the sequence's questions
    kError = 21,
    kInstallIntoExistingFolder = 22,
    kInstallIntoNewFolder = 23,
    kInstallationFolder = 24,
    kCannotCreateFolder = 25,
    kInstallingDrivers = 26,
    kPasswordLabel = 27,
    kCancelInstallationQuestion = 28,
    kUnpackingFiles = 29,
    kAsciiFolderOnly = 30,
    kCannotWriteFile = 31,
    kConfiguringSystem = 32,
    kUninstallLink = 33, // the caption of the uninstaller's shortcut
    kProductRemoved = 34,
    kRemoveSharedFileTitle = 35,
    kInstallationIsComplete = 36,
    kRestartNow = 37,
    kLinkCaption = 38, // "%s": a shortcut's caption made of its target's name
    kPleaseWaitInstalling = 39,
    kErrorsViewLog = 40,
    kInstallationErrors = 41,
    kInstalledSuccessfully = 42,
    kInstallationComplete = 43,
    kNextButton = 48,
    kCancelButton = 49,
    kBrowseButton = 52,
    kConfirmRemoval = 53,
    kInstallingFiles = 54,
    kUninstallProduct = 55,
    kRemoveFontQuestion = 56,
    kRemoveFontTitle = 57,
    kCannotDeleteFile = 58,
    kRemoveSharedFileQuestion = 59,
    kCannotInstallOnWindows = 61,
    kCheckingInstaller = 62,
    kLicenseIntroduction = 63, // before the licence pages (empty by default)
    kReadmeIntroduction = 64,  // before the read-me pages (empty by default)
    kGeneralTitle = 65,        // "<product> Setup": the wizard's general title
    kNetworkFolderRefused = 66,
    kRemovingFonts = 67,
    kRemovingFiles = 68,
    kRemovingRegistry = 69,
    kRemovingAssociations = 70,
    kPleaseWaitRemoving = 71,
    kOldVersionTooOld = 72,
    kFolderNotWritable = 73,
    kRestartToFinishRemoval = 74,
    kRegisteringFile = 77, // "<file>": the file's name
    kWritingRegistry = 78,
    kYesButton = 79,
    kNoButton = 80,
    kRequiresWindowsBits = 81,
    kLogLink = 86, // the caption of the shortcut to Install.LOG
    kChooseStartMenuFolder = 88,
    kStartMenuFolder = 89,
    kInstallButton = 90,
    kAnotherInstallationRunning = 91,
    kSpaceRequired = 92,
    kSpaceAvailable = 93,
    kDriveUnusable = 96,
    kCreatingRestorePoint = 97,
    kCancelled = 98,
    kProgramRunning = 99,
    kRetryButton = 100,
    kRemovalCancelled = 101,
    kWrongPassword = 102,
    kUninstallButton = 104,
    kGreetingLink = 105,     // its "<a>" opens the product's link
    kDowngradeRefused = 106, // with the lowest version that may replace the installed one
    kCloseProgramToRemove = 107,
    kRemovingMsiPackages = 108,
    kSupportOffer = 109,
    kGetSupport = 110,
    kCancelledTitle = 111,
    kMasterTooOld = 112, // with the lowest master version and the master's title
    kPreparingInstallFolder = 113,
};

} // namespace vd
