#pragma once
// Optional system functions, found by name at run time so the engine still starts
// on a system that lacks them; only the operation that needs one fails.
//
// System DLLs are loaded from the system folder only, never from the folder of the
// executable or the current folder: a DLL planted next to a downloaded setup.exe
// must not run with administrator rights.
#include <windows.h>

namespace vd {

// Loads `dll` (a bare file name such as "shell32.dll") from the system folder. The
// module stays loaded for the life of the process. Null with the last error set.
HMODULE LoadSystemLibrary(const char* dll);

// Loads a DLL of ours by its full path (a COM server to register), its own
// dependencies found beside it and in the system folder. Null with the last error set.
HMODULE LoadLibraryAt(const wchar_t* path);

// The address of `name` in the system DLL `dll`, looked up once per process and
// remembered, also when missing. Null when the DLL or the function is missing; the
// last error is then ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND (every time).
// `dll` and `name` must be string literals (they are kept, not copied).
void* FindSystemFunction(const char* dll, const char* name);

template <class F> F* SystemFunction(const char* dll, const char* name) {
    return reinterpret_cast<F*>(FindSystemFunction(dll, name));
}

// Tests only: from now on `name` in `dll` resolves to `address` (null: the system
// lacks it), or, after ResetSystemFunctionForTest, to the system's own again.
void SetSystemFunctionForTest(const char* dll, const char* name, void* address);
void ResetSystemFunctionForTest(const char* dll, const char* name);

// Restricts the DLL search of the whole process to the system folder where the
// system supports it (SetDefaultDllDirectories), and takes the current folder out of
// the search otherwise (SetDllDirectoryW ""). Call first thing at start-up, before
// any DLL is loaded by name. False when neither is available.
// Afterwards a product DLL whose dependencies sit beside it must be loaded with
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS.
bool HardenDllSearch();

// True when LoadLibraryExW understands the LOAD_LIBRARY_SEARCH_* flags.
bool HasSafeDllSearchFlags();

} // namespace vd
