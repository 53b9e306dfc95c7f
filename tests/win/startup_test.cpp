// Start-up pieces that run without a window: the single-instance guard and the rules
// of the installer's error boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/error_box.h"
#include "installer/instance_guard.h"

using namespace vd;

namespace {

// The guard is tried from other threads: a mutex is owned by a thread, and the thread
// that holds it may take it again.
struct GuardProbe {
    const char* name;
    InstanceGuard result;
};
DWORD WINAPI ProbeGuard(void* p) {
    auto* probe = static_cast<GuardProbe*>(p);
    probe->result = TryAcquireInstanceGuard(probe->name);
    return 0;
}
InstanceGuard GuardFromOtherThread(const char* name) {
    GuardProbe probe{name, InstanceGuard::Skipped};
    HANDLE t = CreateThread(nullptr, 0, &ProbeGuard, &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return probe.result;
}

TEST(InstanceGuard, OneHolderAtATime) {
    String name = String::Formatted("vd-guard-test-%lu", GetCurrentProcessId());
    // The first holder's thread ends without releasing: abandoned counts as acquired.
    EXPECT_EQ(GuardFromOtherThread(name.CStr()), InstanceGuard::Acquired);
    EXPECT_EQ(TryAcquireInstanceGuard(name.CStr()), InstanceGuard::Acquired);
    EXPECT_EQ(GuardFromOtherThread(name.CStr()), InstanceGuard::Busy);
}

String German(int number) {
    return number == 21 ? String(u"Fehler") : String();
}
String Nothing(int) {
    return String();
}

TEST(ErrorBox, CaptionComesFromMessage21) {
    SetMessageLookup(nullptr);
    EXPECT_TRUE(ErrorCaption().EqualsW(u"Error"));
    EXPECT_TRUE(InstallerMessage(91).IsEmpty());
    SetMessageLookup(&Nothing);
    EXPECT_TRUE(ErrorCaption().EqualsW(u"Error"));
    SetMessageLookup(&German);
    EXPECT_TRUE(ErrorCaption().EqualsW(u"Fehler"));
    SetMessageLookup(nullptr);
}

TEST(ErrorBox, BlankTextsAndAutomaticModeShowNothing) {
    // Each of these would block on a box if it were shown.
    EXPECT_FALSE(ShowInstallerError(u"", false));
    EXPECT_FALSE(ShowInstallerError(u" \t\r\n", false));
    EXPECT_FALSE(ShowInstallerError(nullptr, false));
    EXPECT_FALSE(ShowInstallerError(u"Something failed.", true));
}

} // namespace
