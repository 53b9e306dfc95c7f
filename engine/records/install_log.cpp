// Log lines, their conversions, and the text of a run's block in Install.LOG.
#include "records/install_log.h"

#include "core/build_info.h"

namespace vd {
namespace {

// Process-wide: every layer logs, and the exit path discards the body however the
// process ends.
Writer* g_body = nullptr;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kBlockSeparator[] = "\r\n\r\n**********************************************\r\n";
constexpr char kFailureSummary[] = "*** FAILURE SUMMARY ***\r\n";

void WriteBody(const String& bytes) {
    if (g_body && !bytes.IsEmpty()) g_body->Write(bytes.CStr(), bytes.Length());
}

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass for
// ASCII.
bool IsAsciiText(const char* text, int32_t len) {
    for (int32_t i = 0; i < len; i++)
        if (uint8_t(text[i]) >= 0x80) return false;
    return true;
}

// Spaces and tabs count as blank, and so does an empty string, since the loop then never runs.
bool IsBlankText(const String& s) {
    for (int32_t i = 0; i < s.LengthW(); i++)
        if (s.GetW(i) != u' ' && s.GetW(i) != u'\t') return false;
    return true;
}

void AppendLine(String& out, const char16_t* label, const String& value) {
    out.AppendW(label);
    out.Append(value);
    out.AppendW(u"\r\n");
}

bool WriteString(Writer& out, const String& s) {
    return out.Write(s.CStr(), s.Length());
}

// Copies from the reader's current position, so the caller must rewind the body first, as
// CopyBodyInto does.
bool CopyBody(Writer& out, Reader& body) {
    char buffer[16384];
    for (;;) {
        int32_t n = body.ReadSome(buffer, int32_t(sizeof buffer));
        if (n <= 0) return true;
        if (!out.Write(buffer, n)) return false;
    }
}

} // namespace

// Only the pointer is kept: the writer must stay alive until another one or null is attached.
// DiscardLogBody therefore detaches before it closes the file.
void AttachLogBody(Writer* body) {
    g_body = body;
}

bool IsLogBodyOpen() {
    return g_body != nullptr;
}

// Works on a copy, so the caller's text stays as it was. Each lone surrogate is replaced by one
// unit, which keeps the length n valid for the final conversion.
String Utf8Text(const char16_t* text, int32_t len) {
    if (!text) return String();
    String copy(text, len);
    char16_t* p = copy.DataW();
    int32_t n = copy.LengthW();
    for (int32_t i = 0; i < n; i++) {
        bool high = p[i] >= 0xD800 && p[i] <= 0xDBFF;
        bool low = p[i] >= 0xDC00 && p[i] <= 0xDFFF;
        // A valid pair is stepped over whole; otherwise its low half would look lone on the next
        // pass. D83D DE00 stays, while D83D 0041 becomes "?A", and a high half in the last
        // position counts as lone.
        if (high && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            i++;
        } else if (high || low) {
            p[i] = u'?';
        }
    }
    return Utf8FromUtf16(copy.WStr(), n);
}

String Utf8FromWindows1252(const char* text, int32_t len) {
    if (!text) return String();
    // The real length is needed from here on, because IsAsciiText loops up to it.
    if (len == String::kMeasure) len = String(text).Length();
    // Most log lines are plain ASCII, which is already UTF-8.
    if (IsAsciiText(text, len)) return String(text, len);
    // Other text goes through UTF-16: byte 0xE9 becomes U+00E9, then the UTF-8 bytes C3 A9.
    String wide;
    Utf16FromCodePage(wide, text, len, kCodePage1252);
    return Utf8Text(wide.WStr(), wide.LengthW());
}

void LogText(const char* text) {
    if (g_body && text) WriteBody(Utf8FromWindows1252(text));
}

void LogFormat(const char* fmt, ...) {
    if (!g_body || !fmt) return;
    String s;
    va_list args;
    va_start(args, fmt);
    s.VFormat(fmt, args);
    va_end(args);
    WriteBody(Utf8FromWindows1252(s.CStr(), s.Length()));
}

// The first null pointer ends the list, so a null among the arguments drops everything after it.
void LogConcat(const char* first, ...) {
    if (!g_body) return;
    String s;
    va_list args;
    va_start(args, first);
    for (const char* t = first; t; t = va_arg(args, const char*))
        s.Append(t);
    va_end(args);
    WriteBody(Utf8FromWindows1252(s.CStr(), s.Length()));
}

void LogTextW(const char16_t* text) {
    if (g_body && text) WriteBody(Utf8Text(text));
}

void LogTextW(const String& text) {
    if (g_body) WriteBody(Utf8Text(text.WStr(), text.LengthW()));
}

void LogFormatW(const char16_t* fmt, ...) {
    if (!g_body || !fmt) return;
    String s;
    va_list args;
    va_start(args, fmt);
    s.VFormatW(fmt, args);
    va_end(args);
    LogTextW(s);
}

void LogConcatW(const char16_t* first, ...) {
    if (!g_body) return;
    String s;
    va_list args;
    va_start(args, first);
    for (const char16_t* t = first; t; t = va_arg(args, const char16_t*))
        s.AppendW(t);
    va_end(args);
    LogTextW(s);
}

// The bytes must already be UTF-8, because CopyBody later moves the body into Install.LOG without
// converting it.
void LogBytes(const String& bytes) {
    WriteBody(bytes);
}

String LogDateText(int year, int month, int day, int hour, int minute, int second) {
    static const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    // A month outside 1 to 12 must not index the table.
    const char16_t* monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : u"???";
    // Hours 0 and 12 both show as 12, and 14 shows as 2.
    int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    String s;
    // The year stays within 00 to 99 even when negative: -1 % 100 is -1, and adding 100 gives 99.
    s.FormatW(u"%d-%s-%02d %d:%02d:%02d%c", day, monthName, ((year % 100) + 100) % 100, hour12,
              minute, second, hour < 12 ? u'a' : u'p');
    return s;
}

String InstallLogHeader(const LogHeaderValues& v) {
    String w;
    AppendLine(w, u"Installation log for: ", v.productName);
    AppendLine(w, u"Install date: ", v.date);
    if (v.createsUninstaller)
        AppendLine(w, u"Install type: ", String(v.reinstall ? u"Reinstall" : u"New"));
    AppendLine(w, u"Install location: ", v.installDir);
    // The empty u"" literal joins with VD_VERSION and makes it UTF-16, which works only while the
    // macro is a string literal.
    AppendLine(w, u"Installer version: ", String(u"" VD_VERSION));
    if (!IsBlankText(v.version)) AppendLine(w, u"Product version: ", v.version);
    if (!IsBlankText(v.oldVersion)) AppendLine(w, u"Overwriting version: ", v.oldVersion);
    AppendLine(w, u"Operating system: ", v.osName);
    w.AppendW(u"\r\n");
    return Utf8Text(w.WStr(), w.LengthW());
}

bool ConvertOldLog(String& content) {
    if (content.IsEmpty() || content.StartsWith(kByteOrderMark)) return false;
    String converted(kByteOrderMark);
    converted.Append(Utf8FromWindows1252(content.CStr(), content.Length()));
    // The content changes only here, after the conversion; true tells UpgradeOldLog to write the
    // file back.
    content.Swap(converted);
    return true;
}

bool WriteLogBlock(Writer& out, bool fileEmpty, const LogHeaderValues& header, Reader* body,
                   const String& errors, const String& successText) {
    // sizeof counts the literal's closing null, which must not reach the file. Once a write fails,
    // ok skips all later ones, and what was written before stays in the log.
    bool ok = out.Write(fileEmpty ? kByteOrderMark : kBlockSeparator,
                        fileEmpty ? 3 : int32_t(sizeof kBlockSeparator - 1));
    ok = ok && WriteString(out, InstallLogHeader(header));
    // Without a body the block still gets its header and its closing text.
    ok = ok && (!body || CopyBody(out, *body));
    ok = ok && out.Write("\r\n", 2);
    if (!errors.IsEmpty()) {
        // The errors are in the ANSI code page, so they pass through UTF-16 to become UTF-8 like
        // the rest of the log.
        String utf16 = Utf16FromAnsi(errors.CStr(), errors.Length());
        ok = ok && out.Write(kFailureSummary, int32_t(sizeof kFailureSummary - 1));
        ok = ok && WriteString(out, Utf8Text(utf16.WStr(), utf16.LengthW()));
    } else {
        String line = Utf8Text(successText.WStr(), successText.LengthW());
        line.Append("\r\n");
        ok = ok && WriteString(out, line);
    }
    return ok;
}

// The message is put together in UTF-16 and converted once, then added after earlier failures.
// WriteLogBlock treats a non-empty `errors` as a failed run.
void AppendWriteFailure(String& errors, const String& message31, const String& path,
                        const String& errorText) {
    String w(message31);
    w.AppendW(u" ");
    w.Append(path);
    w.AppendW(u"\r\n");
    w.Append(errorText);
    w.AppendW(u"\r\n\r\n");
    errors.Append(AnsiFromUtf16(w.WStr(), w.LengthW()));
}

} // namespace vd
