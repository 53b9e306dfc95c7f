// Windows: the user32 character functions, looked up once from the loaded
// module (each is optional), and the invariant locale's case-insensitive order.
#include <windows.h>

#include "core/text.h"
#include "core/win.h"

namespace vd {
namespace {

using IsCharFn = BOOL(WINAPI*)(WCHAR);
using CharCaseFn = LPWSTR(WINAPI*)(LPWSTR);

IsCharFn g_isAlpha, g_isLower, g_isUpper;
CharCaseFn g_toLower, g_toUpper;

bool SysIsAlpha(uint32_t c) {
    return g_isAlpha(WCHAR(c)) != 0;
}
bool SysIsLower(uint32_t c) {
    return g_isLower(WCHAR(c)) != 0;
}
bool SysIsUpper(uint32_t c) {
    return g_isUpper(WCHAR(c)) != 0;
}
// A pointer argument whose high word is zero is taken as one character.
uint32_t SysToLower(uint32_t c) {
    return uint32_t(uintptr_t(g_toLower(reinterpret_cast<LPWSTR>(uintptr_t(c))))) & 0xFFFF;
}
uint32_t SysToUpper(uint32_t c) {
    return uint32_t(uintptr_t(g_toUpper(reinterpret_cast<LPWSTR>(uintptr_t(c))))) & 0xFFFF;
}

template <class F> F Find(HMODULE m, const char* name) {
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

} // namespace

void InitCharFunctions() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    g_isAlpha = Find<IsCharFn>(user32, "IsCharAlphaW");
    g_isLower = Find<IsCharFn>(user32, "IsCharLowerW");
    g_isUpper = Find<IsCharFn>(user32, "IsCharUpperW");
    g_toLower = Find<CharCaseFn>(user32, "CharLowerW");
    g_toUpper = Find<CharCaseFn>(user32, "CharUpperW");
    CharFunctions fns;
    fns.isAlpha = g_isAlpha ? SysIsAlpha : nullptr;
    fns.isLower = g_isLower ? SysIsLower : nullptr;
    fns.isUpper = g_isUpper ? SysIsUpper : nullptr;
    fns.toLower = g_toLower ? SysToLower : nullptr;
    fns.toUpper = g_toUpper ? SysToUpper : nullptr;
    SetCharFunctions(fns);
}

int PlatformCompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB) {
    int r =
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE | SORT_STRINGSORT, W(a), lenA, W(b), lenB);
    if (r == CSTR_LESS_THAN) return -1;
    if (r == CSTR_EQUAL) return 0;
    if (r == CSTR_GREATER_THAN) return 1;
    // Systems without the invariant locale.
    return CompareLoweredW(a, lenA, b, lenB);
}

} // namespace vd
