// Text rules of the folder lookups.
#include "core/sysfolders_rules.h"

#include "core/sysfolders.h"
#include "core/text.h"

namespace vd {
namespace {

// Exactly three characters: "C:\" is a root, "C:" and "C:\A" are not.
bool IsDriveRoot(const String& path) {
    return path.LengthW() == 3 && IsAsciiLetter(path.GetW(0)) && path.GetW(1) == u':' &&
           path.GetW(2) == u'\\';
}

} // namespace

int NormalizeFolderView(int view, bool is64BitWindows) {
    if (!is64BitWindows) return kViewDefault;
    if (view == kViewNative) return kViewBits64;
    if (view == kViewBits32) return kViewDefault;
    // A value outside the enum, such as 0, also ends up as kViewDefault.
    return view == kViewBits64 ? kViewBits64 : kViewDefault;
}

void TrimFolderBackslash(String& path) {
    int32_t n = path.LengthW();
    if (n > 0 && path.GetW(n - 1) == u'\\' && !IsDriveRoot(path)) path.SetLengthW(n - 1);
}

String RemoveLastComponents(const String& path, int count) {
    String s(path);
    TrimFolderBackslash(s);
    for (int i = 0; i < count; i++) {
        // "C:\A\B\C" less 2: the backslash at 6 leaves "C:\A\B", then the one at 4 leaves "C:\A".
        int32_t cut = s.FindLastCharW(u'\\');
        // Nothing is left to cut: "C:\A" less 2 becomes "C:\" in the first round and empty in the
        // second.
        if (cut < 0 || IsDriveRoot(s)) return String();
        // "C:\X" less one component is the drive root, which keeps its backslash.
        s.SetLengthW(cut == 2 && s.GetW(1) == u':' ? 3 : cut);
    }
    return s;
}

String JoinFolder(const String& base, const char16_t* leaf) {
    if (base.IsEmpty()) return String();
    String s(base);
    if (s.GetW(s.LengthW() - 1) != u'\\') s.AppendCharW(u'\\');
    s.AppendW(leaf);
    return s;
}

String WithoutX86(const String& path) {
    String s(path);
    // "C:\Program Files (x86)\Common Files" becomes "C:\Program Files\Common Files".
    s.ReplaceAllW(u" (x86)", u"", 0, 0, 1);
    return s;
}

String DevicePathFrom(const String& value, const String& systemRoot) {
    String s(value);
    int32_t semi = s.FindCharW(u';');
    // Cut before the replacement, so a ";" inside systemRoot cannot shorten the result.
    // "%SystemRoot%\inf;D:\drv" with "C:\Windows" gives "C:\Windows\inf".
    if (semi >= 0) s.SetLengthW(semi);
    s.ReplaceAllW(u"%SystemRoot%", systemRoot.WStr(), String::kNoCase);
    return s;
}

char BootLetterFrom(const String& bootDir) {
    char16_t c = bootDir.GetW(0);
    if (IsAsciiLetter(c) && bootDir.GetW(1) == u':') return ToUpperA(static_cast<char>(c));
    return 'C';
}

} // namespace vd
