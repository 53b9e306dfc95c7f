// String storage: capacity rules, assignment, appending, range replacement,
// character access and formatting.
#include "core/string.h"

#include <string.h>

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/format.h"
#include "core/hash.h"

namespace vd {
namespace {

// Readers of an empty string see two (here four) zero bytes.
alignas(4) const char kEmpty[4] = {0, 0, 0, 0};
// Keeps n + slack + 2 representable as a signed 32-bit capacity.
constexpr int32_t kMaxLength = 0x7FFFFFFF - 1026;

// The result includes the two terminator bytes, so short strings get no spare room: length 10
// gives capacity 12, and growing to 11 reallocates again. Length 100 gives 140, which lasts up to
// length 138.
int32_t Slack(int32_t n) {
    return n < 64 ? 2 : n < 16384 ? 40 : 1024;
}

int32_t MeasureNarrow(const char* s, int32_t len) {
    // A null pointer measures as 0 even with an explicit length, so Assign(nullptr, 5) empties the
    // string, while AssignBytes(nullptr, 5) yields five zero bytes.
    if (!s) return 0;
    if (len == String::kMeasure) return int32_t(strlen(s));
    return len < 0 ? 0 : len;
}

int32_t MeasureWide(const char16_t* s, int32_t len) {
    if (!s) return 0;
    // kMeasure has to be tested before the cap below, because it is itself larger than 0x3FFFFFFF.
    if (len == String::kMeasure) {
        int32_t n = 0;
        while (s[n])
            n++;
        return n;
    }
    // The cap lets callers double the result: 0x3FFFFFFF * 2 is 0x7FFFFFFE, which still fits in
    // int32_t.
    return len < 0 ? 0 : (len > 0x3FFFFFFF ? 0x3FFFFFFF : len);
}

// An odd length leaves half a unit at the end; UTF-16 edits drop it so their
// text lands on a unit boundary and the length stays even.
void DropHalfUnit(String& s) {
    if (s.Length() & 1) s.SetLength(s.Length() - 1);
}

// Zeroes after content of length n: two, and a third after an odd length, so a
// NUL-terminated UTF-16 reader finds a whole zero unit inside the buffer.
void Terminate(char* data, int32_t n) {
    data[n] = data[n + 1] = 0;
    // With n = 3 the last content byte shares a unit with data[3], so the first whole zero unit is
    // bytes 4 and 5.
    if (n & 1) data[n + 2] = 0;
}

// Character positions to byte positions, without overflow.
int32_t Bytes2(int32_t chars) {
    // Only the sign of a negative position matters to ReplaceRange, which clamps it to 0, so large
    // negatives collapse to -2 instead of overflowing when doubled.
    if (chars < 0) return chars == -1 ? -1 : -2;
    return chars > 0x3FFFFFFF ? 0x7FFFFFFE : chars * 2;
}

} // namespace

String::String(const char* text, int32_t len) {
    Assign(text, len);
}
String::String(const char16_t* text, int32_t len) {
    AssignW(text, len);
}
String::String(const String& other) {
    Assign(other);
}
// Takes over the buffer without allocating and leaves the source as a valid empty string.
String::String(String&& other) noexcept : data_(other.data_), len_(other.len_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.len_ = other.cap_ = 0;
}
String& String::operator=(const String& other) {
    Assign(other);
    return *this;
}
String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        // Clearing first means the swap hands `other` an empty state. On self-assignment this
        // would destroy the content, hence the test above.
        Clear();
        Swap(other);
    }
    return *this;
}
String::~String() {
    FreeMemory(data_);
}

String String::FromBytes(const void* bytes, int32_t len) {
    String s;
    s.AssignBytes(bytes, len);
    return s;
}

const char* String::CStr() const {
    return data_ ? data_ : kEmpty;
}
const char16_t* String::WStr() const {
    return reinterpret_cast<const char16_t*>(data_ ? data_ : kEmpty);
}
const uint8_t* String::Bytes() const {
    return reinterpret_cast<const uint8_t*>(data_ ? data_ : kEmpty);
}

// Zeroing the capacity matters too: a later SetLength then finds any positive n above cap_ - 2 and
// allocates.
void String::Clear() {
    FreeMemory(data_);
    data_ = nullptr;
    len_ = cap_ = 0;
}

// Exchanges ownership without copying bytes, so a pointer into either buffer stays valid but now
// belongs to the other object.
void String::Swap(String& other) {
    char* d = data_;
    int32_t l = len_, c = cap_;
    data_ = other.data_, len_ = other.len_, cap_ = other.cap_;
    other.data_ = d, other.len_ = l, other.cap_ = c;
}

// Changes the capacity but writes no terminator; callers set the length and terminate afterwards.
// Pointers taken from the buffer earlier must not be used after this. cap_ keeps the requested
// number, not the rounded one: a request for 5 allocates 6 and records 5.
void String::Reallocate(int32_t capacity) {
    // An odd capacity gets one hidden byte more, room for Terminate's third zero.
    void* p = MayAlloc(data_, (size_t(capacity) + 1) & ~size_t(1));
    if (!p) ReportOutOfMemory(size_t(capacity));
    data_ = static_cast<char*>(p);
    cap_ = capacity;
    // Keeps len_ <= cap_ - 2 when the buffer shrinks, so the recorded length never covers bytes
    // that are gone.
    if (len_ > capacity - 2) len_ = capacity - 2;
}

void String::SetLength(int32_t n) {
    if (n <= 0) return Clear();
    if (n > kMaxLength) ReportOutOfMemory(size_t(n));
    // The shrink test is strict, so a string just given 1024 bytes of slack is not reallocated
    // again at the same length. With capacity 5000, length 4000 keeps the buffer, while 3000 is
    // below 3976 and moves to capacity 4024.
    if (n > cap_ - 2 || n < cap_ - 1024) Reallocate(n + Slack(n));
    // Needs the old len_, so it runs before the new length is stored.
    if (n > len_) memset(data_ + len_, 0, size_t(n - len_));
    len_ = n;
    Terminate(data_, n);
}

void String::SetLengthExact(int32_t n) {
    if (n <= 0) return Clear();
    if (n > kMaxLength) ReportOutOfMemory(size_t(n));
    // Any difference reallocates, downwards as well; setting the same exact length again reuses
    // the buffer.
    if (cap_ != n + 2) Reallocate(n + 2);
    if (n > len_) memset(data_ + len_, 0, size_t(n - len_));
    len_ = n;
    Terminate(data_, n);
}

void String::Assign(const String& other) {
    if (this != &other) AssignBytes(other.data_, other.len_);
}
void String::Assign(const char* text, int32_t len) {
    AssignBytes(text, MeasureNarrow(text, len));
}
void String::AssignW(const char16_t* text, int32_t len) {
    AssignBytes(text, MeasureWide(text, len) * 2);
}

// Takes len literally, so kMeasure has no special meaning here; the text overloads measure first.
void String::AssignBytes(const void* bytes, int32_t len) {
    if (len <= 0) return Clear();
    const char* src = static_cast<const char*>(bytes);
    if (src && data_ && src >= data_ && src < data_ + cap_) {
        // The source lives in our own buffer: copy through a new one first.
        String copy;
        copy.AssignBytes(src, len);
        // The old buffer leaves with `copy` and is freed on return, after the source bytes in it
        // have been read.
        return Swap(copy);
    }
    // Forgetting the old length makes SetLengthExact zero the whole buffer, which is what a null
    // source with a positive length is left with.
    len_ = 0;
    SetLengthExact(len);
    if (src) memcpy(data_, src, size_t(len));
}

// All the editing calls end here. For "abcdef" with pos 1, count 2 and four new bytes, newLen is 8
// and the tail "def" moves from offset 3 to 5. When the lengths match, the bytes are overwritten
// in place.
void String::ReplaceRange(int32_t pos, int32_t count, const void* bytes, int32_t len) {
    if (pos < 0) pos = 0;
    if (pos > len_) pos = len_;
    if (count < 0) count = 0;
    // Comparing with len_ - pos avoids the overflow that pos + count would have for a count such
    // as kMeasure.
    if (count > len_ - pos) count = len_ - pos;
    if (len < 0) len = 0;
    const char* src = static_cast<const char*>(bytes);
    // Source bytes inside this buffer would be shifted or released by the edit. The copy has its
    // own buffer, so the nested call does not come back through this branch.
    if (src && len > 0 && data_ && src >= data_ && src < data_ + cap_) {
        String copy = FromBytes(src, len);
        return ReplaceRange(pos, count, copy.data_, len);
    }
    int64_t newLen = int64_t(len_) - count + len;
    if (newLen > kMaxLength) ReportOutOfMemory(size_t(newLen));
    int32_t tail = len_ - pos - count;
    if (newLen > len_) {
        // Growing comes first to make room for the tail; data_ is read again afterwards because
        // the buffer may have moved.
        SetLength(int32_t(newLen));
        memmove(data_ + pos + len, data_ + pos + count, size_t(tail));
    } else if (newLen < len_) {
        // Shrinking moves the tail first, since SetLength writes zeroes at the new end and may cut
        // the buffer.
        memmove(data_ + pos + len, data_ + pos + count, size_t(tail));
        SetLength(int32_t(newLen));
    }
    if (len > 0) {
        if (src)
            memcpy(data_ + pos, src, size_t(len));
        else
            memset(data_ + pos, 0, size_t(len));
    }
}

// Appending a string to itself works: ReplaceRange sees the overlap and copies the source first.
void String::Append(const String& other) {
    ReplaceRange(len_, 0, other.data_, other.len_);
}
void String::Append(const char* text, int32_t len) {
    ReplaceRange(len_, 0, text, MeasureNarrow(text, len));
}
void String::AppendW(const char16_t* text, int32_t len) {
    // Replaces a dangling odd byte in the same step: `text` may point into it.
    ReplaceRange(len_ & ~1, len_ & 1, text, MeasureWide(text, len) * 2);
}
void String::AppendBytes(const void* bytes, int32_t len) {
    ReplaceRange(len_, 0, bytes, len);
}
void String::AppendChar(char c) {
    ReplaceRange(len_, 0, &c, 1);
}
void String::AppendCharW(char16_t c) {
    ReplaceRange(len_ & ~1, len_ & 1, &c, 2);
}

void String::GrowForAppend(int32_t extra) {
    int64_t n = int64_t(len_) + extra;
    if (n > kMaxLength) ReportOutOfMemory(size_t(n));
    // 1024 is the most spare room the following Append tolerates: SetLength shrinks only when n <
    // cap_ - 1024. The kMaxLength test above keeps this sum within int32_t.
    if (n > cap_ - 2) Reallocate(int32_t(n) + 1024);
}

void String::Concat(const char* first, ...) {
    va_list args;
    va_start(args, first);
    // The texts are gathered apart, so they may point into this string; it is not touched until
    // the last one has been read.
    String all;
    for (const char* s = first; s; s = va_arg(args, const char*))
        all.Append(s);
    va_end(args);
    GrowForAppend(all.len_);
    Append(all);
}

void String::ConcatW(const char16_t* first, ...) {
    va_list args;
    va_start(args, first);
    String all;
    for (const char16_t* s = first; s; s = va_arg(args, const char16_t*))
        all.AppendW(s);
    va_end(args);
    // Must follow the gathering loop, whose texts may point into this string, and precede the
    // append, so that the new units start on an even byte.
    DropHalfUnit(*this);
    GrowForAppend(all.len_);
    Append(all);
}

void String::AppendInt(int32_t v) {
    AppendFormat("%d", v);
}
void String::AppendInt64(int64_t v) {
    AppendFormat("%I64d", (long long)v);
}
void String::AppendFloat(double v, int precision) {
    AppendFormat("%.*f", precision, v);
}
void String::AppendIntW(int32_t v) {
    AppendFormatW(u"%d", v);
}
void String::AppendInt64W(int64_t v) {
    AppendFormatW(u"%I64d", (long long)v);
}
void String::AppendFloatW(double v, int precision) {
    AppendFormatW(u"%.*f", precision, v);
}

void String::VAppendFormat(const char* fmt, va_list args) {
    char small[256];
    va_list copy;
    // The first pass consumes a va_list, so it gets a copy and `args` stays fresh for a second
    // pass.
    va_copy(copy, args);
    int32_t n = FormatToBufferV(small, sizeof small, fmt, copy);
    va_end(copy);
    // 255 characters plus the terminator still fit in `small`; 256 or more take the second pass. A
    // negative n appends nothing, because MeasureNarrow turns it into 0.
    if (n < int32_t(sizeof small)) return Append(small, n);
    // Arguments may point into this string: format apart, then append.
    String text;
    text.SetLength(n < kFormatLimit ? n : kFormatLimit);
    // The extra 1 is the terminator's place, which SetLength has already reserved after the
    // content.
    FormatToBufferV(text.data_, text.len_ + 1, fmt, args);
    Append(text);
}

void String::VAppendFormatW(const char16_t* fmt, va_list args) {
    char16_t small[256];
    va_list copy;
    va_copy(copy, args);
    int32_t n = FormatToBufferVW(small, 256, fmt, copy);
    va_end(copy);
    if (n < 256) return AppendW(small, n);
    String text;
    text.SetLengthW(n < kFormatLimit ? n : kFormatLimit);
    FormatToBufferVW(text.DataW(), text.LengthW() + 1, fmt, args);
    AppendW(text.WStr(), text.LengthW());
}

// Formats into a separate string and swaps it in, so arguments may point into the text being
// replaced.
void String::VFormat(const char* fmt, va_list args) {
    String text;
    text.VAppendFormat(fmt, args);
    Swap(text);
}

void String::VFormatW(const char16_t* fmt, va_list args) {
    String text;
    text.VAppendFormatW(fmt, args);
    Swap(text);
}

// Expects the enclosing function's last named parameter to be called fmt. It expands to several
// statements, so it cannot be the body of an unbraced if, and a return has to come after it for
// va_end to run.
#define VD_FORWARD_VARARGS(call)                                                                   \
    va_list args;                                                                                  \
    va_start(args, fmt);                                                                           \
    call;                                                                                          \
    va_end(args)

void String::Format(const char* fmt, ...) {
    VD_FORWARD_VARARGS(VFormat(fmt, args));
}
void String::AppendFormat(const char* fmt, ...) {
    VD_FORWARD_VARARGS(VAppendFormat(fmt, args));
}
void String::FormatW(const char16_t* fmt, ...) {
    VD_FORWARD_VARARGS(VFormatW(fmt, args));
}
void String::AppendFormatW(const char16_t* fmt, ...) {
    VD_FORWARD_VARARGS(VAppendFormatW(fmt, args));
}
String String::Formatted(const char* fmt, ...) {
    String s;
    VD_FORWARD_VARARGS(s.VAppendFormat(fmt, args));
    return s;
}
String String::FormattedW(const char16_t* fmt, ...) {
    String s;
    VD_FORWARD_VARARGS(s.VAppendFormatW(fmt, args));
    return s;
}

char String::At(int32_t i) const {
    if (i < 0 || i >= len_) VD_INTERNAL_FATAL();
    return data_[i];
}
char16_t String::AtW(int32_t i) const {
    // LengthW counts whole units, so a dangling odd byte is out of range.
    if (i < 0 || i >= LengthW()) VD_INTERNAL_FATAL();
    return WStr()[i];
}
char String::Get(int32_t i) const {
    return i >= 0 && i < len_ ? data_[i] : 0;
}
char16_t String::GetW(int32_t i) const {
    return i >= 0 && i < LengthW() ? WStr()[i] : 0;
}
// Writing a zero does not shorten the string; the length is kept separately.
bool String::Set(int32_t i, char c) {
    if (i < 0 || i >= len_) return false;
    data_[i] = c;
    return true;
}
bool String::SetW(int32_t i, char16_t c) {
    if (i < 0 || i >= LengthW()) return false;
    DataW()[i] = c;
    return true;
}

void String::Insert(int32_t pos, const char* text, int32_t len) {
    ReplaceRange(pos, 0, text, MeasureNarrow(text, len));
}
void String::InsertW(int32_t pos, const char16_t* text, int32_t len) {
    // Keeps the insertion on a unit boundary. With 5 bytes, pos 3 becomes 2, hence byte 4;
    // unclamped, byte 6 would be cut to 5 and split a unit.
    if (pos > LengthW()) pos = LengthW();
    ReplaceRange(Bytes2(pos), 0, text, MeasureWide(text, len) * 2);
    // Comes last because `text` may point into this string.
    DropHalfUnit(*this);
}
void String::Delete(int32_t pos, int32_t count) {
    ReplaceRange(pos, count, nullptr, 0);
}
void String::DeleteW(int32_t pos, int32_t count) {
    // The part of the range before the start uses up count: DeleteW(-2, 5) removes the first three
    // units.
    if (pos < 0) count += pos, pos = 0;
    ReplaceRange(Bytes2(pos), Bytes2(count), nullptr, 0);
    DropHalfUnit(*this);
}

String String::Sub(int32_t pos, int32_t count) const {
    // As in DeleteW, a negative start shortens the count, so Sub(-2, 5) returns the first three
    // bytes; kMeasure is left alone and still means "to the end".
    if (pos < 0) count = count == kMeasure ? count : count + pos, pos = 0;
    if (pos >= len_ || count <= 0) return String();
    if (count > len_ - pos) count = len_ - pos;
    return FromBytes(data_ + pos, count);
}
String String::SubW(int32_t pos, int32_t count) const {
    if (pos < 0) count = count == kMeasure ? count : count + pos, pos = 0;
    int32_t n = LengthW();
    if (pos >= n || count <= 0) return String();
    if (count > n - pos) count = n - pos;
    return FromBytes(data_ + pos * 2, count * 2);
}

bool String::operator==(const String& other) const {
    // The zero-length test keeps null buffers away from memcmp. Since bytes are compared, narrow
    // "a" and UTF-16 u"a" differ.
    return len_ == other.len_ && (len_ == 0 || memcmp(data_, other.data_, size_t(len_)) == 0);
}

uint32_t String::Hash() const {
    return HashBytes(data_, len_);
}

} // namespace vd
