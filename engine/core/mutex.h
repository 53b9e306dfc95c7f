#pragma once
// Named mutexes: the one object installers share across processes (Windows).
namespace vd {

class NamedMutex {
  public:
    NamedMutex() = default;
    ~NamedMutex() { Close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the mutex `name` (ANSI). With `own`, fails with
    // ERROR_ALREADY_EXISTS when the mutex existed: another instance holds it.
    // An empty name fails with ERROR_INVALID_NAME.
    bool Create(const char* name, bool own);
    bool Release();
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
    bool owned_ = false;
};

} // namespace vd
