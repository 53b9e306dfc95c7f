// Reading Uninstall.DAT back. The file may be damaged or hand-edited: every
// line that does not fit its section is skipped, and the walk is one pass.
#include <string.h>

#include "records/uninstall_data.h"

namespace vd {
namespace {

enum class Section {
    Removals,
    Strings,
    Associations,
    AutoClose,
    Firewall,
    Inf,
    Registry,
    Registry2,
    Msi,
    ConditionalDelete,
};

struct Header {
    const char* text;
    Section section;
};
constexpr Header kHeaders[] = {
    {"[Strings]", Section::Strings},
    {"[Associations]", Section::Associations},
    {"[AutoClose]", Section::AutoClose},
    {"[Firewall]", Section::Firewall},
    {"[INF]", Section::Inf},
    {"[Registry]", Section::Registry},
    {"[Registry2]", Section::Registry2},
    {"[MSI]", Section::Msi},
    {"[ConditionalDelete]", Section::ConditionalDelete},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Raw lines of the text; a break is CR LF, LF CR, CR or LF.
class Lines {
  public:
    Lines(const char* text, int32_t len) : p_(text), len_(len) {}
    int32_t Position() const { return pos_; }
    void Rewind(int32_t pos) { pos_ = pos; }
    // The content of the next line in [start, end); false at the end.
    bool Next(int32_t& start, int32_t& end) {
        if (pos_ >= len_) return false;
        start = pos_;
        while (pos_ < len_ && p_[pos_] != '\r' && p_[pos_] != '\n')
            pos_++;
        end = pos_;
        if (pos_ < len_) {
            char first = p_[pos_++];
            if (pos_ < len_ && (p_[pos_] == '\r' || p_[pos_] == '\n') && p_[pos_] != first) pos_++;
        }
        return true;
    }

  private:
    const char* p_;
    int32_t len_;
    int32_t pos_ = 0;
};

// One line trimmed of blanks (the breaks are already gone).
struct Line {
    const char* p;
    int32_t len;
    bool StartsWith(const char* s) const {
        int32_t n = int32_t(strlen(s));
        return len >= n && memcmp(p, s, size_t(n)) == 0;
    }
    bool Equals(const char* s) const { return int32_t(strlen(s)) == len && StartsWith(s); }
    String Text() const { return String(p, len); }
};

Line Trimmed(const char* text, int32_t start, int32_t end) {
    while (start < end && IsBlank(text[start]))
        start++;
    while (end > start && IsBlank(text[end - 1]))
        end--;
    return {text + start, end - start};
}

const Header* HeaderOf(const Line& line) {
    for (const Header& h : kHeaders)
        if (line.Equals(h.text)) return &h;
    return nullptr;
}

// Ends a [Strings] text: "~..." or a header other than [Strings] at the start.
bool EndsMessageText(const Line& line) {
    if (line.StartsWith("~")) return true;
    for (const Header& h : kHeaders)
        if (h.section != Section::Strings && line.StartsWith(h.text)) return true;
    return false;
}

// Digits only; anything else gives -1. Saturates so a long run cannot overflow.
int32_t Number(const char* p, int32_t len) {
    if (len <= 0) return -1;
    int32_t value = 0;
    for (int32_t i = 0; i < len; i++) {
        if (p[i] < '0' || p[i] > '9') return -1;
        if (value < 100000000) value = value * 10 + (p[i] - '0');
    }
    return value;
}

uint8_t SmallNumber(const String& field) {
    String s = field;
    s.Trim(" \t");
    int32_t n = Number(s.CStr(), s.Length());
    return uint8_t(n < 0 ? 0 : (n > 255 ? 255 : n));
}

// Splits at each separator into at most `maxFields` pieces, the last taking the rest.
Vector<String> Split(const Line& line, const char* separator, int32_t maxFields) {
    Vector<String> fields;
    int32_t sepLen = int32_t(strlen(separator));
    int32_t start = 0;
    for (int32_t i = 0; i + sepLen <= line.len && fields.Count() < maxFields - 1; i++) {
        if (memcmp(line.p + i, separator, size_t(sepLen)) != 0) continue;
        fields.Append(String(line.p + start, i - start));
        start = i + sepLen;
        i = start - 1;
    }
    fields.Append(String(line.p + start, line.len - start));
    return fields;
}

bool IsBlankText(const String& s) {
    for (int32_t i = 0; i < s.Length(); i++)
        if (!IsBlank(s.CStr()[i])) return false;
    return true;
}

void AddAssociation(const Line& line, UninstallData& data) {
    // Further separators belong to the icon; missing fields are empty.
    Vector<String> f = Split(line, "~!~", 4);
    while (f.Count() < 4)
        f.Append();
    if (IsBlankText(f[0]) || IsBlankText(f[1]) || IsBlankText(f[2])) return;
    FileAssociation& a = data.associationList.Append();
    a.extension = f[0];
    a.fileType = f[1];
    a.verb = f[2];
    a.icon = f[3];
}

void AddAutoClose(const Line& line, UninstallData& data) {
    // Five pieces at most: enough to tell a line of four fields.
    Vector<String> f = Split(line, ",", 5);
    if (f.Count() != 4) return;
    AutoCloseEntry& e = data.autoClose.Append();
    e.windowClass = f[0];
    e.windowTitle = f[1];
    e.displayName = f[2];
    e.action = SmallNumber(f[3]);
    // The uninstaller's two passes: asking the user comes after the others.
    e.when = e.action == 2 ? 4 : 2;
}

void AddDeletion(const Line& line, UninstallData& data) {
    Vector<String> f = Split(line, ",", 5);
    if (f.Count() != 4) return;
    FileDeletion& d = data.deletions.Append();
    d.pattern = f[0];
    d.condition = SmallNumber(f[1]);
    d.conditionValue = f[2];
    d.flags = SmallNumber(f[3]);
}

// The text after a "~N" line: raw lines up to the next line that ends a text.
String MessageText(const char* text, Lines& lines) {
    int32_t from = lines.Position(), to = from;
    for (;;) {
        int32_t before = lines.Position(), start, end;
        if (!lines.Next(start, end)) break;
        if (EndsMessageText(Trimmed(text, start, end))) {
            lines.Rewind(before);
            break;
        }
        to = lines.Position();
    }
    while (to > from && (IsBlank(text[to - 1]) || text[to - 1] == '\r' || text[to - 1] == '\n'))
        to--;
    return Utf16FromUtf8(text + from, to - from);
}

void AddMessage(const Line& line, const char* text, Lines& lines, UninstallData& data) {
    if (!line.StartsWith("~")) return;
    int32_t digits = 1;
    while (digits < line.len && line.p[digits] >= '0' && line.p[digits] <= '9')
        digits++;
    int32_t n = Number(line.p + 1, digits - 1);
    if (n < 1 || n > 1000) return;
    String message = MessageText(text, lines);
    if (n == kWindowTitleNumber) {
        data.windowTitle = message;
        return;
    }
    StoredMessage& m = data.messages.Append();
    m.number = n;
    m.text = message;
}

void AddLine(Section section, const Line& line, UninstallData& data) {
    // Blank lines only separate sections: nothing undoes them, and keeping them
    // in a buffer would grow the file with every rewrite.
    if (line.len == 0) return;
    switch (section) {
    case Section::Removals:
        data.removalLines.Append(line.Text());
        break;
    case Section::Associations:
        AddAssociation(line, data);
        break;
    case Section::AutoClose:
        AddAutoClose(line, data);
        break;
    case Section::Firewall:
        data.firewallLines.Append(line.Text());
        break;
    case Section::Inf:
        data.infLines.Append(line.Text());
        break;
    case Section::Registry:
        data.registryLines.Append(line.Text());
        break;
    case Section::Msi:
        data.msiLines.Append(line.Text());
        break;
    case Section::ConditionalDelete:
        AddDeletion(line, data);
        break;
    case Section::Registry2:
        data.registry2.Append(line.p, line.len);
        data.registry2.Append("\r\n");
        break;
    case Section::Strings:
        break;
    }
}

} // namespace

void ParseUninstallData(const char* text, int32_t len, UninstallData& data) {
    if (!text || len <= 0) return;
    Lines lines(text, len);
    Section section = Section::Removals;
    int32_t start, end;
    while (lines.Next(start, end)) {
        Line line = Trimmed(text, start, end);
        if (const Header* h = HeaderOf(line)) {
            section = h->section;
        } else if (section == Section::Strings) {
            AddMessage(line, text, lines, data);
        } else {
            AddLine(section, line, data);
        }
    }
}

} // namespace vd
