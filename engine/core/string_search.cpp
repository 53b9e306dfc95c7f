// String searching, replacing, trimming, case, comparison and number parsing.
// Narrow and UTF-16 forms share one template over the code unit type.
#include <string.h>

#include "core/string.h"
#include "core/text.h"

namespace vd {
namespace {

const char kBlanks[] = " \r\n\t";
const char16_t kBlanksW[] = u" \r\n\t";

inline uint32_t Fold(char c) {
    // The unsigned cast makes bytes from 0x80 up fold to positive values, so 0xE9 is 233 and sorts
    // after ASCII in CompareFolded.
    return uint8_t(ToLowerA(c));
}
inline uint32_t Fold(char16_t c) {
    return ToLowerW(c);
}

template <class Ch> bool Same(Ch a, Ch b, bool noCase) {
    return a == b || (noCase && Fold(a) == Fold(b));
}

// Null has length 0, so it acts as empty text wherever the length is taken from here.
template <class Ch> int32_t Len(const Ch* s) {
    int32_t n = 0;
    if (s)
        while (s[n])
            n++;
    return n;
}

template <class Ch> bool InSet(Ch c, const Ch* set) {
    // Zero ends the set and so cannot be a member; a zero unit inside the content stops trimming.
    if (c == 0) return false;
    for (; *set; set++)
        if (*set == c) return true;
    return false;
}

// UTF-16 edits leave an even length: a dangling odd byte is half a unit, not
// text. Done last, once the arguments (which may point into s) are read.
template <class Ch> void DropHalfUnit(String& s) {
    if (sizeof(Ch) == 2 && (s.Length() & 1)) s.SetLength(s.Length() - 1);
}

// A view of the string's content as code units of one width.
template <class Ch> struct View {
    const Ch* p;
    int32_t n;
};
// The unnamed second argument only selects the overload, so templates can write ViewOf(s, Ch()).
View<char> ViewOf(const String& s, char) {
    return {s.CStr(), s.Length()};
}
View<char16_t> ViewOf(const String& s, char16_t) {
    return {s.WStr(), s.LengthW()};
}

// The caller must ensure that i >= 0 and i + tn <= v.n; there is no bounds check here. An empty
// text matches.
template <class Ch> bool MatchAt(View<Ch> v, int32_t i, const Ch* t, int32_t tn, bool noCase) {
    for (int32_t k = 0; k < tn; k++)
        if (!Same(v.p[i + k], t[k], noCase)) return false;
    return true;
}

// Empty text is found at `from` itself as long as that is not past the end: in "abcde", 3 gives 3
// and 6 gives -1.
template <class Ch> int32_t FindText(View<Ch> v, const Ch* t, int32_t from, bool noCase) {
    int32_t tn = Len(t);
    if (from < 0) from = 0;
    for (int32_t i = from; i + tn <= v.n; i++)
        if (MatchAt(v, i, t, tn, noCase)) return i;
    return -1;
}

template <class Ch> int32_t FindLastText(View<Ch> v, const Ch* t, int32_t from, bool noCase) {
    int32_t tn = Len(t);
    // The last position where the text still fits. For "abc" in a string of six it is 3; for a
    // text longer than the string it is negative and the loop does not run.
    int32_t start = v.n - tn;
    if (from < start) start = from;
    for (int32_t i = start; i >= 0; i--)
        if (MatchAt(v, i, t, tn, noCase)) return i;
    return -1;
}

// Bounded by length and not by a terminator, so it can also find a zero unit inside the content.
template <class Ch> int32_t FindCh(View<Ch> v, Ch c, int32_t from, bool noCase) {
    for (int32_t i = from < 0 ? 0 : from; i < v.n; i++)
        if (Same(v.p[i], c, noCase)) return i;
    return -1;
}

template <class Ch> int32_t FindLastCh(View<Ch> v, Ch c, int32_t from, bool noCase) {
    // On an empty string v.n - 1 is -1, so the search ends at once; a negative `from` does the
    // same.
    for (int32_t i = from < v.n - 1 ? from : v.n - 1; i >= 0; i--)
        if (Same(v.p[i], c, noCase)) return i;
    return -1;
}

template <class Ch> int32_t FindAnyOf(View<Ch> v, const Ch* set, int32_t from) {
    for (int32_t i = from < 0 ? 0 : from; i < v.n; i++)
        if (InSet(v.p[i], set)) return i;
    return -1;
}

template <class Ch> int32_t FindLastAnyOf(View<Ch> v, const Ch* set, int32_t from) {
    for (int32_t i = from < v.n - 1 ? from : v.n - 1; i >= 0; i--)
        if (InSet(v.p[i], set)) return i;
    return -1;
}

// Builds the result in a new buffer, so replacement text is never searched.
template <class Ch>
int32_t ReplaceInto(String& s, const Ch* from, const Ch* to, int flags, int32_t start,
                    int32_t maxCount) {
    // The view, `from` and `to` may all refer to the old buffer. That works because `s` is left
    // unchanged until the swap at the end.
    View<Ch> v = ViewOf(s, Ch());
    int32_t fn = Len(from), tn = Len(to);
    // Empty search text would match without advancing and never reach the end, so it counts as
    // nothing to replace.
    if (fn == 0 || maxCount <= 0 || start >= v.n) return 0;
    if (start < 0) start = 0;
    bool noCase = (flags & String::kNoCase) != 0;
    String out;
    // `done` marks how far the source has been copied. It begins at 0 even when the search starts
    // later, so the first copy includes the text before `start`.
    int32_t count = 0, done = 0;
    for (int32_t i = start; count < maxCount;) {
        int32_t at = FindText(v, from, i, noCase);
        if (at < 0) break;
        // Replacing "X" with "--" in "aXbXc" appends "a--", then "b--"; the final copy adds "c".
        out.AppendBytes(v.p + done, (at - done) * int32_t(sizeof(Ch)));
        out.AppendBytes(to, tn * int32_t(sizeof(Ch)));
        // Continuing after the whole match prevents overlaps: "aa" to "b" in "aaa" gives "ba".
        done = i = at + fn;
        count++;
    }
    if (count == 0) return 0;
    out.AppendBytes(v.p + done, (v.n - done) * int32_t(sizeof(Ch)));
    s.Swap(out);
    return count;
}

template <class Ch>
int32_t ReplaceEvery(String& s, const Ch* from, const Ch* to, int flags, int32_t start,
                     int32_t maxCount) {
    int32_t count = ReplaceInto(s, from, to, flags, start, maxCount);
    // Applies even when nothing was replaced, so a UTF-16 call leaves an even length in either
    // case.
    DropHalfUnit<Ch>(s);
    return count;
}

// Both ends are found before anything is edited, as the view and possibly `set` refer to the
// buffer. For "  ab " a is 2 and b is 4, so one byte goes from the end and two from the front.
template <class Ch> void TrimEnds(String& s, const Ch* set, bool left, bool right) {
    View<Ch> v = ViewOf(s, Ch());
    int32_t a = 0, b = v.n;
    if (left)
        while (a < b && InSet(v.p[a], set))
            a++;
    if (right)
        while (b > a && InSet(v.p[b - 1], set))
            b--;
    int32_t w = int32_t(sizeof(Ch));
    // The right end is cut first; removing the front would shift the content and make b wrong.
    if (b < v.n) s.ReplaceRange(b * w, (v.n - b) * w, nullptr, 0);
    if (a > 0) s.ReplaceRange(0, a * w, nullptr, 0);
    DropHalfUnit<Ch>(s);
}

template <class Ch> void RemoveQuotes(String& s) {
    Ch quote[2] = {Ch('"'), 0};
    Ch none[1] = {0};
    ReplaceEvery<Ch>(s, quote, none, 0, 0, String::kMeasure);
}

template <class Ch> int32_t ParseSigned(View<Ch> v, int32_t& pos) {
    // The same value can come from real digits: "2147483648" also wraps to 0x80000000. Only
    // success moves pos, so that tells the two apart.
    if (pos < 0 || pos >= v.n) return int32_t(0x80000000u);
    int32_t i = pos;
    bool negative = false;
    // The sign is consumed even when no digit follows: "-x" gives 0 and leaves pos on the x.
    if (v.p[i] == '+' || v.p[i] == '-') negative = v.p[i++] == '-';
    uint32_t value = 0; // wraps like the 32-bit arithmetic it stands for
    for (; i < v.n && IsDigit(v.p[i]); i++)
        value = value * 10 + uint32_t(v.p[i] - '0');
    pos = i;
    // Negating as unsigned is defined for all values, including 0x80000000, which a signed
    // negation could not represent. "-12x" gives -12 with pos at 3.
    return int32_t(negative ? 0u - value : value);
}

int CompareFolded(const char* a, const char* b) {
    for (;; a++, b++) {
        int x = int(Fold(*a)), y = int(Fold(*b));
        // Stops at the first difference or at a shared end. A shorter text meets its zero first
        // and sorts before the longer one.
        if (x != y || x == 0) return x - y;
    }
}

} // namespace

int32_t String::FindChar(char c, int32_t from, bool noCase) const {
    return FindCh(ViewOf(*this, char()), c, from, noCase);
}
int32_t String::FindLastChar(char c, int32_t from, bool noCase) const {
    return FindLastCh(ViewOf(*this, char()), c, from, noCase);
}
// Null is searched as empty text, so it is found at `from` when that lies within the string, not
// reported as -1.
int32_t String::Find(const char* text, int32_t from, bool noCase) const {
    return FindText(ViewOf(*this, char()), text ? text : "", from, noCase);
}
int32_t String::FindLast(const char* text, int32_t from, bool noCase) const {
    return FindLastText(ViewOf(*this, char()), text ? text : "", from, noCase);
}
// A null or empty set has no members, so the result is -1.
int32_t String::FindAny(const char* set, int32_t from) const {
    return FindAnyOf(ViewOf(*this, char()), set ? set : "", from);
}
int32_t String::FindLastAny(const char* set, int32_t from) const {
    return FindLastAnyOf(ViewOf(*this, char()), set ? set : "", from);
}
int32_t String::FindCharW(char16_t c, int32_t from, bool noCase) const {
    return FindCh(ViewOf(*this, char16_t()), c, from, noCase);
}
int32_t String::FindLastCharW(char16_t c, int32_t from, bool noCase) const {
    return FindLastCh(ViewOf(*this, char16_t()), c, from, noCase);
}
int32_t String::FindW(const char16_t* text, int32_t from, bool noCase) const {
    return FindText(ViewOf(*this, char16_t()), text ? text : u"", from, noCase);
}
int32_t String::FindLastW(const char16_t* text, int32_t from, bool noCase) const {
    return FindLastText(ViewOf(*this, char16_t()), text ? text : u"", from, noCase);
}
int32_t String::FindAnyW(const char16_t* set, int32_t from) const {
    return FindAnyOf(ViewOf(*this, char16_t()), set ? set : u"", from);
}
int32_t String::FindLastAnyW(const char16_t* set, int32_t from) const {
    return FindLastAnyOf(ViewOf(*this, char16_t()), set ? set : u"", from);
}

// A null `to` deletes the matches; a null or empty `from` replaces nothing and returns 0.
int32_t String::ReplaceAll(const char* from, const char* to, int flags, int32_t start,
                           int32_t maxCount) {
    return ReplaceEvery<char>(*this, from, to ? to : "", flags, start, maxCount);
}
int32_t String::ReplaceAllW(const char16_t* from, const char16_t* to, int flags, int32_t start,
                            int32_t maxCount) {
    return ReplaceEvery<char16_t>(*this, from, to ? to : u"", flags, start, maxCount);
}

// Only null selects the default blanks. An empty set trims nothing.
void String::Trim(const char* set) {
    TrimEnds<char>(*this, set ? set : kBlanks, true, true);
}
void String::TrimLeft(const char* set) {
    TrimEnds<char>(*this, set ? set : kBlanks, true, false);
}
void String::TrimRight(const char* set) {
    TrimEnds<char>(*this, set ? set : kBlanks, false, true);
}
// The second trim removes blanks that the quotes had shielded: `" a "` loses its quotes, becomes `
// a ` and then `a`. The set is read again after edits, so it must not point into this string.
void String::TrimUnquote(const char* set) {
    Trim(set);
    RemoveQuotes<char>(*this);
    Trim(set);
}
void String::CutAtAny(const char* set) {
    int32_t at = FindAny(set ? set : kBlanks);
    // A match at index 0 frees the buffer, so text that starts with a blank becomes empty instead
    // of yielding its first word.
    if (at >= 0) SetLength(at);
}
void String::TrimW(const char16_t* set) {
    TrimEnds<char16_t>(*this, set ? set : kBlanksW, true, true);
}
void String::TrimLeftW(const char16_t* set) {
    TrimEnds<char16_t>(*this, set ? set : kBlanksW, true, false);
}
void String::TrimRightW(const char16_t* set) {
    TrimEnds<char16_t>(*this, set ? set : kBlanksW, false, true);
}
void String::TrimUnquoteW(const char16_t* set) {
    TrimW(set);
    RemoveQuotes<char16_t>(*this);
    TrimW(set);
}
void String::CutAtAnyW(const char16_t* set) {
    int32_t at = FindAnyW(set ? set : kBlanksW);
    if (at >= 0) SetLengthW(at);
    // Needed when no character of the set was found, since the length then still has its odd byte.
    DropHalfUnit<char16_t>(*this);
}

void String::ToUpper() {
    for (int32_t i = 0; i < len_; i++)
        data_[i] = ToUpperA(data_[i]);
}
void String::ToLower() {
    for (int32_t i = 0; i < len_; i++)
        data_[i] = ToLowerA(data_[i]);
}
void String::ToUpperW() {
    char16_t* p = DataW();
    // The vd:: prefix is required, because inside the class the plain name finds the member
    // function. Each unit is converted alone and in place, so the length cannot change.
    for (int32_t i = 0; i < LengthW(); i++)
        p[i] = char16_t(vd::ToUpperW(p[i]));
}
void String::ToLowerW() {
    char16_t* p = DataW();
    for (int32_t i = 0; i < LengthW(); i++)
        p[i] = char16_t(vd::ToLowerW(p[i]));
}

// Null equals the empty string. The length of `text` stops at its first zero, so content with a
// zero inside never compares equal here.
bool String::Equals(const char* text) const {
    int32_t n = Len(text);
    return n == len_ && (n == 0 || memcmp(data_, text, size_t(n)) == 0);
}
bool String::EqualsW(const char16_t* text) const {
    int32_t n = Len(text);
    // n * 2 is even, so a string with a dangling odd byte matches no text.
    return n * 2 == len_ && (n == 0 || memcmp(data_, text, size_t(len_)) == 0);
}
int String::Compare(const char* text) const {
    // strcmp stops at the first zero byte, so content after an embedded zero does not affect the
    // order, though Equals would notice it.
    return strcmp(CStr(), text ? text : "");
}
int String::CompareNoCase(const char* text) const {
    return CompareFolded(CStr(), text ? text : "");
}
int String::CompareNoCaseW(const char16_t* text) const {
    return vd::CompareNoCaseW(WStr(), LengthW(), text, kMeasure);
}

bool String::StartsWith(const char* text, bool noCase) const {
    View<char> v = ViewOf(*this, char());
    int32_t n = Len(text);
    // The length test runs first and keeps MatchAt inside the content. Null or empty text is a
    // prefix of every string.
    return n <= v.n && MatchAt(v, 0, text, n, noCase);
}
bool String::EndsWith(const char* text, bool noCase) const {
    View<char> v = ViewOf(*this, char());
    int32_t n = Len(text);
    // With n <= v.n established, the start v.n - n cannot be negative.
    return n <= v.n && MatchAt(v, v.n - n, text, n, noCase);
}
bool String::StartsWithW(const char16_t* text, bool noCase) const {
    View<char16_t> v = ViewOf(*this, char16_t());
    int32_t n = Len(text);
    return n <= v.n && MatchAt(v, 0, text, n, noCase);
}
bool String::EndsWithW(const char16_t* text, bool noCase) const {
    // The view holds whole units only, so a dangling odd byte is ignored and the text is matched
    // against the last full unit.
    View<char16_t> v = ViewOf(*this, char16_t());
    int32_t n = Len(text);
    return n <= v.n && MatchAt(v, v.n - n, text, n, noCase);
}

int32_t String::ParseInt(int32_t& pos) const {
    return ParseSigned(ViewOf(*this, char()), pos);
}
int32_t String::ParseIntW(int32_t& pos) const {
    return ParseSigned(ViewOf(*this, char16_t()), pos);
}

// A leading sign is not a digit, so "-5" gives 0 and pos stays put. Accumulating as unsigned makes
// too many digits wrap instead of overflowing a signed value.
int64_t String::ParseInt64(int32_t& pos) const {
    if (pos < 0 || pos >= len_) return -1;
    uint64_t value = 0;
    int32_t i = pos;
    for (; i < len_ && IsDigit(data_[i]); i++)
        value = value * 10 + uint64_t(data_[i] - '0');
    pos = i;
    return int64_t(value);
}

uint32_t String::ParseHex(int32_t& pos) const {
    // 0 is also a valid result, so callers tell "no digits" from a parsed zero by whether pos
    // moved.
    if (pos < 0 || pos >= len_) return 0;
    uint32_t value = 0;
    int32_t i = pos;
    // "1Fg" gives 1 * 16 + 15 = 31 with pos at 2. Past eight digits the high ones drop out:
    // "123456789" gives 0x23456789.
    for (; i < len_ && HexValue(data_[i]) >= 0; i++)
        value = value * 16 + uint32_t(HexValue(data_[i]));
    pos = i;
    return value;
}

} // namespace vd
