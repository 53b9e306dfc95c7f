#include "core/firewall.h"

#include <windows.h>
#include <netfw.h>

#include "core/com_ref.h"
#include "core/dynfunc.h"
#include "core/process_guard.h"

namespace vd {

namespace {

using AllocFn = BSTR WINAPI(const OLECHAR*);
using FreeFn = void WINAPI(BSTR);

// A BSTR copy of a text. oleaut32 is looked up: imported, it would load with
// every start of the engine.
class Bstr {
  public:
    explicit Bstr(const String& text) {
        if (auto* alloc = SystemFunction<AllocFn>("oleaut32.dll", "SysAllocString"))
            b_ = alloc(reinterpret_cast<const OLECHAR*>(text.WStr()));
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() {
        auto* release = SystemFunction<FreeFn>("oleaut32.dll", "SysFreeString");
        if (b_ && release) release(b_);
    }
    BSTR Get() const { return b_; }

  private:
    BSTR b_ = nullptr;
};

template <class T> bool Create(REFCLSID id, ComRef<T>& out) {
    return SUCCEEDED(
               CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), out.OutVoid())) &&
           out;
}

// f() inside the guard: what the firewall's code raises becomes a result.
template <class F> int GuardedResult(F f) {
    int result = kFirewallException;
    auto call = [&] { result = f(); };
    return Guarded(call) ? result : kFirewallException;
}

} // namespace

FirewallProfile::~FirewallProfile() {
    if (profile_) profile_->Release();
}

int FirewallProfile::Connect() {
    if (profile_) return kFirewallOk;
    return GuardedResult([this] {
        ComRef<INetFwMgr> manager;
        if (!Create(__uuidof(NetFwMgr), manager)) return kFirewallNoManager;
        ComRef<INetFwPolicy> policy;
        if (FAILED(manager->get_LocalPolicy(policy.Out())) || !policy) return kFirewallNoPolicy;
        ComRef<INetFwProfile> profile;
        if (FAILED(policy->get_CurrentProfile(profile.Out())) || !profile)
            return kFirewallNoProfile;
        profile_ = profile.Detach();
        return kFirewallOk;
    });
}

int FirewallProfile::OpenPort(uint32_t port, int protocol, const String& name) {
    if (!profile_) return kFirewallNotConnected;
    if (name.IsEmpty()) return kFirewallMissingArgument;
    return GuardedResult([&] {
        ComRef<INetFwOpenPorts> ports;
        if (FAILED(profile_->get_GloballyOpenPorts(ports.Out())) || !ports) return kFirewallNoPorts;
        const auto kind = NET_FW_IP_PROTOCOL(protocol);
        ComRef<INetFwOpenPort> entry;
        if (SUCCEEDED(ports->Item(LONG(port), kind, entry.Out())) && entry) return kFirewallOk;
        if (!Create(__uuidof(NetFwOpenPort), entry)) return kFirewallNoPort;
        if (FAILED(entry->put_Port(LONG(port)))) return kFirewallPortRefused;
        if (FAILED(entry->put_Protocol(kind))) return kFirewallProtocolRefused;
        Bstr text(name);
        if (!text.Get() || FAILED(entry->put_Name(text.Get()))) return kFirewallNameRefused;
        return FAILED(ports->Add(entry.Get())) ? kFirewallAddFailed : kFirewallOk;
    });
}

int FirewallProfile::AllowProgram(const String& path, const String& name) {
    if (!profile_) return kFirewallNotConnected;
    if (path.IsEmpty() || name.IsEmpty()) return kFirewallMissingArgument;
    return GuardedResult([&] {
        ComRef<INetFwAuthorizedApplications> apps;
        if (FAILED(profile_->get_AuthorizedApplications(apps.Out())) || !apps)
            return kFirewallNoApplications;
        Bstr image(path);
        ComRef<INetFwAuthorizedApplication> entry;
        if (image.Get() && SUCCEEDED(apps->Item(image.Get(), entry.Out())) && entry)
            return kFirewallOk;
        if (!Create(__uuidof(NetFwAuthorizedApplication), entry)) return kFirewallNoApplication;
        if (!image.Get() || FAILED(entry->put_ProcessImageFileName(image.Get())))
            return kFirewallPathRefused;
        Bstr text(name);
        if (!text.Get() || FAILED(entry->put_Name(text.Get()))) return kFirewallNameRefused;
        return FAILED(apps->Add(entry.Get())) ? kFirewallAddFailed : kFirewallOk;
    });
}

void FirewallProfile::ClosePort(uint32_t port, int protocol) {
    if (!profile_) return;
    GuardedResult([&] {
        ComRef<INetFwOpenPorts> ports;
        if (SUCCEEDED(profile_->get_GloballyOpenPorts(ports.Out())) && ports)
            ports->Remove(LONG(port), NET_FW_IP_PROTOCOL(protocol));
        return kFirewallOk;
    });
}

void FirewallProfile::DisallowProgram(const String& path) {
    if (!profile_) return;
    GuardedResult([&] {
        ComRef<INetFwAuthorizedApplications> apps;
        Bstr image(path);
        if (SUCCEEDED(profile_->get_AuthorizedApplications(apps.Out())) && apps && image.Get())
            apps->Remove(image.Get());
        return kFirewallOk;
    });
}

} // namespace vd
