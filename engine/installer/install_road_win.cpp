// The installation road, as far as it goes yet: find the package section in our own
// image, or say that there is none.
#include "installer/install_road.h"

#include <string.h>

#include "core/fatal.h"
#include "core/file.h"
#include "installer/startup.h"

namespace vd {

namespace {

const char kNoPackageText[] = "This program performs installations and uninstallations.\r\n"
                              "There is no installation data present.\r\n"
                              "No uninstallation parameters were specified.\r\n\r\n"
                              "You should not delete this program or execute it directly.";

const char kCorruptFormat[] =
    "This installation program is corrupt.  This is usually caused by a faulty download, but "
    "it can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: %d";

constexpr int kBadPeHeaderOffset = 43;
constexpr int kBadSectionCount = 44;
constexpr int kSectionEntrySize = 40;

bool ReadU16At(File& f, int32_t offset, uint16_t& value) {
    uint8_t b[2];
    if (!f.SeekTo(offset) || !f.Read(b, 2)) return false;
    value = uint16_t(b[0] | (b[1] << 8));
    return true;
}

// Walks the PE section table for ".setup" (the first 8 name bytes, case-sensitive).
bool HasPackageSection(File& self) {
    uint16_t header = 0, sections = 0, optionalSize = 0;
    if (!ReadU16At(self, 60, header) || header < 64 || header > 4096)
        FatalError(kCorruptFormat, kBadPeHeaderOffset);
    if (!ReadU16At(self, header + 6, sections) || sections < 4 || sections > 99)
        FatalError(kCorruptFormat, kBadSectionCount);
    if (!ReadU16At(self, header + 20, optionalSize)) return false;
    int32_t table = header + 24 + optionalSize;
    for (int32_t i = 0; i < sections; ++i) {
        char name[9] = {};
        if (!self.SeekTo(table + i * kSectionEntrySize) || !self.Read(name, 8)) return false;
        if (strcmp(name, ".setup") == 0) return true;
    }
    return false;
}

} // namespace

void RunInstallationRoad() {
    String path = OwnProgramPath();
    File self;
    int code = self.OpenW(path.WStr(),
                          FileMode::kOpenExisting | FileMode::kNoWrite | FileMode::kShareRead);
    if (code != kFileOk) {
        FatalError("Error code 1: The installer could not open itself.\r\nFilename: %s\r\n"
                   "Error #%d: %s",
                   self.NarrowName().CStr(), code, FileErrorText(code));
    }
    if (!HasPackageSection(self)) FatalText(kNoPackageText);
}

} // namespace vd
