/*
 * Answers questions about a drive by reducing a path to its root, such as "C:\", and asking the
 * system about that root. The space, cluster and kind queries share one root builder and take
 * drive letters only, while the volume query builds its own root so that network shares work too.
 * Apart from the kind queries, a path with no usable root fails with ERROR_INVALID_DRIVE before
 * the system is asked.
 */
#include "core/drives.h"

#include <windows.h>

#include "core/dynfunc.h"
#include "core/text.h"
#include "core/win.h"

namespace vd {

namespace {

// "X:\" for the path's drive; false when it does not start with a letter.
bool DriveRoot(const String& path, char root[4]) {
    char16_t c = path.GetW(0);
    if (!IsAsciiLetter(c)) return false;
    // The letter test has passed, so narrowing the UTF-16 unit to one byte loses nothing.
    root[0] = char(c);
    root[1] = ':';
    root[2] = '\\';
    root[3] = 0;
    return true;
}

} // namespace

bool DiskSpace(const String& path, uint64_t& freeBytes, uint64_t& totalBytes) {
    freeBytes = totalBytes = 0;
    char root[4];
    if (!DriveRoot(path, root)) {
        SetLastError(ERROR_INVALID_DRIVE);
        return false;
    }
    using Fn = decltype(::GetDiskFreeSpaceExA);
    if (Fn* ex = SystemFunction<Fn>("kernel32.dll", "GetDiskFreeSpaceExA")) {
        ULARGE_INTEGER available, total, free;
        if (ex(root, &available, &total, &free)) {
            // `free` counts the whole disk's free bytes; `available`, which may be lower under a
            // user quota, is not reported.
            freeBytes = free.QuadPart;
            totalBytes = total.QuadPart;
            return true;
        }
        // Only a stub that reports itself as not implemented falls through to the cluster
        // arithmetic. Any other failure is final and keeps its last error.
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
    }
    DWORD sectors, bytes, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &clusters)) return false;
    // Widened before multiplying: 8 sectors of 512 bytes give 4096, and 2,000,000 such clusters
    // are already 8,192,000,000 bytes, more than 32 bits hold.
    uint64_t cluster = uint64_t(sectors) * bytes;
    freeBytes = cluster * freeClusters;
    totalBytes = cluster * clusters;
    return true;
}

uint32_t ClusterSize(const String& path) {
    char root[4];
    if (!DriveRoot(path, root)) {
        SetLastError(ERROR_INVALID_DRIVE);
        return 0;
    }
    DWORD sectors, bytes, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &clusters)) return 0;
    return sectors * bytes;
}

uint32_t DriveKindFromType(uint32_t driveType) {
    switch (driveType) {
    case DRIVE_REMOVABLE:
        return kDriveRemovable;
    case DRIVE_FIXED:
        return kDriveFixed;
    case DRIVE_REMOTE:
        return kDriveNetwork;
    case DRIVE_CDROM:
        return kDriveOptical;
    case DRIVE_RAMDISK:
        return kDriveRam;
    // Unknown types and missing roots end here with bit 0 clear, which is what makes DriveExists
    // answer false for them.
    default:
        return 0;
    }
}

uint32_t DriveKind(const String& path) {
    char root[4];
    if (!DriveRoot(path, root)) return 0;
    return DriveKindFromType(GetDriveTypeA(root));
}

bool DriveExists(const String& path) {
    return (DriveKind(path) & kDriveExists) != 0;
}

bool GetVolumeInfo(const String& path, VolumeInfo& info) {
    info = VolumeInfo();
    String root;
    if (path.StartsWithW(u"\\\\")) {
        // "\\server\share\"
        int32_t server = path.FindCharW(u'\\', 2);
        // For "\\srv\data\x" the search finds backslashes at 5 and 10, so the root is the first 10
        // characters plus a new backslash: "\\srv\data\". With no backslash after the share name,
        // the whole path is taken and closed the same way.
        int32_t share = server < 0 ? -1 : path.FindCharW(u'\\', server + 1);
        root = share < 0 ? path : path.SubW(0, share);
        root.AppendCharW(u'\\');
    } else if (IsAsciiLetter(path.GetW(0))) {
        root = path.SubW(0, 1);
        root.AppendW(u":\\");
    } else {
        SetLastError(ERROR_INVALID_DRIVE);
        return false;
    }
    constexpr DWORD kCap = 1024;
    info.name.SetLengthW(kCap);
    info.fileSystem.SetLengthW(kCap);
    DWORD serial = 0, component = 0, flags = 0;
    if (!GetVolumeInformationW(W(root.WStr()), W(info.name.DataW()), kCap, &serial, &component,
                               &flags, W(info.fileSystem.DataW()), kCap)) {
        // Drops the full-size buffers, so a failed call leaves default values and not 1024
        // characters of leftovers.
        info = VolumeInfo();
        return false;
    }
    // The strings still have their buffer length here; they are cut at the terminating zero the
    // system wrote.
    info.name.SetLengthW(int32_t(wcslen(W(info.name.WStr()))));
    info.fileSystem.SetLengthW(int32_t(wcslen(W(info.fileSystem.WStr()))));
    info.serial = serial;
    info.maxComponent = component ? component : 255;
    info.flags = flags;
    return true;
}

} // namespace vd
