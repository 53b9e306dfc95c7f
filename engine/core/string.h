#pragma once
// String: one class for narrow text (ANSI code page or UTF-8), UTF-16 text and
// raw bytes. The empty string has no buffer; a buffer always has two zero bytes
// after the content (three after an odd length), so the same object reads as
// NUL-terminated narrow or UTF-16 text. Narrow operations count bytes, the "W"
// operations count length/2 whole UTF-16 units; those that edit leave the byte
// length even (a dangling odd byte is dropped). Not thread-safe.
//
// Capacity: growing to length n reallocates when n > capacity-2 or
// n < capacity-1024, to n+2 (n < 64), n+40 (n < 16384) or n+1024; assigning
// gives exactly n+2. Growth that cannot be met ends in the out-of-memory path.
#include <stdarg.h>
#include <stdint.h>

#include "core/textconv.h"

namespace vd {

class String {
  public:
    // As a length: measure up to the terminating zero.
    static constexpr int32_t kMeasure = 0x7FFFFFFF;
    // ReplaceAll flag: match without regard to case.
    static constexpr int kNoCase = 1;

    String() = default;
    explicit String(const char* text, int32_t len = kMeasure);
    explicit String(const char16_t* text, int32_t len = kMeasure);
    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String();

    static String FromBytes(const void* bytes, int32_t len);
    static String Formatted(const char* fmt, ...);
    static String FormattedW(const char16_t* fmt, ...);

    // Never null: an empty string reads as a static pair of zero bytes.
    const char* CStr() const;
    const char16_t* WStr() const;
    const uint8_t* Bytes() const;
    // The buffer itself; null when there is none.
    char* Data() { return data_; }
    char16_t* DataW() { return reinterpret_cast<char16_t*>(data_); }

    int32_t Length() const { return len_; }
    int32_t LengthW() const { return len_ / 2; }
    int32_t Capacity() const { return cap_; }
    bool IsEmpty() const { return len_ == 0; }
    bool HasBuffer() const { return data_ != nullptr; }

    // Frees the buffer.
    void Clear();
    void Swap(String& other);
    // With slack (see above); 0 or less frees the buffer. New bytes are zero.
    void SetLength(int32_t n);
    void SetLengthW(int32_t chars) { SetLength(chars > 0x3FFFFFFF ? 0x7FFFFFFE : chars * 2); }
    // Exactly n+2 bytes of capacity.
    void SetLengthExact(int32_t n);

    void Assign(const String& other);
    void Assign(const char* text, int32_t len = kMeasure);
    void AssignW(const char16_t* text, int32_t len = kMeasure);
    void AssignBytes(const void* bytes, int32_t len);

    void Append(const String& other);
    void Append(const char* text, int32_t len = kMeasure);
    void AppendW(const char16_t* text, int32_t len = kMeasure);
    void AppendBytes(const void* bytes, int32_t len);
    void AppendChar(char c);
    void AppendCharW(char16_t c);
    // Appends each text until a null entry; reserves 1024 bytes of slack when it grows.
    void Concat(const char* first, ...) __attribute__((sentinel));
    void ConcatW(const char16_t* first, ...) __attribute__((sentinel));
    void AppendInt(int32_t v);
    void AppendInt64(int64_t v);
    void AppendFloat(double v, int precision = 6);
    void AppendIntW(int32_t v);
    void AppendInt64W(int64_t v);
    void AppendFloatW(double v, int precision = 6);

    // printf-style (format.h): replace or append, at most kFormatLimit units per call.
    void Format(const char* fmt, ...);
    void AppendFormat(const char* fmt, ...);
    void FormatW(const char16_t* fmt, ...);
    void AppendFormatW(const char16_t* fmt, ...);
    void VFormat(const char* fmt, va_list args);
    void VAppendFormat(const char* fmt, va_list args);
    void VFormatW(const char16_t* fmt, va_list args);
    void VAppendFormatW(const char16_t* fmt, va_list args);

    // Strict: an index outside 0..length-1 is an internal fatal error.
    char At(int32_t i) const;
    char16_t AtW(int32_t i) const;
    // Lenient: 0 outside the range.
    char Get(int32_t i) const;
    char16_t GetW(int32_t i) const;
    // False (and nothing changes) outside the range.
    bool Set(int32_t i, char c);
    bool SetW(int32_t i, char16_t c);

    // Searches return the index found or -1. Backward searches start at `from`
    // (clamped to the last possible position) and go towards the start.
    int32_t FindChar(char c, int32_t from = 0, bool noCase = false) const;
    int32_t FindLastChar(char c, int32_t from = kMeasure, bool noCase = false) const;
    int32_t Find(const char* text, int32_t from = 0, bool noCase = false) const;
    int32_t FindLast(const char* text, int32_t from = kMeasure, bool noCase = false) const;
    int32_t FindAny(const char* set, int32_t from = 0) const;
    int32_t FindLastAny(const char* set, int32_t from = kMeasure) const;
    int32_t FindCharW(char16_t c, int32_t from = 0, bool noCase = false) const;
    int32_t FindLastCharW(char16_t c, int32_t from = kMeasure, bool noCase = false) const;
    int32_t FindW(const char16_t* text, int32_t from = 0, bool noCase = false) const;
    int32_t FindLastW(const char16_t* text, int32_t from = kMeasure, bool noCase = false) const;
    int32_t FindAnyW(const char16_t* set, int32_t from = 0) const;
    int32_t FindLastAnyW(const char16_t* set, int32_t from = kMeasure) const;

    // Byte range [pos, pos+count) replaced by `bytes`; pos and count are clamped.
    void ReplaceRange(int32_t pos, int32_t count, const void* bytes, int32_t len);
    void Insert(int32_t pos, const char* text, int32_t len = kMeasure);
    void InsertW(int32_t pos, const char16_t* text, int32_t len = kMeasure);
    void Delete(int32_t pos, int32_t count);
    void DeleteW(int32_t pos, int32_t count);
    String Sub(int32_t pos, int32_t count = kMeasure) const;
    String SubW(int32_t pos, int32_t count = kMeasure) const;

    // Every occurrence, left to right without overlap; inserted text is never
    // searched again. Returns the number of replacements.
    int32_t ReplaceAll(const char* from, const char* to, int flags = 0, int32_t start = 0,
                       int32_t maxCount = kMeasure);
    int32_t ReplaceAllW(const char16_t* from, const char16_t* to, int flags = 0, int32_t start = 0,
                        int32_t maxCount = kMeasure);

    // Sets default to " \r\n\t".
    void Trim(const char* set = nullptr);
    void TrimLeft(const char* set = nullptr);
    void TrimRight(const char* set = nullptr);
    // Trims, removes every double quote, trims again.
    void TrimUnquote(const char* set = nullptr);
    // Cuts at the first character of the set (with the default: keeps the first word).
    void CutAtAny(const char* set = nullptr);
    void TrimW(const char16_t* set = nullptr);
    void TrimLeftW(const char16_t* set = nullptr);
    void TrimRightW(const char16_t* set = nullptr);
    void TrimUnquoteW(const char16_t* set = nullptr);
    void CutAtAnyW(const char16_t* set = nullptr);

    // Narrow: ASCII letters only. UTF-16: the wide case functions (text.h).
    void ToUpper();
    void ToLower();
    void ToUpperW();
    void ToLowerW();

    // Same length and same bytes.
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool Equals(const char* text) const;
    bool EqualsW(const char16_t* text) const;
    // Ordering of narrow text: <0, 0, >0. NoCase folds ASCII letters only.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    bool EqualsNoCase(const char* text) const { return CompareNoCase(text) == 0; }
    // UTF-16: -1, 0 or 1 (text.h CompareNoCaseW).
    int CompareNoCaseW(const char16_t* text) const;
    bool EqualsNoCaseW(const char16_t* text) const { return CompareNoCaseW(text) == 0; }
    bool StartsWith(const char* text, bool noCase = false) const;
    bool EndsWith(const char* text, bool noCase = false) const;
    bool StartsWithW(const char16_t* text, bool noCase = false) const;
    bool EndsWithW(const char16_t* text, bool noCase = false) const;

    // At an in/out position. Outside the text: 0x80000000 and nothing moves.
    // Optional sign, digits up to the first non-digit, where pos is left.
    int32_t ParseInt(int32_t& pos) const;
    int32_t ParseIntW(int32_t& pos) const;
    // -1 for a start outside the text; digits only, no sign.
    int64_t ParseInt64(int32_t& pos) const;
    // Hex digits up to the first non-hex character; 0 when there are none.
    uint32_t ParseHex(int32_t& pos) const;

    uint32_t Hash() const;

    // Mixing widths by accident must not compile.
    explicit String(const wchar_t*) = delete;
    void Append(const char16_t*, int32_t = kMeasure) = delete;
    void AppendW(const char*, int32_t = kMeasure) = delete;
    void Assign(const char16_t*, int32_t = kMeasure) = delete;
    void AssignW(const char*, int32_t = kMeasure) = delete;
    bool Equals(const char16_t*) const = delete;
    bool EqualsW(const char*) const = delete;
    void Format(const char16_t*, ...) = delete;
    void FormatW(const char*, ...) = delete;
    void AppendFormat(const char16_t*, ...) = delete;
    void AppendFormatW(const char*, ...) = delete;

  private:
    void Reallocate(int32_t capacity);
    void GrowForAppend(int32_t extra);

    char* data_ = nullptr;
    int32_t len_ = 0;
    int32_t cap_ = 0;
};

// Conversions between narrow text and UTF-16. Code page -1 is the ANSI code
// page; 1200 copies the bytes, 1201 copies and swaps each pair. Failure leaves
// `out` empty and returns false; an empty source succeeds with an empty result.
bool Utf16FromCodePage(String& out, const void* src, int32_t len, int cp);
// Flag bit 0: no best-fit substitutions. `defaultChar` null: the code page's own.
constexpr int kNoBestFit = 1;
bool CodePageFromUtf16(String& out, const char16_t* src, int32_t len, int cp,
                       const char* defaultChar = nullptr, int flags = 0);

String Utf16FromUtf8(const char* text, int32_t len = String::kMeasure);
String Utf8FromUtf16(const char16_t* text, int32_t len = String::kMeasure);
String Utf16FromAnsi(const char* text, int32_t len = String::kMeasure);
String AnsiFromUtf16(const char16_t* text, int32_t len = String::kMeasure);

// The narrow text form of texts that may hold any character (paths above all):
// all-ASCII text as it is; else the code page's bytes when a code page is given
// and the text survives the round trip; else "|" followed by UTF-8.
String NarrowForm(const char16_t* text, int32_t len = String::kMeasure, int cp = kCodePageNone);
String Utf16FromNarrowForm(const char* text, int32_t len = String::kMeasure,
                           int cp = kCodePageAnsi);

enum class ByteOrderMark { Ansi, Utf16LE, Utf16BE, Utf8 };
// FF FE: UTF-16 LE, FE FF: UTF-16 BE, anything else: ANSI (UTF-8 only in the stream form).
ByteOrderMark DetectByteOrderMark(const void* data, int32_t len);

} // namespace vd
