// fileversion: what Windows itself reads from a file's version resource.
//
//   fileversion PATH        prints one JSON object: "fileVersion" and "productVersion" from
//                           the fixed part, and the strings of the 040904B0 table that are
//                           there; exit code 1 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A length of -1 makes the count n include the closing zero, so the string holds n - 1 bytes and
// the second call's zero lands on the string's own terminator: "é" gives n = 3 and two bytes.
// Empty text (n = 1) and a failed conversion (n = 0) both give an empty string.
std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string Dotted(DWORD ms, DWORD ls) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", ms >> 16, ms & 0xFFFF, ls >> 16,
                  ls & 0xFFFF);
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
    if (size == 0) return 1;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // VerQueryValueW hands back pointers into data, so data must stay alive and unresized while
    // fixed and the values below are in use.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return 1;
    // The object stays open here so the loop can append to it; the closing brace comes with the
    // final print.
    std::string json =
        "{\"fileVersion\": " + Quoted(Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS)) +
        ", \"productVersion\": " +
        Quoted(Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    const wchar_t* keys[] = {L"CompanyName",    L"FileDescription",  L"FileVersion",
                             L"LegalCopyright", L"OriginalFilename", L"ProductName",
                             L"ProductVersion"};
    for (const wchar_t* key : keys) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        wchar_t* value = nullptr;
        if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            json += ", " + Quoted(Utf8(key)) + ": " + Quoted(Utf8(value));
    }
    std::printf("%s}\n", json.c_str());
    return 0;
}
