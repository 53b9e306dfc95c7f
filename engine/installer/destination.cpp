#include "installer/destination.h"

#include "core/drives.h"
#include "core/paths.h"
#include "core/text.h"
#include "operations/files_rules.h"
#include "package/messages.h"

namespace vd {

namespace {

// FILE_READ_ONLY_VOLUME
constexpr uint32_t kReadOnlyVolume = 0x00080000;

DestinationProblem Problem(Msg message, const String& argument = String()) {
    DestinationProblem p;
    p.message = int(message);
    p.argument = argument;
    return p;
}

String LetterText(char16_t letter) {
    String s;
    s.AppendCharW(letter);
    return s;
}

bool IsAscii(const String& text) {
    for (int32_t i = 0; i < text.LengthW(); i++)
        if (text.GetW(i) >= 0x80) return false;
    return true;
}

// The Program Files folder itself, never a folder inside it.
bool IsFolder(const String& folder, const String& programFiles) {
    return !programFiles.IsEmpty() && SameFolder(folder, programFiles);
}

} // namespace

bool IsRemovableDriveKind(uint32_t kind) {
    return kind == kDriveRemovable || kind == kDriveOptical || kind == kDriveRam;
}

DestinationProblem CheckDestinationRules(const String& folder, const DestinationPolicy& policy,
                                         DestinationSystem& system) {
    if (!IsAbsolutePathW(folder) || !IsValidPathW(folder, kPathAllowTrailingBackslash)) {
        DestinationProblem p = Problem(Msg::kInvalidFolderPath, folder);
        p.appendPath = true;
        return p;
    }
    const char16_t letter = DriveLetterOf(folder);
    if (letter && !system.DriveExists(letter))
        return Problem(Msg::kDriveMissing, LetterText(letter));
    if (policy.refuseNetwork &&
        (folder.StartsWithW(u"\\\\") || system.DriveKind(folder) == kDriveNetwork))
        return Problem(Msg::kNetworkFolderRefused);
    if (folder.LengthW() <= 3) return Problem(Msg::kDriveRootRefused);
    const String programFiles64 = system.ProgramFiles64();
    if (IsFolder(folder, programFiles64)) return Problem(Msg::kChooseFolderInside, programFiles64);
    const String programFiles32 = system.ProgramFiles32();
    if (IsFolder(folder, programFiles32)) return Problem(Msg::kChooseFolderInside, programFiles32);
    if (letter) {
        uint32_t flags = 0;
        if (!system.VolumeFlags(letter, &flags) || (flags & kReadOnlyVolume))
            return Problem(Msg::kDriveUnusable, LetterText(letter));
        if (policy.refuseRemovable && IsRemovableDriveKind(system.DriveKind(folder)))
            return Problem(Msg::kDriveUnusable, LetterText(letter));
    }
    if (policy.asciiOnly && !IsAscii(folder)) return Problem(Msg::kAsciiFolderOnly);
    return DestinationProblem();
}

void RequiredSpace::AddFile(int64_t size) {
    if (size <= 0) return;
    // Integer division rounds up to whole clusters: with 4096-byte clusters, 1 byte takes 4096,
    // 4096 stays 4096 and 4097 takes 8192.
    total_ += (size + cluster_ - 1) / cluster_ * cluster_;
}

} // namespace vd
