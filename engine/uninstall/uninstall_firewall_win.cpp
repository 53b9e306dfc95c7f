// The firewall exceptions of the installation, removed through the firewall
// service's objects. Each object may be missing or refuse (an older or partial
// firewall): that exception then stays, and nothing else is affected.
#include <windows.h>
#include <netfw.h>

#include "core/dynfunc.h"
#include "core/paths.h"
#include "uninstall/uninstall_sections.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

constexpr CLSID kClsidNetFwMgr = {
    0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
constexpr IID kIidNetFwMgr = {
    0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};

// One reference of a COM object, released at the end of its scope.
template <class T> class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

bool OpenProfile(ComRef<INetFwProfile>& profile) {
    ComRef<INetFwMgr> manager;
    if (FAILED(CoCreateInstance(kClsidNetFwMgr, nullptr, CLSCTX_INPROC_SERVER, kIidNetFwMgr,
                                reinterpret_cast<void**>(manager.Out()))) ||
        !manager)
        return false;
    ComRef<INetFwPolicy> policy;
    if (FAILED(manager->get_LocalPolicy(policy.Out())) || !policy) return false;
    return SUCCEEDED(policy->get_CurrentProfile(profile.Out())) && profile;
}

void RemovePort(INetFwProfile* profile, const FirewallLine& line) {
    ComRef<INetFwOpenPorts> ports;
    if (FAILED(profile->get_GloballyOpenPorts(ports.Out())) || !ports) return;
    if (line.tcp) ports->Remove(LONG(line.port), NET_FW_IP_PROTOCOL_TCP);
    if (line.udp) ports->Remove(LONG(line.port), NET_FW_IP_PROTOCOL_UDP);
}

void RemoveProgram(UninstallRun& run, INetFwProfile* profile, const FirewallLine& line) {
    String program(line.program);
    ExpandVariablesNarrow(run.variables, program);
    String path = Utf16FromNarrowForm(program.CStr(), program.Length());
    String full;
    if (!IsAbsolutePathW(path) && MakeAbsolutePathW(full, path, run.entry.installDir)) path = full;
    ComRef<INetFwAuthorizedApplications> apps;
    if (FAILED(profile->get_AuthorizedApplications(apps.Out())) || !apps) return;
    // oleaut32 is looked up: imported, it would load with every start of the installer.
    using AllocFn = BSTR WINAPI(const OLECHAR*);
    using FreeFn = void WINAPI(BSTR);
    auto* alloc = SystemFunction<AllocFn>("oleaut32.dll", "SysAllocString");
    auto* release = SystemFunction<FreeFn>("oleaut32.dll", "SysFreeString");
    if (!alloc || !release) return;
    BSTR name = alloc(reinterpret_cast<const OLECHAR*>(path.WStr()));
    if (name) apps->Remove(name);
    release(name);
}

} // namespace

void RemoveFirewallExceptions(UninstallRun& run) {
    const Vector<String>& lines = run.data.firewallLines;
    if (lines.IsEmpty()) return;
    ComRef<INetFwProfile> profile;
    if (!OpenProfile(profile)) return;
    for (int32_t i = 0; i < lines.Count(); i++) {
        FirewallLine line;
        if (!ParseFirewallLine(lines[i], line)) continue;
        if (line.isPort)
            RemovePort(profile.operator->(), line);
        else
            RemoveProgram(run, profile.operator->(), line);
    }
}

} // namespace vd
