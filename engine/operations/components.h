#pragma once
// Components announced to Windows once they are on the disk: COM servers and
// type libraries (after the SharedDLLs counts), driver packages, then, inside
// the file loop right after writing, Windows Installer packages and Control
// Panel applets. Every step is logged and none stops the installation; what
// each leaves for the uninstaller goes to the run's UninstallData.
#include <stdint.h>

#include "core/string.h"

namespace vd {

struct FileRecord;
struct InstallState;

// The Control Panel's list of applets (HKLM, never created by us).
constexpr const char16_t* kAppletKeyW =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls";

// ---- the texts (portable) ----

// "[MSI]" line of a package to remove at uninstallation: the path (UTF-16,
// stored in the narrow text form) in double quotes, ",", the interface level.
String MsiRemovalLine(const String& path, uint32_t uiLevel);
// The applet's value name (UTF-8): the record's info field, else the file name
// of `path` (UTF-16).
String AppletValueName(const String& info, const String& path);
// "[Registry]" line of that value.
String AppletRemovalLine(const String& valueNameUtf8);
// The log's end of a driver that failed (UTF-16): the code in hex and the
// system's text, with our own words for an unsigned package the system has none for.
String DriverFailureText(uint32_t code, const String& systemText);

// ---- the steps (Windows) ----

// regsvr32 in the system folder, then the server's own DllRegisterServer.
void RegisterComServers(InstallState& state);
void RegisterTypeLibraries(InstallState& state);
// The driver packages written in place, copied into the system's INF store.
void InstallDrivers(InstallState& state);
// `owner`: the window Windows Installer's own windows belong to (an HWND; null
// for none).
void InstallMsiPackage(InstallState& state, const String& path, const FileRecord& record,
                       void* owner);
void RegisterControlPanelApplet(InstallState& state, const String& path,
                                const FileRecord& record);

} // namespace vd
