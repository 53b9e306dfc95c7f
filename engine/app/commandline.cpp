#include "app/commandline.h"

#include "core/format.h"
#include "core/text.h"

namespace vd {

namespace {

const char16_t kUsageFormat[] =
    u"Usage:\r\n%s [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] "
    u"[/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n\r\n"
    u"/a                  \tAutomatic mode.\r\n"
    u"/d:\"dir\"        \tOverride installation path.\r\n"
    u"/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
    u"/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
    u"/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
    u"/n:\"name\"\tOverride product name.\r\n"
    u"/u:\"name\"\tUninstall product by name.\r\n"
    u"/r:\"program\"\tRun the specified program after a successful installation.";

// A quoted stretch starting at text[pos], quotes kept; returns the position after it.
int32_t TakeQuoted(const char16_t* text, int32_t len, int32_t pos, String& atom) {
    atom.AppendCharW(u'"');
    ++pos;
    while (pos < len) {
        char16_t c = text[pos++];
        if (c == u'"') {
            if (pos < len && text[pos] == u'"') {
                ++pos; // a doubled quote stands for one and the stretch goes on
            } else {
                atom.AppendCharW(u'"');
                return pos;
            }
        }
        atom.AppendCharW(c);
    }
    return pos;
}

// The switch letters are ASCII, so ASCII folding is all matching needs; it also keeps
// look-alike letters of other scripts from selecting a switch.
bool StartsWithAscii(const char16_t* s, int32_t n, const char* prefix) {
    int32_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= n) return false;
        char16_t c = s[i];
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (c != char16_t(ToUpperA(prefix[i]))) return false;
    }
    return true;
}

bool EqualsAscii(const char16_t* s, int32_t n, const char* text) {
    int32_t len = 0;
    while (text[len] != 0)
        ++len;
    return n == len && StartsWithAscii(s, n, text);
}

// The value with a pair of enclosing quotes removed, only when it both begins and ends
// with one.
String Unquoted(const char16_t* s, int32_t n) {
    if (n >= 2 && s[0] == u'"' && s[n - 1] == u'"') return String(s + 1, n - 2);
    return String(s, n);
}

String WithoutTrailingQuote(const char16_t* s, int32_t n) {
    if (n > 0 && s[n - 1] == u'"') --n;
    return String(s, n);
}

String AnsiWithQuestionMarks(const String& text) {
    String out;
    CodePageFromUtf16(out, text.WStr(), text.LengthW(), kCodePageAnsi, "?");
    return out;
}

CommandLineResult Failure(CommandLineError error, const char16_t* lead, const String& atom) {
    CommandLineResult r;
    r.error = error;
    r.message.AssignW(lead);
    r.message.Append(atom);
    return r;
}

// /b1:"..." and friends. The quote and tilde rules run on the UTF-16 text, before the
// conversion: in a double-byte code page a trail byte can equal "`" or "~".
void SetBatch(const char16_t* value, int32_t n, String& target) {
    String v = WithoutTrailingQuote(value, n);
    v.ReplaceAllW(u"`", u"\"");
    v.ReplaceAllW(u"~~", u"\r\n");
    target = AnsiWithQuestionMarks(v);
}

// False with `result` set when the atom ends the parse.
bool MatchAtom(const String& atom, CommandLineOptions& o, CommandLineResult& result) {
    char16_t first = atom.GetW(0);
    if (first != u'/' && first != u'-') {
        result = Failure(CommandLineError::UnexpectedParameter,
                         u"Unexpected command line parameter:\r\n", atom);
        return false;
    }
    const char16_t* s = atom.WStr() + 1;
    int32_t n = atom.LengthW() - 1;
    if (EqualsAscii(s, n, "A")) {
        o.automatic = true;
    } else if (StartsWithAscii(s, n, "D:")) {
        o.installDir = Unquoted(s + 2, n - 2);
        o.installDirNarrow = NarrowForm(o.installDir.WStr(), o.installDir.LengthW());
    } else if (StartsWithAscii(s, n, "N:")) {
        o.productName = Unquoted(s + 2, n - 2);
        o.productNameNarrow = AnsiWithQuestionMarks(o.productName);
    } else if (StartsWithAscii(s, n, "U")) {
        o.uninstall = true;
        if (n > 1 && s[1] == u':') o.uninstallName = Unquoted(s + 2, n - 2);
    } else if (StartsWithAscii(s, n, "R:\"")) {
        o.runAfter = WithoutTrailingQuote(s + 3, n - 3);
        o.runAfter.ReplaceAllW(u"`", u"\"");
    } else if (StartsWithAscii(s, n, "B1:\"")) {
        SetBatch(s + 4, n - 4, o.batchPre);
    } else if (StartsWithAscii(s, n, "B2:\"")) {
        SetBatch(s + 4, n - 4, o.batchPost);
    } else if (StartsWithAscii(s, n, "B3:\"")) {
        SetBatch(s + 4, n - 4, o.batchExit);
    } else if (EqualsAscii(s, n, "MIN")) {
        o.minimized = true;
    } else if (EqualsAscii(s, n, "?") || EqualsAscii(s, n, "H") || EqualsAscii(s, n, "HELP")) {
        // What comes after it is not looked at: the usage answers the whole line.
        result.error = CommandLineError::UsageRequested;
        return false;
    } else if (n > 0) {
        result = Failure(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n", atom);
        return false;
    }
    return true;
}

} // namespace

bool NextCommandLineAtom(const char16_t* text, int32_t len, int32_t& pos, String& atom) {
    atom.Clear();
    while (pos < len && IsSpace(text[pos]))
        ++pos;
    while (pos < len && !IsSpace(text[pos])) {
        if (text[pos] == u'"') {
            pos = TakeQuoted(text, len, pos, atom);
        } else {
            atom.AppendCharW(text[pos++]);
        }
    }
    if (pos < len) ++pos; // the white space that ended the atom
    return !atom.IsEmpty();
}

CommandLineResult ParseCommandLine(const char16_t* commandLine, int32_t len,
                                   CommandLineOptions& options) {
    // The system's command line ends at its first zero; so does ours.
    int32_t end = 0;
    while (end < len && commandLine[end] != 0)
        ++end;
    int32_t pos = 0;
    String atom;
    NextCommandLineAtom(commandLine, end, pos, atom); // the program's own path
    CommandLineResult result;
    for (int i = 0; i < kMaxCommandLineAtoms; ++i) {
        if (!NextCommandLineAtom(commandLine, end, pos, atom)) break;
        if (!MatchAtom(atom, options, result)) return result;
    }
    if (options.uninstall && options.uninstallName.IsEmpty()) {
        result.error = CommandLineError::ProductNameRequired;
        result.message.AssignW(u"Product name required");
    }
    return result;
}

String FormatUsage(const String& message, const char16_t* programFileName) {
    char16_t usage[kUsageTextLimit + 1];
    FormatToBufferW(usage, kUsageTextLimit + 1, kUsageFormat, programFileName);
    String text = message;
    if (!text.IsEmpty()) text.AppendW(u"\r\n\r\n");
    text.AppendW(usage);
    if (text.LengthW() > kUsageTextLimit) text.SetLengthW(kUsageTextLimit);
    return text;
}

} // namespace vd
