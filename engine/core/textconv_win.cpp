// Windows code pages through the system converters.
#include <windows.h>

#include "core/textconv.h"
#include "core/win.h"

namespace vd {

int AnsiCodePage() {
    return int(GetACP());
}

int32_t DecodeCodePage(int cp, const char* src, int32_t len, char16_t* dst, int32_t cap) {
    if (len <= 0) return 0;
    // A null dst is passed with size 0, which makes the system return the needed length.
    int n = MultiByteToWideChar(UINT(cp), MB_PRECOMPOSED, src, len, W(dst), dst ? cap : 0);
    // Code pages such as UTF-8 refuse MB_PRECOMPOSED.
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS)
        n = MultiByteToWideChar(UINT(cp), 0, src, len, W(dst), dst ? cap : 0);
    return n;
}

int32_t EncodeCodePage(int cp, const char16_t* src, int32_t len, char* dst, int32_t cap,
                       const char* defaultChar, bool noBestFit) {
    if (len <= 0) return 0;
    // For these two the system call requires null default-character arguments and refuses the
    // flags used below, so both options are left out.
    if (cp == kCodePageUtf8 || cp == kCodePageUtf7)
        return WideCharToMultiByte(UINT(cp), 0, W(src), len, dst, dst ? cap : 0, nullptr, nullptr);
    DWORD flags = WC_COMPOSITECHECK | (noBestFit ? WC_NO_BEST_FIT_CHARS : 0);
    int n =
        WideCharToMultiByte(UINT(cp), flags, W(src), len, dst, dst ? cap : 0, defaultChar, nullptr);
    // Some code pages accept no flags. The retry keeps defaultChar but goes without noBestFit.
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS)
        n = WideCharToMultiByte(UINT(cp), 0, W(src), len, dst, dst ? cap : 0, defaultChar, nullptr);
    return n;
}

} // namespace vd
