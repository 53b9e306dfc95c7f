#pragma once
// Owners of kernel handles (processes, threads, tokens, mutexes, find handles)
// (Windows). Non-copyable; Close() reports the system's answer and keeps the
// caller's last error, so a failure path can close what it opened and still
// report why it failed.
#include <windows.h>

namespace vd {

class KernelHandle {
  public:
    KernelHandle() = default;
    explicit KernelHandle(HANDLE h) : h_(h) {}
    ~KernelHandle() { Close(); }
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;

    HANDLE Get() const { return h_; }
    HANDLE* Out() {
        Close();
        return &h_;
    }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }
    HANDLE Detach() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    bool Close() {
        if (!*this) {
            h_ = nullptr;
            return true;
        }
        DWORD saved = GetLastError();
        bool ok = CloseHandle(h_) != 0;
        h_ = nullptr;
        SetLastError(saved);
        return ok;
    }

  private:
    HANDLE h_ = nullptr;
};

class FindHandle {
  public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() { Close(); }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE Get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        DWORD saved = GetLastError();
        bool ok = FindClose(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        SetLastError(saved);
        return ok;
    }

  private:
    HANDLE h_;
};

// Memory the system hands out with LocalAlloc (security descriptors, ACLs).
class LocalMemory {
  public:
    LocalMemory() = default;
    ~LocalMemory() { Free(); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    template <class T> T** Out() {
        Free();
        return reinterpret_cast<T**>(&p_);
    }
    void* Get() const { return p_; }
    void Free() {
        if (!p_) return;
        DWORD saved = GetLastError();
        LocalFree(p_);
        p_ = nullptr;
        SetLastError(saved);
    }

  private:
    void* p_ = nullptr;
};

} // namespace vd
