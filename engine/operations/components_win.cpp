// COM servers, type libraries, driver packages, Windows Installer packages and
// Control Panel applets. The libraries that only these need (oleaut32,
// setupapi, msi) are looked up when used, so that a system without one loses
// only that step; code of the product's own (a server's registration, a type
// library's loading) runs guarded, so that a crash there fails only its item.
#include "operations/components.h"

#include <windows.h>
#include <oleauto.h>

#include "core/dynfunc.h"
#include "core/process.h"
#include "core/process_guard.h"
#include "core/registry.h"
#include "core/sysfolders.h"
#include "core/syserror.h"
#include "core/win.h"
#include "operations/files_rules.h"
#include "operations/install_state.h"
#include "package/languages.h"
#include "records/install_log.h"

namespace vd {

namespace {

constexpr DWORD kCopyByPath = 1; // SPOST_PATH
constexpr UINT kMsiRestartNeeded = 3010;

using DllEntryFn = HRESULT WINAPI();
using LoadTypeLibFn = HRESULT WINAPI(LPCOLESTR, ITypeLib**);
using RegisterTypeLibFn = HRESULT WINAPI(ITypeLib*, LPCOLESTR, LPCOLESTR);
using SetupCopyOemInfFn = BOOL WINAPI(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR, DWORD, PDWORD, PWSTR*);
using MsiSetInternalUiFn = INT WINAPI(INT, HWND*);
using MsiInstallProductFn = UINT WINAPI(LPCWSTR, LPCWSTR);

// InstallErrors is narrow text.
void AddError(InstallState& state, const String& text) {
    state.errors.Append(AnsiFromUtf16(text.WStr(), text.LengthW()));
}

struct ServerRegistration {
    const String& path;
    uint32_t exitCode = kStartFailed; // regsvr32's
    bool called = false;              // DllRegisterServer was called ourselves
    HRESULT result = S_OK;            // and answered this
};

// regsvr32 by its full path: a program of that name beside setup.exe must not
// run in its place.
void RunRegistration(ServerRegistration& r) {
    const String system = SystemFolder();
    String command(u"\"");
    command.ConcatW(system.WStr(), u"\\regsvr32.exe\" /s \"", r.path.WStr(), u"\"", nullptr);
    r.exitCode = StartProgramW(
        command, StartFlags::kWait | StartFlags::kHidden | StartFlags::kPumpMessages, system);
    if (r.exitCode == 0) return;
    HMODULE module = LoadLibraryAt(W(r.path.WStr()));
    if (!module) return;
    auto* entry = reinterpret_cast<DllEntryFn*>(GetProcAddress(module, "DllRegisterServer"));
    if (entry) {
        r.called = true;
        r.result = entry();
    }
    FreeLibrary(module);
}

void RegisterComServer(InstallState& state, const String& path) {
    LogFormatW(u"Registering COM File \"%s\"...", path.WStr());
    state.progress.StatusRegistering(path);
    ServerRegistration r{path};
    auto run = [&r] { RunRegistration(r); };
    const String name = FileNamePart(path);
    if (!Guarded(run)) {
        LogText("CRASHED!\r\n");
        AddError(state, String::FormattedW(u"Crashed while registering COM file %s\r\n", name.WStr()));
        return;
    }
    if (r.exitCode == 0 || (r.called && SUCCEEDED(r.result))) {
        LogText("OK\r\n");
        return;
    }
    // Either answer is a server that is not registered: the summary says so too.
    if (r.called) {
        LogFormat("FAILED, code 0x%08X\r\n", unsigned(r.result));
        AddError(state, String::FormattedW(u"Failed to register COM file %s, code 0x%08X\r\n",
                                           name.WStr(), unsigned(r.result)));
    } else {
        LogFormat("FAILED, code %d\r\n", int(r.exitCode));
        AddError(state, String::FormattedW(u"Failed to register COM file %s, code %d\r\n",
                                           name.WStr(), int(r.exitCode)));
    }
}

struct LibraryRegistration {
    const String& path;
    HRESULT result = S_OK;
};

void RunLibraryRegistration(LibraryRegistration& r) {
    auto* load = SystemFunction<LoadTypeLibFn>("oleaut32.dll", "LoadTypeLib");
    auto* registerLibrary = SystemFunction<RegisterTypeLibFn>("oleaut32.dll", "RegisterTypeLib");
    if (!load || !registerLibrary) {
        r.result = HRESULT(GetLastError());
        return;
    }
    ITypeLib* library = nullptr;
    r.result = load(W(r.path.WStr()), &library);
    if (FAILED(r.result) || !library) return;
    r.result = registerLibrary(library, W(r.path.WStr()), nullptr);
    library->Release();
}

void RegisterTypeLibrary(InstallState& state, const String& path) {
    LogFormatW(u"Registering Type Library \"%s\"...", path.WStr());
    state.progress.StatusRegistering(path);
    LibraryRegistration r{path};
    auto run = [&r] { RunLibraryRegistration(r); };
    if (!Guarded(run)) {
        LogText("CRASHED!\r\n");
        const String name = FileNamePart(path);
        AddError(state, String::FormattedW(u"Crashed while registering TLB file %s\r\n", name.WStr()));
        return;
    }
    if (SUCCEEDED(r.result)) {
        LogText("OK\r\n");
        return;
    }
    const String reason = SystemErrorText(DWORD(r.result));
    LogFormatW(u"FAILED\r\n%s\r\n", reason.WStr());
}

struct DriverCopy {
    SetupCopyOemInfFn* copy;
    const String& path;
    BOOL done = FALSE;
    DWORD error = 0;
    wchar_t installed[MAX_PATH] = {};
};

void RunDriverCopy(DriverCopy& d) {
    d.done = d.copy(W(d.path.WStr()), nullptr, kCopyByPath, 0, d.installed, MAX_PATH, nullptr,
                    nullptr);
    d.error = GetLastError();
}

} // namespace

void RegisterComServers(InstallState& state) {
    const Vector<String>& servers = state.files.comServers;
    for (int32_t i = 0; i < servers.Count(); i++)
        RegisterComServer(state, servers[i]);
}

void RegisterTypeLibraries(InstallState& state) {
    const Vector<String>& libraries = state.files.typeLibraries;
    for (int32_t i = 0; i < libraries.Count(); i++)
        RegisterTypeLibrary(state, libraries[i]);
}

void InstallDrivers(InstallState& state) {
    const Vector<String>& drivers = state.files.drivers;
    if (drivers.IsEmpty()) return;
    auto* copy = SystemFunction<SetupCopyOemInfFn>("setupapi.dll", "SetupCopyOEMInfW");
    if (!copy) {
        LogText(GetLastError() == ERROR_MOD_NOT_FOUND
                    ? "Cannot install INF files...unable to open Setupapi.dll\r\n"
                    : "Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
        return;
    }
    LogText("\r\n");
    for (int32_t i = 0; i < drivers.Count(); i++) {
        const String& path = drivers[i];
        state.progress.StatusRegistering(path);
        LogConcatW(u"Installing driver \"", path.WStr(), u"\"...", nullptr);
        DriverCopy d{copy, path};
        auto run = [&d] { RunDriverCopy(d); };
        if (!Guarded(run)) {
            LogText("CRASHED!\r\n");
        } else if (!d.done) {
            LogTextW(DriverFailureText(d.error, SystemErrorText(d.error)));
        } else if (d.installed[0] == 0) {
            LogText("OK, but resulting filepath is unknown\r\n");
        } else {
            const char16_t* installed = reinterpret_cast<const char16_t*>(d.installed);
            LogConcatW(u"OK\r\nFinal driver location: ", installed, u"\r\n", nullptr);
            state.uninstallData.inf.Append(NarrowForm(installed));
            state.uninstallData.inf.Append("\r\n");
        }
    }
}

void InstallMsiPackage(InstallState& state, const String& path, const FileRecord& record,
                       void* owner) {
    state.progress.StatusRegistering(path);
    String report(u"Installing MSI package \"");
    report.ConcatW(path.WStr(), u"\"...", nullptr);
    UINT code = ERROR_CALL_NOT_IMPLEMENTED;
    if (auto* install = SystemFunction<MsiInstallProductFn>("msi.dll", "MsiInstallProductW")) {
        if (auto* setUi = SystemFunction<MsiSetInternalUiFn>("msi.dll", "MsiSetInternalUI")) {
            HWND window = static_cast<HWND>(owner);
            setUi(INT(record.msiLevel), &window);
        }
        code = install(W(path.WStr()), L"REBOOT=R");
    }
    // Installed, with a restart to finish: the end of our run asks for it.
    if (code == kMsiRestartNeeded) state.settings.Set(pf::kRestartNeeded, true);
    if (code == ERROR_SUCCESS || code == kMsiRestartNeeded) {
        report.AppendW(u"OK\r\n");
        if (record.flags & kRecordRemoveMsiPackage)
            state.uninstallData.msi.Append(MsiRemovalLine(path, record.msiLevel));
    } else {
        const String reason = SystemErrorText(code);
        report.AppendFormatW(u"FAILED code %u: %s\r\n", unsigned(code), reason.WStr());
        AddError(state, report);
    }
    LogTextW(report);
}

void RegisterControlPanelApplet(InstallState& state, const String& path,
                                const FileRecord& record) {
    const String nameUtf8 = AppletValueName(record.info, path);
    const String name = Utf16FromUtf8(nameUtf8.CStr(), nameUtf8.Length());
    String status(u"Control Panel extension \"");
    status.ConcatW(name.WStr(), u"\"", nullptr);
    state.progress.StatusRegistering(status);
    LogConcatW(u"Registering control panel applet \"", name.WStr(), u"\"...", nullptr);
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kAppletKeyW, kRegNoPush | kRegOpenOnly, kRegAccessWrite) !=
            kRegOpenFailed &&
        key.WriteValue(name.WStr(), path)) {
        LogText("OK\r\n");
        state.uninstallData.registry.Append(AppletRemovalLine(nameUtf8));
        return;
    }
    const String reason = LastSystemErrorText();
    LogFormatW(u"FAILED!\r\n%s\r\n\r\n", reason.WStr());
}

} // namespace vd
