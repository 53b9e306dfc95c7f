#pragma once
// Character classes and case. The narrow forms know ASCII only; the wide forms
// use the system's character functions when start-up found them and Latin-1
// rules otherwise. Codes of 65536 and above are never letters.
#include <stdint.h>

namespace vd {

inline bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
inline bool IsHexDigit(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline bool IsAsciiLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsAlnum(int c) {
    return IsDigit(c) || IsAsciiLetter(c);
}
inline bool IsSpace(int c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
inline bool IsLineBreak(int c) {
    return c == '\n' || c == '\r';
}
// For codes below 0 or in 128..255 the caller decides.
inline bool IsIdentChar(int c, bool highAnswer) {
    if (c < 0 || (c >= 128 && c <= 255)) return highAnswer;
    return c == '_' || IsAlnum(c);
}
// Value of a hexadecimal digit, -1 for anything else.
inline int HexValue(int c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline char ToLowerA(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
inline char ToUpperA(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

bool IsLetterW(uint32_t c);
bool IsLowerW(uint32_t c);
bool IsUpperW(uint32_t c);
uint32_t ToLowerW(uint32_t c);
uint32_t ToUpperW(uint32_t c);

// The rules used when the system functions are missing (and on the host):
// letters are ASCII letters; case tests and mappings know Latin-1 (and 255 <-> 376).
bool FallbackIsLetter(uint32_t c);
bool FallbackIsLower(uint32_t c);
bool FallbackIsUpper(uint32_t c);
uint32_t FallbackToLower(uint32_t c);
uint32_t FallbackToUpper(uint32_t c);

// Case-insensitive comparison of UTF-16 text: -1, 0 or 1. On Windows the
// invariant locale's string sort; elsewhere code units after ToLowerW.
int CompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB);

// Platform part: the system's character functions, looked up once.
struct CharFunctions {
    bool (*isAlpha)(uint32_t) = nullptr;
    bool (*isLower)(uint32_t) = nullptr;
    bool (*isUpper)(uint32_t) = nullptr;
    uint32_t (*toLower)(uint32_t) = nullptr;
    uint32_t (*toUpper)(uint32_t) = nullptr;
};
void InitCharFunctions();
// Tests switch the system functions off (null) to exercise the fallbacks.
void SetCharFunctions(const CharFunctions& fns);
const CharFunctions& GetCharFunctions();
int PlatformCompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB);
// Code units compared after ToLowerW: the platforms' answer where no locale sort is at hand.
int CompareLoweredW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB);

} // namespace vd
