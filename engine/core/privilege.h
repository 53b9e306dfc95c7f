#pragma once
// Privileges of the process token (Windows). Names such as "SeShutdownPrivilege".
namespace vd {

// Enables or disables the privilege. A privilege the token does not hold fails
// with ERROR_NOT_ALL_ASSIGNED (the system reports that as a success otherwise).
// `wasEnabled`, when given, receives the state before the change.
bool SetPrivilege(const char* name, bool enable, bool* wasEnabled = nullptr);

// Enables a privilege for the life of the object, then puts back the state it
// found, so a privilege start-up enabled stays enabled.
class PrivilegeScope {
  public:
    explicit PrivilegeScope(const char* name);
    ~PrivilegeScope();
    PrivilegeScope(const PrivilegeScope&) = delete;
    PrivilegeScope& operator=(const PrivilegeScope&) = delete;
    bool Enabled() const { return enabled_; }

  private:
    const char* name_;
    bool enabled_;
    bool wasEnabled_ = false;
};

} // namespace vd
