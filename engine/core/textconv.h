#pragma once
// Code-page conversion between narrow bytes and UTF-16. Windows uses the
// system's converters; the host knows code page 1252 (its "ANSI" code page),
// UTF-8 and the two UTF-16 byte orders.
#include <stdint.h>

namespace vd {

constexpr int kCodePageNone = 0;  // "no code page given" where that is allowed
constexpr int kCodePageAnsi = -1; // the system's ANSI code page
constexpr int kCodePage1252 = 1252;
constexpr int kCodePageUtf16LE = 1200;
constexpr int kCodePageUtf16BE = 1201;
constexpr int kCodePageUtf7 = 65000;
constexpr int kCodePageUtf8 = 65001;

// The code page kCodePageAnsi stands for (1252 on the host).
int AnsiCodePage();

// Low-level converters for real code pages (not -1/1200/1201; callers resolve
// those). With a null destination they measure. Return the number of units
// written (or needed), 0 on failure. Empty input is the caller's business.
int32_t DecodeCodePage(int cp, const char* src, int32_t len, char16_t* dst, int32_t cap);
// `defaultChar` replaces what the code page lacks (null: the code page's own);
// `noBestFit` forbids look-alike substitutions. UTF-8/UTF-7 ignore both.
int32_t EncodeCodePage(int cp, const char16_t* src, int32_t len, char* dst, int32_t cap,
                       const char* defaultChar, bool noBestFit);

// Portable UTF-8 (invalid input becomes U+FFFD, lone surrogates encode as U+FFFD).
int32_t DecodeUtf8(const char* src, int32_t len, char16_t* dst, int32_t cap);
int32_t EncodeUtf8(const char16_t* src, int32_t len, char* dst, int32_t cap);

} // namespace vd
