/*
 * Turns file error codes into the texts shown for them and formats file stamps. The code is used
 * directly as the table index, so the order of the texts must follow the enum.
 */
#include "core/file_errors.h"

namespace vd {

namespace {
const char* const kFileErrorTexts[] = {
    "Success.",
    "An unknown error occurred.",
    "The filename is invalid.",
    "The file was not found.",
    "The directory does not exist.",
    "The file is locked by another application.",
    "Failed to read the file into memory.",
    "Failed to write data to the file.",
    "Too many files are already open.",
    "An invalid parameter was used.",
    "The file already exists.",
    "Too many indexed files exist.",
    "Access denied.",
    "The file's Read-Only attribute is set.",
    "The file's contents are corrupted.",
    "Deletion failed.",
    "The file is too large to load into memory.",
    "Aborted by the user.",
    "Failed to create the directory.",
    "The network path is not valid.",
    "The device is not ready (usually because no disk is inserted).",
    "The drive does not exist.",
    "Erasure verification failed.",
};
constexpr int kFileErrorCount = sizeof(kFileErrorTexts) / sizeof(kFileErrorTexts[0]);
// Catches a missing or extra text, but not two in the wrong order. A code added after the last one
// must also replace the name used here.
static_assert(kFileErrorCount == kFileEraseVerifyFailed + 1, "one text per file error code");
} // namespace

const char* FileErrorText(int code) {
    // Tested before indexing, so a negative or too large code reads as code 1.
    if (code < 0 || code >= kFileErrorCount) return kFileErrorTexts[kFileUnknownError];
    return kFileErrorTexts[code];
}

String DateTimeText(int year, int month, int day, int hour, int minute, int second) {
    // The year is not padded; the other fields get two digits, so hour 9 and minute 5 read
    // "09:05".
    return String::Formatted("%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

} // namespace vd
