#pragma once
// File-system redirection of a 32-bit process on 64-bit Windows (System32 ->
// SysWOW64), switched per thread. The functions are looked up at run time; without
// them both calls fail (ERROR_PROC_NOT_FOUND).
namespace vd {

// `old` receives the value RevertFsRedirection needs.
bool DisableFsRedirection(void** old);
bool RevertFsRedirection(void* old);

// Redirection off for the life of the object (on this thread), when it could be.
class FsRedirectionOff {
  public:
    FsRedirectionOff() : active_(DisableFsRedirection(&old_)) {}
    // Reverts, keeping the thread's last error.
    ~FsRedirectionOff();
    FsRedirectionOff(const FsRedirectionOff&) = delete;
    FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
    bool Active() const { return active_; }

  private:
    void* old_ = nullptr;
    bool active_;
};

} // namespace vd
