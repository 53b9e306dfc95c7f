#pragma once
// Drives: free space, cluster size, kind and volume information (Windows).
// Paths are String objects holding UTF-16; the drive is the path's first letter.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// Drive kind bits: bit 0 exists, then fixed, removable media, optical, RAM disk
// and network.
constexpr uint32_t kDriveExists = 0x1;
constexpr uint32_t kDriveFixed = 0x3;
constexpr uint32_t kDriveRemovable = 0x5;
constexpr uint32_t kDriveOptical = 0xD;
constexpr uint32_t kDriveRam = 0x11;
constexpr uint32_t kDriveNetwork = 0x21;

// Total free bytes and total bytes of the drive. A path that does not start with
// a drive letter fails with ERROR_INVALID_DRIVE.
bool DiskSpace(const String& path, uint64_t& freeBytes, uint64_t& totalBytes);
// Bytes per cluster; 0 on failure.
uint32_t ClusterSize(const String& path);
// The kind bits above for the drive of the path (0: none or unknown).
uint32_t DriveKind(const String& path);
bool DriveExists(const String& path);
// The kind bits for a GetDriveType answer.
uint32_t DriveKindFromType(uint32_t driveType);

struct VolumeInfo {
    String name;       // UTF-16, at most 1023 characters
    String fileSystem; // UTF-16, at most 1023 characters
    uint32_t serial = 0;
    uint32_t maxComponent = 255; // 255 when the system does not say
    uint32_t flags = 0;
};
// For a drive path ("X:...") or a network share ("\\server\share\...").
bool GetVolumeInfo(const String& path, VolumeInfo& info);

} // namespace vd
