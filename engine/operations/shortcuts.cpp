#include "operations/shortcuts.h"

#include "core/text.h"

namespace vd {

uint32_t LinkFlags(uint8_t showMode, bool allUsers) {
    return (allUsers ? kLinkAllUsers : 0) | (showMode == 1   ? kLinkMinimized
                                             : showMode == 2 ? kLinkMaximized
                                                             : 0);
}

void TidyWorkingFolder(String& folder) {
    folder.TrimW();
    int32_t n = folder.LengthW();
    while (n > 0 && folder.GetW(n - 1) == u'\\')
        --n;
    folder.SetLengthW(n);
    if (n == 2 && folder.GetW(1) == u':') folder.AppendCharW(u'\\');
}

bool TakeQuotedTarget(String& arguments, String& target) {
    if (!arguments.StartsWithW(u"~\"")) return false;
    String quoted;
    const int32_t n = arguments.LengthW();
    int32_t i = 2;
    for (; i < n; i++) {
        const char16_t c = arguments.GetW(i);
        if (c == u'"') {
            if (arguments.GetW(i + 1) != u'"') break;
            ++i;
        }
        quoted.AppendCharW(c);
    }
    String rest = arguments.SubW(i + 1);
    rest.TrimW();
    target = static_cast<String&&>(quoted);
    arguments = static_cast<String&&>(rest);
    return true;
}

void SplitLinkCommand(const String& command, bool splitAtBlank, String& program,
                      String& arguments) {
    String text = command;
    text.TrimW();
    int32_t end = -1; // where the program ends, its closing quote included
    if (text.GetW(0) == u'"') {
        end = text.FindCharW(u'"', 1);
        if (end < 0) end = text.LengthW();
        program = text.SubW(1, end - 1);
        ++end;
    } else if (splitAtBlank) {
        end = text.FindAnyW(u" \t");
        if (end < 0) end = text.LengthW();
        program = text.SubW(0, end);
    } else {
        program = text;
        arguments.Clear();
        return;
    }
    arguments = text.SubW(end);
    arguments.TrimW();
}

String LinkFilePath(const String& path) {
    String out = path;
    if (!out.EndsWithW(u".lnk", true)) out.AppendW(u".LNK");
    return out;
}

String DefaultLinkCaption(const String& pattern, const String& target) {
    const int32_t slash = target.FindLastAnyW(u"\\/:");
    const String name = target.SubW(slash + 1);
    String out = pattern;
    const int32_t at = out.FindW(u"%s");
    if (at < 0) return out;
    out.DeleteW(at, 2);
    out.InsertW(at, name.WStr(), name.LengthW());
    return out;
}

bool PinsToTaskbar(uint32_t major, uint32_t minor) {
    return major < 10 && (major > 6 || (major == 6 && minor >= 1));
}

String PinnedLinkPath(const String& appData, const String& name) {
    String out = appData;
    if (!out.EndsWithW(u"\\")) out.AppendCharW(u'\\');
    out.ConcatW(u"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\", name.WStr(),
                u".lnk", nullptr);
    return out;
}

String DesktopIniText(const String& iconPath) {
    String out(u"[.ShellClassInfo]\r\nIconFile=");
    out.ConcatW(iconPath.WStr(), u"\r\nIconIndex=0\r\n", nullptr);
    return out;
}

} // namespace vd
