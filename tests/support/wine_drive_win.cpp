// wine_drive: gives the Wine prefix a drive of the kind a test needs, the way Wine's own
// configuration does it, through its mount manager (so every program sees it at once).
//
//   wine_drive X removable UNIXPATH    drive X: is removable media holding UNIXPATH
//   wine_drive X none                  drive X: goes again
// Exit code 0 on success, 1 otherwise (the error on stderr).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The mount manager's request to define a drive (Wine's own interface).
struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
constexpr DWORD kDefineUnixDrive = 0x6DC080; // CTL_CODE('m', 32, METHOD_BUFFERED, read | write)

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3 || (wcscmp(argv[2], L"removable") == 0 && argc < 4)) {
        fprintf(stderr, "usage: wine_drive X removable UNIXPATH | wine_drive X none\n");
        return 1;
    }
    std::string path;
    if (argc > 3)
        for (const wchar_t* p = argv[3]; *p; ++p)
            path += char(*p);
    std::string buffer(sizeof(UnixDrive) + path.size() + 1, '\0');
    auto* drive = reinterpret_cast<UnixDrive*>(buffer.data());
    drive->size = ULONG(buffer.size());
    drive->type = wcscmp(argv[2], L"removable") == 0 ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR;
    drive->letter = argv[1][0];
    if (!path.empty()) {
        drive->mountPointOffset = sizeof(UnixDrive);
        memcpy(buffer.data() + sizeof(UnixDrive), path.c_str(), path.size());
    }
    HANDLE manager =
        CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD done = 0;
    if (manager == INVALID_HANDLE_VALUE ||
        !DeviceIoControl(manager, kDefineUnixDrive, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                         &done, nullptr)) {
        fprintf(stderr, "wine_drive: error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(manager);
    return 0;
}
