/*
 * Works out roots, parents, joined and absolute paths purely from the characters of a path.
 * RootLength is the base of it: parents, trailing backslashes and the absolute test all depend on
 * its 0 to 3 result. Templates over the character type let the narrow and UTF-16 forms share one
 * set of rules. MakeAbsolutePathW combines these pieces, trimming first and then treating each
 * kind of path in turn.
 */
#include "core/paths.h"

#include "core/text.h"

namespace vd {

namespace {

template <class C> int32_t RootLength(const C* s, int32_t n) {
    // The double backslash must be tested before the single one, or a network path would be taken
    // for a path from the current drive's root.
    if (n >= 2 && s[0] == '\\' && s[1] == '\\') return 2;
    if (n >= 1 && s[0] == '\\') return 1;
    if (n >= 2 && IsAsciiLetter(s[0]) && s[1] == ':') return (n >= 3 && s[2] == '\\') ? 3 : 2;
    return 0;
}

// Length of the parent of s[0..n), or -1 when there is none.
template <class C> int32_t ParentLength(const C* s, int32_t n) {
    int32_t root = RootLength(s, n);
    // One trailing backslash outside the root is ignored. "C:\a\b\" has root 3 and shrinks from 7
    // to 6 characters; the search then finds the backslash at index 4, and the parent is "C:\a".
    if (n > root && s[n - 1] == '\\') n--;
    if (n <= root) return root > 0 ? n : -1;
    for (int32_t i = n - 1; i >= root; i--)
        if (s[i] == '\\') return i;
    // Only the root's own backslash is left: "C:\dir" and "\dir" live in the root.
    if (root == 3 || root == 1) return root;
    return -1;
}

String TrimmedW(const String& s) {
    String t(s);
    t.TrimW();
    return t;
}

// What the checks of both widths share, after quotes (and "|") are gone.
template <class C> bool CheckCharacters(const C* s, int32_t n, int flags) {
    int32_t start = 0;
    if (n >= 2 && s[1] == ':') {
        if (!IsAsciiLetter(s[0])) return false;
        // "a:b\c" would be relative to a drive's current folder: not a usable name.
        if (n > 2 && s[2] != '\\') return false;
        // Skips the drive, whose colon the loop below would otherwise reject.
        start = 2;
    }
    bool star = (flags & (kPathAllowStar | kPathAllowWildcards)) != 0;
    bool query = (flags & kPathAllowWildcards) != 0;
    for (int32_t i = start; i < n; i++) {
        C c = s[i];
        switch (c) {
        case '/':
        case '"':
        case '<':
        case '>':
        case '|':
        case ';':
        case ':':
            return false;
        case '*':
            if (!star) return false;
            break;
        case '?':
            if (!query) return false;
            break;
        case '\\':
            // A pair at the very start passes, as network paths need it: "\\srv" is accepted,
            // "a\\b" is not.
            if (i >= 1 && i + 1 < n && s[i + 1] == '\\') return false;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

int32_t PathRootLengthW(const char16_t* path, int32_t len) {
    return RootLength(path, len);
}

String ParentPathW(const String& path) {
    int32_t n = ParentLength(path.WStr(), path.LengthW());
    return n < 0 ? String() : path.SubW(0, n);
}

String ParentPath(const String& path) {
    // A leading "|" marks UTF-8 and belongs to no path component.
    int32_t skip = path.Get(0) == '|' ? 1 : 0;
    int32_t n = ParentLength(path.CStr() + skip, path.Length() - skip);
    // The length was counted after the mark, so it is added back: "|C:\dir" gives 3 + 1
    // characters, "|C:\".
    return n < 0 ? String() : path.Sub(0, n + skip);
}

char16_t DriveLetterOf(const String& path) {
    const char16_t c = path.GetW(0);
    if (!IsAsciiLetter(c) || path.GetW(1) != u':') return 0;
    return c >= u'a' ? char16_t(c - 32) : c;
}

bool IsAbsolutePathW(const String& path) {
    int32_t root = RootLength(path.WStr(), path.LengthW());
    // Root length 2 stands for both "X:" and "\\", and the first character tells them apart. "X:"
    // alone still depends on the drive's current folder.
    return root == 3 || (root == 2 && path.GetW(0) == '\\');
}

bool HasWildcardsW(const String& path) {
    return path.FindAnyW(u"*?") >= 0;
}

String JoinPathW(const String& base, const String& name) {
    String out(base);
    if (!out.IsEmpty() && !out.EndsWithW(u"\\")) out.AppendCharW(u'\\');
    const char16_t* n = name.WStr();
    int32_t len = name.LengthW();
    // One leading backslash of the name gives way to the separator. With an empty base nothing is
    // dropped, so "\x" stays "\x".
    if (!out.IsEmpty() && len > 0 && n[0] == '\\') {
        n++;
        len--;
    }
    out.AppendW(n, len);
    return out;
}

void RemoveTrailingBackslashW(String& path) {
    int32_t n = path.LengthW();
    if (n > PathRootLengthW(path.WStr(), n) && path.GetW(n - 1) == '\\') path.SetLengthW(n - 1);
}

namespace {

// The base's drive ("C:") or network share ("\\server\share") for paths that
// start with a single backslash.
String DriveOfW(const String& base) {
    const char16_t* s = base.WStr();
    int32_t n = base.LengthW();
    if (RootLength(s, n) >= 2 && s[1] == ':') return base.SubW(0, 2);
    if (n >= 2 && s[0] == '\\' && s[1] == '\\') {
        // The search starts after the leading pair. In "\\server\share\x" it finds index 8, then
        // 14, and the first 14 characters are the share.
        int32_t server = base.FindCharW(u'\\', 2);
        if (server < 0) return base;
        int32_t share = base.FindCharW(u'\\', server + 1);
        return share < 0 ? base : base.SubW(0, share);
    }
    return String();
}

bool BaseUsable(const String& base, int flags) {
    return (flags & kAnyBase) || IsAbsolutePathW(base) || base.GetW(0) == '\\';
}

} // namespace

bool MakeAbsolutePathW(String& out, const String& path, const String& base, int flags) {
    String p = TrimmedW(path);
    out.Clear();
    if (p.IsEmpty() || p.StartsWithW(u"\\\\")) {
        out.Swap(p);
        return true;
    }
    bool drive = p.LengthW() >= 2 && IsAsciiLetter(p.GetW(0)) && p.GetW(1) == ':';
    if (drive && p.GetW(2) == '\\') {
        out.Swap(p);
        return true;
    }
    String b = TrimmedW(base);
    // The base is checked only now, so a path that is empty or already complete succeeds with a
    // bad base too.
    if (!BaseUsable(b, flags)) return false;
    RemoveTrailingBackslashW(b);
    if (drive) {
        // "X:rel": the base's folders go between the colon and the rest.
        out = p.SubW(0, 2);
        // The path's drive wins and the base gives only its folders: "D:sub" from "C:\a" becomes
        // "D:\a\sub". A network base adds nothing, so the result is "D:\sub".
        if (b.GetW(1) == ':') out.Append(b.SubW(2));
        if (p.LengthW() > 2)
            out = JoinPathW(out, p.SubW(2));
        else if (out.LengthW() == 2)
            out.AppendCharW(u'\\');
        return true;
    }
    while (p.StartsWithW(u"..\\")) {
        String up = ParentPathW(b);
        // A root is its own parent, so the length test stops the climb there and surplus "..\"
        // parts are just dropped. "..\..\..\x" from "C:\a\b" ends as "C:\x".
        if (!up.IsEmpty() && up.LengthW() < b.LengthW()) b.Swap(up);
        p.DeleteW(0, 3);
    }
    if (p.GetW(0) == '\\') {
        out = DriveOfW(b);
        out.Append(p);
        return true;
    }
    out = JoinPathW(b, p);
    return true;
}

bool IsValidPathW(const String& text, int flags) {
    String t(text);
    if (flags & kPathTrim) t.TrimW();
    if (t.IsEmpty()) return false;
    if (t.EndsWithW(u"\\") && !(flags & kPathAllowTrailingBackslash)) return false;
    t.ReplaceAllW(u"\"", u"");
    // A text made only of quotes has become empty by now, so it needs a second test.
    if (t.IsEmpty()) return false;
    return CheckCharacters(t.WStr(), t.LengthW(), flags);
}

bool IsValidPath(const String& text, int flags) {
    String t(text);
    if (flags & kPathTrim) t.Trim();
    if (t.IsEmpty()) return false;
    if (t.EndsWith("\\") && !(flags & kPathAllowTrailingBackslash)) return false;
    t.ReplaceAll("\"", "");
    // The UTF-8 mark has to go before the shared check, which rejects "|" and expects a drive
    // letter at index 0.
    t.ReplaceAll("|", "");
    if (t.IsEmpty()) return false;
    return CheckCharacters(t.CStr(), t.Length(), flags);
}

} // namespace vd
