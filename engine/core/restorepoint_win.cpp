/*
 * Starts and ends a system restore point through SRSetRestorePointW, which is looked up at run
 * time so that the program also runs where System Restore is missing. BeginRestorePoint first sets
 * up COM security, building SIDs, then an access list, then a descriptor, and afterwards makes the
 * guarded call. The sequence number it gets stays in a global until EndRestorePoint passes it back
 * to the system. The security data is global too, and none of this state is locked, so calls must
 * not overlap.
 */
#include "core/restorepoint.h"

#include <windows.h>
#include <aclapi.h>
#include <objbase.h>
#include <srrestoreptapi.h>

#include "core/dynfunc.h"
#include "core/process_guard.h"
#include "core/security_api.h"
#include "core/syserror.h"

namespace vd {

namespace {

// COM may keep referring to the descriptor, so it and its parts live as long as
// the process.
struct ComSecurity {
    // In the order of the table in CreateSids; entry 0, the administrators, is also the owner and
    // group of the descriptor.
    String sids[5];
    // Allocated by SetEntriesInAclA and kept. Once it is set, the SIDs are complete as well.
    void* acl = nullptr;
    // Holds pointers to the SIDs and the list, not copies, so those buffers must not move or
    // change after CreateDescriptor.
    SECURITY_DESCRIPTOR sd;
    bool done = false;
};
ComSecurity g_com;

RestorePointFunction g_testFunction = nullptr;
// Zero means that no restore point is open.
int64_t g_sequence = 0;

bool Fail(String& error, const char16_t* text) {
    error.AssignW(text);
    return false;
}

bool CreateSids(String& error) {
    auto create = VD_SECURITY_FN(CreateWellKnownSid);
    static const struct {
        WELL_KNOWN_SID_TYPE type;
        const char16_t* failure;
    } kSids[5] = {
        {WinBuiltinAdministratorsSid, u"Unable to create admin SID."},
        {WinLocalServiceSid, u"Unable to create local service SID."},
        {WinNetworkServiceSid, u"Unable to create network service SID."},
        {WinSelfSid, u"Unable to create self SID."},
        {WinLocalSystemSid, u"Unable to create local system SID."},
    };
    for (int i = 0; i < 5; i++) {
        // CreateWellKnownSid writes the real length back, so the full size is set again for each
        // SID.
        DWORD size = SECURITY_MAX_SID_SIZE;
        g_com.sids[i].SetLengthExact(int32_t(size));
        // When the function itself is missing, the first round fails with the text for the
        // administrators.
        if (!create || !create(kSids[i].type, nullptr, g_com.sids[i].Data(), &size))
            return Fail(error, kSids[i].failure);
    }
    return true;
}

bool CreateAcl(String& error) {
    auto setEntries = VD_SECURITY_FN(SetEntriesInAclA);
    EXPLICIT_ACCESS_A access[5] = {};
    for (int i = 0; i < 5; i++) {
        access[i].grfAccessPermissions = COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL;
        access[i].grfAccessMode = SET_ACCESS;
        access[i].grfInheritance = NO_INHERITANCE;
        access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access[i].Trustee.TrusteeType = TRUSTEE_IS_GROUP;
        // With TRUSTEE_IS_SID this field is a pointer to the SID and not a name, so the ANSI form
        // of the structure makes no difference.
        access[i].Trustee.ptstrName = g_com.sids[i].Data();
    }
    PACL acl = nullptr;
    // With no old list to merge, the new one has just these five entries, and access is denied to
    // everyone else.
    if (!setEntries || setEntries(5, access, nullptr, &acl) != ERROR_SUCCESS)
        return Fail(error, u"Unable to create ACL.");
    g_com.acl = acl;
    return true;
}

bool CreateDescriptor(String& error) {
    auto init = VD_SECURITY_FN(InitializeSecurityDescriptor);
    auto owner = VD_SECURITY_FN(SetSecurityDescriptorOwner);
    auto group = VD_SECURITY_FN(SetSecurityDescriptorGroup);
    auto dacl = VD_SECURITY_FN(SetSecurityDescriptorDacl);
    PSID admins = g_com.sids[0].Data();
    if (!init || !init(&g_com.sd, SECURITY_DESCRIPTOR_REVISION))
        return Fail(error, u"Unable to create security descriptor.");
    if (!owner || !owner(&g_com.sd, admins, FALSE)) return Fail(error, u"Unable to set owner.");
    if (!group || !group(&g_com.sd, admins, FALSE)) return Fail(error, u"Unable to set group.");
    // TRUE marks the list as present. A descriptor without one would let everybody in.
    if (!dacl || !dacl(&g_com.sd, TRUE, PACL(g_com.acl), FALSE))
        return Fail(error, u"Unable to set ACL.");
    return true;
}

} // namespace

bool InitializeComSecurity(String& error) {
    error.Clear();
    if (g_com.done) return true;
    // After an earlier attempt that failed later on, the SIDs and the list are used again; only
    // the descriptor is initialised afresh.
    if (!g_com.acl && !(CreateSids(error) && CreateAcl(error))) return false;
    if (!CreateDescriptor(error)) return false;
    // -1 lets COM choose the authentication services. If the process already has its COM security,
    // set explicitly or by COM itself, this fails with RPC_E_TOO_LATE and the text starts with
    // "Error 0x80010119: ".
    HRESULT hr = CoInitializeSecurity(&g_com.sd, -1, nullptr, nullptr,
                                      RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                                      nullptr, EOAC_DISABLE_AAA | EOAC_NO_CUSTOM_MARSHAL, nullptr);
    if (FAILED(hr)) {
        error.FormatW(u"Error 0x%08X: ", unsigned(hr));
        error.Append(SystemErrorText(DWORD(hr)));
        // Set last, because making the text may change the last error.
        SetLastError(DWORD(hr));
        return false;
    }
    g_com.done = true;
    return true;
}

namespace {

RestorePointFunction FindRestorePointFunction(String& error) {
    if (g_testFunction) return g_testFunction;
    void* fn = FindSystemFunction("srclient.dll", "SRSetRestorePointW");
    if (!fn) {
        // The last error of the lookup tells a missing library from a missing function, so it is
        // read before it is replaced below.
        error.AssignW(GetLastError() == ERROR_MOD_NOT_FOUND
                          ? u"System Restore is not present."
                          : u"SRSetRestorePointW is not present.");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    }
    return reinterpret_cast<RestorePointFunction>(fn);
}

// Packs the call into an object without arguments for Guarded; result and status stay in it for
// the caller to read afterwards.
struct RestoreCall {
    RestorePointFunction fn;
    RESTOREPOINTINFOW info;
    STATEMGRSTATUS status;
    BOOL result;
    void operator()() { result = fn(&info, &status); }
};

} // namespace

bool BeginRestorePoint(const String& description, String& error) {
    String why;
    if (!InitializeComSecurity(why)) {
        error.AssignW(u"Failed to initialize COM security: ");
        error.Append(why);
        return false;
    }
    RestoreCall call = {};
    call.fn = FindRestorePointFunction(error);
    if (!call.fn) return false;
    call.info.dwEventType = BEGIN_SYSTEM_CHANGE;
    call.info.dwRestorePtType = APPLICATION_INSTALL;
    // One place is left for the NUL, which is there already because `call` starts zeroed: of 300
    // characters the first 255 are copied.
    int32_t n = description.LengthW() < MAX_DESC_W - 1 ? description.LengthW() : MAX_DESC_W - 1;
    for (int32_t i = 0; i < n; i++)
        call.info.szDescription[i] = wchar_t(description.GetW(i));
    // False means that the call did not finish, so its result and status are not looked at.
    if (!Guarded(call)) {
        error.AssignW(u"Crashed");
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    DWORD status = call.status.nStatus;
    // Both the returned BOOL and the status must report success before the number is kept.
    if (call.result && status == ERROR_SUCCESS) {
        g_sequence = call.status.llSequenceNumber;
        error.Clear();
        return true;
    }
    if (status == ERROR_SERVICE_DISABLED) {
        error.AssignW(u"System Restore is turned off.");
    } else {
        error.FormatW(u"Failed, code %u: ", unsigned(status));
        error.Append(SystemErrorText(status));
    }
    SetLastError(status);
    return false;
}

bool EndRestorePoint() {
    if (g_sequence == 0) return true;
    String unused;
    RestoreCall call = {};
    call.fn = FindRestorePointFunction(unused);
    // The number is still kept at this point, so a later call can try again.
    if (!call.fn) return false;
    call.info.dwEventType = END_SYSTEM_CHANGE;
    call.info.dwRestorePtType = APPLICATION_INSTALL;
    call.info.llSequenceNumber = g_sequence;
    // Forgotten before the call: even if ending fails or crashes it is not tried twice, and the
    // next EndRestorePoint returns true at once.
    g_sequence = 0;
    bool ok = Guarded(call) && call.result;
    if (ok) SetLastError(ERROR_SUCCESS);
    return ok;
}

int64_t PendingRestorePoint() {
    return g_sequence;
}

// Looked up anew by each begin and end, so a change takes effect with the next call.
void SetRestorePointFunctionForTesting(RestorePointFunction fn) {
    g_testFunction = fn;
}

} // namespace vd
