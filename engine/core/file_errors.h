#pragma once
// File error codes: what opening a file and the whole-file operations return, and the
// texts the installer shows for them. 0 is success; anything outside the table reads
// as an unknown error. A returned code must be looked at.
#include "core/string.h"

namespace vd {

// The formatter takes an attribute here for the start of an initialiser.
// clang-format off
enum [[nodiscard]] FileError : int {
    kFileOk = 0,
    kFileUnknownError = 1,
    kFileBadName = 2,
    kFileNotFound = 3,
    kFileNoFolder = 4,
    kFileLocked = 5,
    kFileReadToMemoryFailed = 6,
    kFileWriteFailed = 7,
    kFileTooManyOpen = 8,
    kFileBadParameter = 9,
    kFileExists = 10,
    kFileTooManyIndexed = 11,
    kFileAccessDenied = 12,
    kFileReadOnly = 13,
    kFileCorrupted = 14,
    kFileDeleteFailed = 15,
    kFileTooLarge = 16,
    kFileAborted = 17,
    kFileMakeFolderFailed = 18,
    kFileBadNetworkPath = 19,
    kFileDeviceNotReady = 20,
    kFileNoDrive = 21,
    kFileEraseVerifyFailed = 22,
};
// clang-format on

// Never null: unknown codes give the unknown-error text.
const char* FileErrorText(int code);

// "year/mm/dd hh:mm:ss", as file stamps appear in messages and the log.
String DateTimeText(int year, int month, int day, int hour, int minute, int second);

} // namespace vd
