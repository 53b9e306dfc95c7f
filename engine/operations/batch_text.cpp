#include "operations/batch_text.h"

#include <string.h>

#include "core/text.h"
#include "operations/variables.h"

namespace vd {

namespace {

bool HasNonAscii(const String& text) {
    for (int32_t i = 0; i < text.LengthW(); i++)
        if (text.GetW(i) > 127) return true;
    return false;
}

// CR LF for every lone CR, lone LF and LF CR.
String WithCrLf(const String& bytes) {
    String out;
    const char* p = bytes.CStr();
    for (int32_t i = 0, n = bytes.Length(); i < n; i++) {
        char c = p[i];
        if (!IsLineBreak(c)) {
            out.AppendChar(c);
            continue;
        }
        if (i + 1 < n && IsLineBreak(p[i + 1]) && p[i + 1] != c) i++;
        out.Append("\r\n");
    }
    if (out.IsEmpty() || !IsSpace(uint8_t(out.Get(out.Length() - 1)))) out.Append("\r\n");
    return out;
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t';
}

bool IsPauseLine(const char* p, int32_t n) {
    while (n > 0 && IsBlankChar(p[n - 1]))
        n--;
    int32_t i = 0;
    while (i < n && IsBlankChar(p[i]))
        i++;
    if (i < n && p[i] == '@')
        for (i++; i < n && IsBlankChar(p[i]); i++) {
        }
    return String(p + i, n - i).EqualsNoCase("PAUSE");
}

// The variables a batch gets, in the order of its SET lines.
const Variable kSetLines[] = {
    Variable::InstallDir,        Variable::InstallDrive,     Variable::Bits,
    Variable::UninstallDir,      Variable::SharedDir,        Variable::InstallerFilepath,
    Variable::InstallerDir,      Variable::InstallerFilename, Variable::InstallerDrive,
    Variable::SystemDir,         Variable::DeviceDir,        Variable::MediaDir,
    Variable::FavoritesDir,      Variable::FavoritesAllDir,  Variable::FontDir,
    Variable::DesktopDir,        Variable::DesktopAllDir,    Variable::DocumentDir,
    Variable::DocumentAllDir,    Variable::ProductName,      Variable::ProgramsDir,
    Variable::ProgramsDir32,     Variable::ProgramsDir64,    Variable::StartMenuAllDir,
    Variable::StartMenuChosen,   Variable::StartMenuDir,     Variable::SMProgramsDir,
    Variable::SMProgramsAllDir,  Variable::StartupDir,       Variable::StartupAllDir,
    Variable::BootDrive,         Variable::CommonDir,        Variable::CommonDir32,
    Variable::CommonDir64,       Variable::Inetpub,          Variable::AppDataDir,
    Variable::AppDataAllDir,     Variable::Version,          Variable::OldVersion,
    Variable::OldVersionMajor,   Variable::OldVersionMinor,
};
static_assert(sizeof(kSetLines) == 41);

bool InSet(char16_t c, const char* set) {
    return c && c < 128 && strchr(set, char(c));
}

bool IsPlainInCommandLine(char16_t c) {
    return c > 127 || IsAlnum(c) || InSet(c, "\\:._-~$#@{}");
}

} // namespace

String EncodeBatchText(const String& text, bool windows7OrLater) {
    String body;
    String out;
    if (windows7OrLater && HasNonAscii(text)) {
        out.Assign("@chcp 65001 >nul\r\n");
        body = Utf8FromUtf16(text.WStr(), text.LengthW());
    } else {
        out.Assign("@chcp 1252 >nul\r\n");
        CodePageFromUtf16(body, text.WStr(), text.LengthW(), kCodePage1252, "?", kNoBestFit);
    }
    out.Append(body);
    return WithCrLf(out);
}

void AppendSetLine(String& text, const char* name, int32_t nameLength, const String& value) {
    text.AppendW(u"SET ");
    for (int32_t i = 0; i < nameLength; i++)
        text.AppendCharW(char16_t(name[i]));
    text.AppendCharW(u'=');
    for (int32_t i = 0; i < value.LengthW(); i++) {
        char16_t c = value.GetW(i);
        if (IsLineBreak(c)) continue;
        // "%" is read before the carets are; a caret inside quotes would stay,
        // so the quote itself is escaped and no quoted stretch ever begins.
        if (c == u'%') text.AppendCharW(u'%');
        if (InSet(c, "^&|<>\"")) text.AppendCharW(u'^');
        text.AppendCharW(c);
    }
    text.AppendW(u"\r\n");
}

String DropPauseLines(const String& script) {
    String out;
    const char* p = script.CStr();
    int32_t pos = 0, len = script.Length();
    while (pos < len) {
        int32_t end = script.FindAny("\r\n", pos);
        if (end < 0) end = len;
        int32_t next = end + (end < len ? 1 : 0);
        if (next < len && p[end] == '\r' && p[next] == '\n') next++;
        if (!IsPauseLine(p + pos, end - pos)) out.Append(p + pos, next - pos);
        pos = next;
    }
    return out;
}

String BatchFileText(VariableSource& source, const String& script, bool dropPauses) {
    String text(u"@echo off\r\n");
    for (Variable v : kSetLines) {
        String value = VariableValue(source, v);
        // Unlike %InstallerDrive% in package texts, the batch gets "C:".
        if (v == Variable::InstallerDrive && !value.IsEmpty()) value.AppendCharW(u':');
        const char* token = kVariableTokens[int(v)].text;
        AppendSetLine(text, token + 1, String(token).Length() - 2, value);
    }
    const String narrow = dropPauses ? DropPauseLines(script) : script;
    String wide;
    Utf16FromCodePage(wide, narrow.CStr(), narrow.Length(), kCodePage1252);
    text.Append(wide);
    return text;
}

String BatchCommandPath(const String& shortPath, const char16_t* name) {
    for (int32_t i = 0; i < shortPath.LengthW(); i++)
        if (!IsPlainInCommandLine(shortPath.GetW(i))) return String(name);
    return shortPath.IsEmpty() ? String(name) : shortPath;
}

} // namespace vd
