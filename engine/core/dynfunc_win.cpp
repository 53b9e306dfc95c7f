// Optional system functions: one process-wide table of looked-up names, filled
// without locks (a slot is claimed with an interlocked increment and published
// once written), so the crash filter may look up a function while another
// thread does the same.
#include "core/dynfunc.h"

#include <string.h>

namespace vd {
namespace {

HMODULE Kernel32() {
    return GetModuleHandleW(L"kernel32.dll");
}

// LoadLibraryExW knows the LOAD_LIBRARY_SEARCH_* flags exactly where
// AddDllDirectory exists (Windows 8, or Windows 7 with its update).
bool SearchFlagsSupported() {
    static const bool supported = GetProcAddress(Kernel32(), "AddDllDirectory") != nullptr;
    return supported;
}

struct Entry {
    const char* dll;
    const char* name;
    void* address;
    DWORD error; // why the address is null
    volatile LONG ready;
};

constexpr LONG kSlots = 96;
Entry g_entries[kSlots];
volatile LONG g_used = 0;

void* Resolve(const char* dll, const char* name, DWORD& error) {
    HMODULE module = LoadSystemLibrary(dll);
    if (!module) {
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    void* address = reinterpret_cast<void*>(GetProcAddress(module, name));
    error = address ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
    return address;
}

Entry* FindEntry(const char* dll, const char* name) {
    LONG used = g_used < kSlots ? g_used : kSlots;
    for (LONG i = 0; i < used; i++) {
        Entry& e = g_entries[i];
        if (e.ready && strcmp(e.name, name) == 0 && _stricmp(e.dll, dll) == 0) return &e;
    }
    return nullptr;
}

} // namespace

bool HasSafeDllSearchFlags() {
    return SearchFlagsSupported();
}

HMODULE LoadSystemLibrary(const char* dll) {
    wchar_t name[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, dll, -1, name, MAX_PATH) == 0) return nullptr;
    if (SearchFlagsSupported()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Older systems: the full path in the system folder; dependencies are then
    // searched from that folder first.
    wchar_t path[MAX_PATH + 1];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    size_t len = wcslen(name);
    if (n == 0 || n + 1 + len >= MAX_PATH) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    path[n] = L'\\';
    memcpy(path + n + 1, name, (len + 1) * sizeof(wchar_t));
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryAt(const wchar_t* path) {
    return LoadLibraryExW(path, nullptr,
                          SearchFlagsSupported() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                                       LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                                 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace {

Entry* Remember(const char* dll, const char* name, void* address, DWORD error) {
    LONG slot = InterlockedIncrement(&g_used) - 1;
    if (slot >= kSlots) {
        InterlockedExchange(&g_used, kSlots); // full: later lookups are not remembered
        return nullptr;
    }
    Entry& e = g_entries[slot];
    e.dll = dll;
    e.name = name;
    e.address = address;
    e.error = error;
    InterlockedExchange(&e.ready, 1);
    return &e;
}

} // namespace

void* FindSystemFunction(const char* dll, const char* name) {
    if (Entry* e = FindEntry(dll, name)) {
        SetLastError(e->error);
        return e->address;
    }
    DWORD error = ERROR_SUCCESS;
    void* address = Resolve(dll, name, error);
    Remember(dll, name, address, error);
    SetLastError(error);
    return address;
}

void SetSystemFunctionForTest(const char* dll, const char* name, void* address) {
    DWORD error = address ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
    Entry* e = FindEntry(dll, name);
    if (!e) {
        Remember(dll, name, address, error);
        return;
    }
    e->address = address;
    e->error = error;
}

void ResetSystemFunctionForTest(const char* dll, const char* name) {
    DWORD error = ERROR_SUCCESS;
    void* address = Resolve(dll, name, error);
    SetSystemFunctionForTest(dll, name, address);
    if (Entry* e = FindEntry(dll, name)) e->error = error;
}

bool HardenDllSearch() {
    using SetDefaultDirs = BOOL WINAPI(DWORD);
    using SetDllDir = BOOL WINAPI(LPCWSTR);
    HMODULE k32 = Kernel32();
    auto setDefault = reinterpret_cast<SetDefaultDirs*>(
        reinterpret_cast<void*>(GetProcAddress(k32, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    // Without it, at least keep the current folder out of the search.
    auto setDllDir = reinterpret_cast<SetDllDir*>(
        reinterpret_cast<void*>(GetProcAddress(k32, "SetDllDirectoryW")));
    return setDllDir && setDllDir(L"");
}

} // namespace vd
