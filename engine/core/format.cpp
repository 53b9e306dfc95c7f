// The printf-style formatter, written once for narrow and UTF-16 output.
#include "core/format.h"

#include <stddef.h>
#include <string.h>

#include "core/format_float.h"
#include "core/string.h"

namespace vd {
namespace {

constexpr int32_t kMaxWidth = 65536;      // wider fields are cut here: no text can use more
constexpr int32_t kMaxFloatDigits = 1100; // beyond this every decimal of a double is 0

enum Flags : unsigned { kLeft = 1, kPlus = 2, kSpace = 4, kZero = 8, kAlt = 16 };
enum Length { kNone, kHH, kH, kL, kLL, kSize, kPtrDiff, kMax, kLongDouble, kI32 };

// Collects the text and counts it at the same time. len goes on growing after the buffer is full,
// so Run can return the length of the whole text.
template <class Ch> struct Out {
    Ch* buf;
    int32_t cap;
    int32_t len = 0;
    void Put(Ch c) {
        // The last place is kept for the terminator: with cap 4, indexes 0 to 2 take text and
        // later units are only counted.
        if (len < cap - 1) buf[len] = c;
        // Stops at the largest int32_t, since several wide fields together could otherwise
        // overflow the count.
        if (len < 0x7FFFFFFF) len++;
    }
    void Fill(Ch c, int32_t n) {
        for (int32_t i = 0; i < n; i++)
            Put(c);
    }
    template <class Src> void Write(const Src* s, int32_t n) {
        for (int32_t i = 0; i < n; i++)
            Put(Ch(s[i]));
    }
};

struct Conversion {
    unsigned flags = 0;
    int32_t width = 0;
    // -1 means that no precision was given, which differs from 0: "%d" prints 0 as "0", "%.0d"
    // prints nothing.
    int32_t precision = -1;
    Length length = kNone;
};

template <class Ch> int32_t Measure(const Ch* s, int32_t limit) {
    int32_t n = 0;
    // The limit is tested before s[n] is read, so text without a terminator is fine when a
    // precision bounds it. A negative limit reads up to the terminator.
    while ((limit < 0 || n < limit) && s[n])
        n++;
    return n;
}

// Pads a field of `len` units whose text `emit` writes.
template <class Ch, class F> void Field(Out<Ch>& out, const Conversion& sp, int32_t len, F emit) {
    // A text longer than the width is not cut, it just gets no padding. emit must write exactly
    // len units, or the field comes out misaligned.
    int32_t pad = sp.width > len ? sp.width - len : 0;
    if (!(sp.flags & kLeft)) out.Fill(Ch(' '), pad);
    emit();
    if (sp.flags & kLeft) out.Fill(Ch(' '), pad);
}

// sign/prefix, zero padding (to minDigits, or the width with the 0 flag when
// no precision was given), digits.
template <class Ch>
void Number(Out<Ch>& out, const Conversion& sp, const char* prefix, const char* digits, int32_t n,
            int32_t minDigits) {
    int32_t plen = int32_t(strlen(prefix));
    int32_t zeros = minDigits > n ? minDigits - n : 0;
    int32_t total = plen + zeros + n;
    // Zeros added here go between prefix and digits: "%08d" of -42 has total 3, so 5 zeros give
    // "-0000042". With a precision the width is filled with spaces instead: "%08.3d" of 5 gives
    // five spaces and "005".
    if ((sp.flags & kZero) && !(sp.flags & kLeft) && sp.precision < 0 && sp.width > total)
        zeros += sp.width - total, total = sp.width;
    Field(out, sp, total, [&] {
        out.Write(prefix, plen);
        out.Fill(Ch('0'), zeros);
        out.Write(digits, n);
    });
}

// Digits of v in the base, most significant first, into the end of buf.
int32_t Digits(uint64_t v, unsigned base, bool upper, char* buf, int32_t cap, const char** start) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int32_t n = 0;
    // The body runs once even for 0, which gives the digit "0". The result points into buf and has
    // no terminator, so callers must pass n on and keep buf alive.
    do {
        buf[cap - 1 - n++] = set[v % base];
        v /= base;
    } while (v);
    *start = buf + cap - n;
    return n;
}

template <class Ch>
void Integer(Out<Ch>& out, const Conversion& sp, Ch conv, uint64_t mag, bool negative) {
    // The longest case is octal: 64 bits need 22 digits.
    char buf[24];
    const char* digits;
    unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    int32_t n = Digits(mag, base, conv == 'X', buf, sizeof buf, &digits);
    if (sp.precision == 0 && mag == 0) n = 0; // C rule: no digits at all
    const char* prefix = "";
    // Without a precision this is -1 and adds no zeros. "%#o" of 8 has the digits "10" and raises
    // it to 3, giving "010"; "%#.0o" of 0 has no digits left and raises it to 1, giving "0".
    int32_t minDigits = sp.precision;
    if (conv == 'd' || conv == 'i')
        prefix = negative ? "-" : (sp.flags & kPlus) ? "+" : (sp.flags & kSpace) ? " " : "";
    else if ((sp.flags & kAlt) && base == 16 && mag != 0)
        prefix = conv == 'X' ? "0X" : "0x";
    else if ((sp.flags & kAlt) && base == 8 && (n == 0 || digits[0] != '0') && minDigits <= n)
        minDigits = n + 1; // "#" makes octal start with a 0
    Number(out, sp, prefix, digits, n, minDigits);
}

template <class Ch> void Pointer(Out<Ch>& out, const Conversion& sp, const void* p) {
    char buf[24];
    const char* digits;
    int32_t n = Digits(uint64_t(uintptr_t(p)), 16, true, buf, sizeof buf, &digits);
    Conversion plain = sp;
    plain.flags &= ~unsigned(kZero); // always exactly pointer-width digits
    // The digit count comes from the pointer size and not from sp.precision, so a null pointer
    // prints as 8 or 16 zeros and a width only adds spaces.
    Number(out, plain, "", digits, n, int32_t(2 * sizeof(void*)));
}

template <class Ch> void Fixed(Out<Ch>& out, Conversion sp, double v, bool upper) {
    int32_t precision = sp.precision < 0 ? 6 : sp.precision;
    // Decimals past the limit are not asked of FormatFixed but written as zeros afterwards, which
    // keeps buf at a fixed size: "%.1200f" of 1.5 takes 1100 from it and adds 100.
    int32_t extraZeros = precision > kMaxFloatDigits ? precision - kMaxFloatDigits : 0;
    // FormatFixed refuses a buffer below precision + 314, so this must grow along with
    // kMaxFloatDigits.
    char buf[kMaxFloatDigits + 330];
    bool negative;
    int32_t n = detail::FormatFixed(v, precision - extraZeros, upper, buf, sizeof buf, &negative);
    if (n < 0) n = 0;
    // Infinity and NaN come back as letters. They lose the 0 flag below, so that they are padded
    // with spaces.
    bool finite = n > 0 && buf[0] >= '0' && buf[0] <= '9';
    if (!finite) sp.flags &= ~unsigned(kZero);
    if (finite && precision == 0 && (sp.flags & kAlt)) buf[n++] = '.';
    const char* sign = negative ? "-" : (sp.flags & kPlus) ? "+" : (sp.flags & kSpace) ? " " : "";
    int32_t slen = int32_t(strlen(sign));
    int32_t total = slen + n + extraZeros;
    int32_t zeros = 0;
    // Unlike in Number, a precision does not switch the 0 flag off: "%08.2f" of -3.14159 has total
    // 5 and becomes "-0003.14".
    if ((sp.flags & kZero) && !(sp.flags & kLeft) && sp.width > total)
        zeros = sp.width - total, total = sp.width;
    Field(out, sp, total, [&] {
        out.Write(sign, slen);
        out.Fill(Ch('0'), zeros);
        out.Write(buf, n);
        out.Fill(Ch('0'), extraZeros);
    });
}

// Text of the output's own width.
template <class Ch> void Text(Out<Ch>& out, const Conversion& sp, const Ch* s) {
    // Spelled out unit by unit because a string literal would fix the character width, while Ch
    // may be either.
    static const Ch kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!s) s = kNull;
    // The precision cuts the replacement text as well: "%.3s" with a null pointer prints "(nu".
    int32_t n = Measure(s, sp.precision);
    Field(out, sp, n, [&] { out.Write(s, n); });
}

// Text of the other width goes through the ANSI code page.
void OtherText(Out<char>& out, const Conversion& sp, const char16_t* s) {
    if (!s) return Text<char>(out, sp, nullptr);
    String conv;
    // The precision limits the units read from s here and then, in Text, the converted bytes, so
    // the output stays within it even where one unit becomes several bytes.
    CodePageFromUtf16(conv, s, Measure(s, sp.precision), kCodePageAnsi, "?");
    Text<char>(out, sp, conv.CStr());
}
void OtherText(Out<char16_t>& out, const Conversion& sp, const char* s) {
    if (!s) return Text<char16_t>(out, sp, nullptr);
    String conv;
    Utf16FromCodePage(conv, s, Measure(s, sp.precision), kCodePageAnsi);
    Text<char16_t>(out, sp, conv.WStr());
}

template <class Ch> const Ch* ParseNumber(const Ch* p, int32_t* v) {
    int64_t n = 0;
    // Without any digit the result is 0, so "%.f" means precision 0 and not the default of 6.
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        // Clamped at every step, so n cannot overflow however many digits follow; the loop still
        // consumes them all.
        if (n > kMaxWidth) n = kMaxWidth;
        p++;
    }
    *v = int32_t(n);
    return p;
}

template <class Ch> const Ch* ParseLength(const Ch* p, Length* len) {
    switch (*p) {
    case 'h':
        if (p[1] == 'h') return *len = kHH, p + 2;
        return *len = kH, p + 1;
    case 'l':
        if (p[1] == 'l') return *len = kLL, p + 2;
        return *len = kL, p + 1;
    case 'q':
        return *len = kLL, p + 1;
    case 'L':
        return *len = kLongDouble, p + 1;
    case 'z':
        return *len = kSize, p + 1;
    case 't':
        return *len = kPtrDiff, p + 1;
    case 'j':
        return *len = kMax, p + 1;
    case 'w':
        return *len = kL, p + 1;
    case 'I':
        // Each test runs only if the one before it matched, so a format that ends after the 'I' is
        // not read past its terminator.
        if (p[1] == '6' && p[2] == '4') return *len = kLL, p + 3;
        if (p[1] == '3' && p[2] == '2') return *len = kI32, p + 3;
        return *len = kPtrDiff, p + 1;
    default:
        return p;
    }
}

// Parses flags, width, precision and length after the '%'.
template <class Ch> const Ch* ParseSpec(const Ch* p, Conversion& sp, va_list& args) {
    // Flags may come in any order and repeat. A leading 0 is taken here as a flag, so in "%08d"
    // the width is 8.
    for (;; p++) {
        if (*p == '-')
            sp.flags |= kLeft;
        else if (*p == '+')
            sp.flags |= kPlus;
        else if (*p == ' ')
            sp.flags |= kSpace;
        else if (*p == '0')
            sp.flags |= kZero;
        else if (*p == '#')
            sp.flags |= kAlt;
        else
            break;
    }
    if (*p == '*') {
        int w = va_arg(args, int);
        // A negative "*" width means left-aligned. It is compared before being negated because the
        // lowest int has no positive counterpart.
        if (w < 0) sp.flags |= kLeft, w = (w < -kMaxWidth) ? kMaxWidth : -w;
        sp.width = w > kMaxWidth ? kMaxWidth : w;
        p++;
    } else {
        p = ParseNumber(p, &sp.width);
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            int v = va_arg(args, int);
            // A negative "*" precision counts as not given.
            sp.precision = v < 0 ? -1 : v > kMaxWidth ? kMaxWidth : v;
            p++;
        } else {
            p = ParseNumber(p, &sp.precision);
        }
    }
    return ParseLength(p, &sp.length);
}

int64_t SignedArg(Length len, va_list& args) {
    switch (len) {
    case kHH:
        // Variadic calls promote small integers to int, so an int must be read and then cut:
        // "%hhd" of 300 prints 44.
        return (signed char)va_arg(args, int);
    case kH:
        return (short)va_arg(args, int);
    case kL:
        return va_arg(args, long);
    case kLL:
        return va_arg(args, long long);
    case kSize:
    case kPtrDiff:
        return va_arg(args, ptrdiff_t);
    case kMax:
        return va_arg(args, intmax_t);
    // Also serves I32, whose argument is a plain int.
    default:
        return va_arg(args, int);
    }
}

uint64_t UnsignedArg(Length len, va_list& args) {
    switch (len) {
    case kHH:
        return (unsigned char)va_arg(args, unsigned);
    case kH:
        return (unsigned short)va_arg(args, unsigned);
    case kL:
        return va_arg(args, unsigned long);
    case kLL:
        return va_arg(args, unsigned long long);
    case kSize:
    case kPtrDiff:
        return va_arg(args, size_t);
    case kMax:
        return va_arg(args, uintmax_t);
    default:
        return va_arg(args, unsigned);
    }
}

// Whether a %s/%c takes text of the other width than the output.
template <class Ch> bool OtherWidth(const Conversion& sp, Ch conv) {
    bool upperConv = conv == 'S' || conv == 'C';
    // An explicit length beats the capital letter: "%hS" is narrow and "%lS" is wide for both
    // kinds of output.
    bool wantsNarrow = sp.length == kH || sp.length == kHH;
    bool wantsWide = sp.length == kL;
    if (sizeof(Ch) == 1) return wantsWide || (upperConv && !wantsNarrow);
    return wantsNarrow || (upperConv && !wantsWide);
}

template <class Ch> void Character(Out<Ch>& out, const Conversion& sp, Ch conv, va_list& args) {
    int c = va_arg(args, int);
    // Put directly, without Measure, so a character of value 0 still counts as one unit.
    if (!OtherWidth(sp, conv)) return Field(out, sp, 1, [&] { out.Put(Ch(c)); });
    // The branch must be chosen at compile time, as OtherText has only one overload for each
    // output type and the other call would not compile.
    if constexpr (sizeof(Ch) == 1) {
        char16_t w[2] = {char16_t(c), 0};
        OtherText(out, sp, w);
    } else {
        char n[2] = {char(c), 0};
        OtherText(out, sp, n);
    }
}

template <class Ch> void StringArg(Out<Ch>& out, const Conversion& sp, Ch conv, va_list& args) {
    if (!OtherWidth(sp, conv)) return Text(out, sp, va_arg(args, const Ch*));
    if constexpr (sizeof(Ch) == 1)
        OtherText(out, sp, va_arg(args, const char16_t*));
    else
        OtherText(out, sp, va_arg(args, const char*));
}

// One conversion; returns false for an unknown one (copied as it stands).
template <class Ch> bool Convert(Out<Ch>& out, const Conversion& sp, Ch conv, va_list& args) {
    switch (conv) {
    case 'd':
    case 'i': {
        int64_t v = SignedArg(sp.length, args);
        // Negated as unsigned, because the lowest int64_t cannot be negated as signed: -2^63 gives
        // the magnitude 2^63.
        uint64_t mag = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        Integer(out, sp, conv, mag, v < 0);
        return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        Integer(out, sp, conv, UnsignedArg(sp.length, args), false);
        return true;
    case 'c':
    case 'C':
        Character(out, sp, conv, args);
        return true;
    case 's':
    case 'S':
        StringArg(out, sp, conv, args);
        return true;
    case 'p':
        Pointer(out, sp, va_arg(args, const void*));
        return true;
    case 'f':
    case 'F': {
        double v =
            sp.length == kLongDouble ? double(va_arg(args, long double)) : va_arg(args, double);
        Fixed(out, sp, v, conv == 'F');
        return true;
    }
    // No value argument is read for an unknown conversion, but ParseSpec has already taken those
    // for any "*".
    default:
        return false;
    }
}

template <class Ch> int32_t Run(Ch* buf, int32_t cap, const Ch* fmt, va_list args) {
    Out<Ch> out{buf, cap};
    va_list ap;
    // The parsing functions take va_list by reference and advance it. Where va_list is an array
    // type, the parameter has decayed to a pointer and could not bind to that reference; this
    // local copy can.
    va_copy(ap, args);
    for (const Ch* p = fmt; p && *p;) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const Ch* start = p++;
        if (*p == '%') {
            out.Put(*p++);
            continue;
        }
        // Made anew for each directive, so no flag or width carries over to the next one.
        Conversion sp;
        p = ParseSpec(p, sp, ap);
        // p stands on the terminator when the format ends inside a directive. It must not be
        // stepped over; "50%" prints as "50%".
        if (*p && Convert(out, sp, *p, ap)) {
            p++;
            continue;
        }
        // Unknown: copy the directive itself and go on after it.
        while (start < p)
            out.Put(*start++);
        if (*p) out.Put(*p++);
    }
    va_end(ap);
    // The terminator goes right after the text, or into the last place when the text was cut.
    if (cap > 0) buf[out.len < cap - 1 ? out.len : cap - 1] = 0;
    return out.len;
}

} // namespace

int32_t FormatToBufferV(char* buf, int32_t cap, const char* fmt, va_list args) {
    return Run<char>(buf, cap, fmt, args);
}
// cap counts char16_t units, not bytes.
int32_t FormatToBufferVW(char16_t* buf, int32_t cap, const char16_t* fmt, va_list args) {
    return Run<char16_t>(buf, cap, fmt, args);
}
int32_t FormatToBuffer(char* buf, int32_t cap, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int32_t n = FormatToBufferV(buf, cap, fmt, args);
    va_end(args);
    return n;
}
int32_t FormatToBufferW(char16_t* buf, int32_t cap, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int32_t n = FormatToBufferVW(buf, cap, fmt, args);
    va_end(args);
    return n;
}

} // namespace vd
