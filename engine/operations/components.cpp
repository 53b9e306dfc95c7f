#include "operations/components.h"

#include "operations/files_rules.h"

namespace vd {

namespace {

// SetupCopyOEMInf's answer for a package without a catalogue, which some
// systems have no text for.
constexpr uint32_t kErrorNoCatalog = 0xE000022F;

} // namespace

String MsiRemovalLine(const String& path, uint32_t uiLevel) {
    String line("\"");
    line.Append(NarrowForm(path.WStr(), path.LengthW()));
    line.Append("\",");
    line.AppendInt(int32_t(uiLevel));
    line.Append("\r\n");
    return line;
}

String AppletValueName(const String& info, const String& path) {
    if (!info.IsEmpty()) return info;
    const String name = FileNamePart(path);
    return Utf8FromUtf16(name.WStr(), name.LengthW());
}

String AppletRemovalLine(const String& valueNameUtf8) {
    String line("\\HKLM\\");
    const String key(kAppletKeyW);
    line.Append(Utf8FromUtf16(key.WStr(), key.LengthW()));
    line.Concat("\\", valueNameUtf8.CStr(), "\r\n", nullptr);
    return line;
}

String DriverFailureText(uint32_t code, const String& systemText) {
    const char16_t* text = systemText.WStr();
    if (systemText.IsEmpty() && code == kErrorNoCatalog)
        text = u"The INF does not contain digital signature information.";
    return String::FormattedW(u"FAILED!  Code 0x%08X: %s\r\n", code, text);
}

} // namespace vd
