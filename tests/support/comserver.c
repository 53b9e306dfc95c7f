// A COM server for the registration tests: DllRegisterServer writes its class
// key under HKCR\CLSID with this DLL's path, DllUnregisterServer deletes it.
// comfail.dll is the same code built with VD_REGISTRATION_FAILS: it writes
// nothing and answers E_FAIL, whoever calls it.
#include <windows.h>
#include <olectl.h>

#define CLASS_KEY L"CLSID\\{5B0C2A0E-7D3F-4C1B-9E55-6A4F1D2C3B01}"

static HINSTANCE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
#ifdef VD_REGISTRATION_FAILS
    return E_FAIL;
#else
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    HKEY key;
    if (n == 0 || RegCreateKeyExW(HKEY_CLASSES_ROOT, CLASS_KEY L"\\InprocServer32", 0, NULL, 0,
                                  KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    LONG rc = RegSetValueExW(key, NULL, 0, REG_SZ, (const BYTE*)path, (n + 1) * sizeof(wchar_t));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
#endif
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, CLASS_KEY L"\\InprocServer32");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, CLASS_KEY);
    return S_OK;
}
