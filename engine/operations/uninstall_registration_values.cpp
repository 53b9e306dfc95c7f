// The uninstall entry's value table and its rules.
#include "operations/uninstall_registration_values.h"

namespace vd {

namespace {

// Turns settings and run facts into an ordered list of registry values, each carrying an action
// that tells the writer to set, delete or skip it. The group functions push their values through
// Table, which appends to the caller's vector, so call order is list order. The list is built in
// two halves so that the package's extra values, resolved one at a time by ResolveExtraValue, can
// go between them. Nothing here touches the registry or the disk. Narrow settings text is
// converted from code page 1252 on the way in, and the remaining helpers work out key names,
// version numbers and kept file names.
constexpr int kSettingsCodePage = 1252;

String Wide1252(const String& narrow) {
    String out;
    Utf16FromCodePage(out, narrow.CStr(), narrow.Length(), kSettingsCodePage);
    return out;
}

// Empty text counts as blank, since the loop then finds nothing to object to; UninstallKeyName
// relies on this for its fallback to the product name.
bool IsBlank(const String& narrow) {
    for (int32_t i = 0; i < narrow.Length(); i++) {
        char c = narrow.At(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

class Table {
  public:
    explicit Table(Vector<EntryValue>& out) : out_(out) {}

    void Text(const char* name, const String& utf16, bool deleteWhenEmpty = false) {
        EntryValue& v = Add(name, EntryValueKind::Text);
        v.text = utf16;
        if (deleteWhenEmpty && utf16.IsEmpty()) v.action = EntryAction::Delete;
    }
    // Narrow settings text (code page 1252).
    void Narrow(const char* name, const String& narrow, bool deleteWhenEmpty = false) {
        Text(name, Wide1252(narrow), deleteWhenEmpty);
    }
    // Narrow text of our own making (ANSI code page, ASCII in practice).
    void Ansi(const char* name, const String& narrow, bool deleteWhenEmpty = false) {
        Text(name, Utf16FromAnsi(narrow.CStr(), narrow.Length()), deleteWhenEmpty);
    }
    void Dword(const char* name, uint32_t n, bool deleteWhenZero = false) {
        EntryValue& v = Add(name, EntryValueKind::Dword);
        v.number = n;
        if (deleteWhenZero && n == 0) v.action = EntryAction::Delete;
    }
    void Remove(const char* name, EntryValueKind kind) {
        Add(name, kind).action = EntryAction::Delete;
    }
    // The entry still goes into the list, so the writer meets the name together with the
    // instruction to pass over it.
    void Leave(const char* name, EntryValueKind kind) {
        Add(name, kind).action = EntryAction::Leave;
    }

  private:
    // The name is stored as a bare pointer, so it must outlive the list; the callers here pass
    // string literals. Each caller finishes with the returned reference before the next Add.
    EntryValue& Add(const char* name, EntryValueKind kind) {
        EntryValue& v = out_.Append();
        v.name = name;
        v.kind = kind;
        return v;
    }
    Vector<EntryValue>& out_;
};

// Stops at the first character that is not a digit, and gives 0 when there is none at pos or pos
// is already the end.
uint32_t LeadingNumber(const String& text, int32_t pos) {
    uint32_t n = 0;
    for (; pos < text.Length() && text.At(pos) >= '0' && text.At(pos) <= '9'; pos++)
        n = n * 10 + uint32_t(text.At(pos) - '0');
    return n;
}

void IdentityValues(const InstallSettings& s, const EntryFacts& f, Table& t) {
    String key = UninstallKeyName(s);
    t.Text("UninstallString", UninstallCommand(f.uninstallerPath, key, false));
    t.Text("QuietUninstallString", UninstallCommand(f.uninstallerPath, key, true));
    t.Text("DisplayName", s.ProductName);
    t.Text("InstallSource", f.installerPath);
    t.Text("Publisher", s.Publisher, true);
    t.Dword("Bitness", s.Bitness);
    t.Narrow("DisplayVersion", s.DisplayVersion, true);
    t.Narrow("NoDowngradeBelow", s.NoDowngradeBelow, true);
    // Without a new icon an existing DisplayIcon is kept as it is, not deleted.
    if (f.productIconPath.IsEmpty())
        t.Leave("DisplayIcon", EntryValueKind::Text);
    else
        t.Text("DisplayIcon", f.productIconPath);
    uint32_t major = 0, minor = 0;
    // A version such as "7" has no dot, so DisplayVersion is still written while the two numbers
    // already in the entry stay untouched.
    if (VersionNumbers(s.DisplayVersion, major, minor)) {
        t.Dword("VersionMajor", major);
        t.Dword("VersionMinor", minor);
    } else {
        t.Leave("VersionMajor", EntryValueKind::Dword);
        t.Leave("VersionMinor", EntryValueKind::Dword);
    }
}

void UninstallerValues(const InstallSettings& s, const EntryFacts& f, Table& t) {
    t.Text("ProductRegistry", s.ProductRegistry, true);
    t.Text("ProductStartMenu", f.startMenuFolder, true);
    t.Text("SharedPath", f.sharedDir, true);
    t.Ansi("ProductFonts", f.fonts, true);
    // These flags are passed on as 64 bits, more than a Dword value holds, so they travel as
    // signed decimal text.
    t.Ansi("ProductFlags", String::Formatted("%I64d", (long long)int64_t(s.ProductFlags)));
    t.Ansi("ProductFlags2", String::Formatted("%u", unsigned(s.ProductFlags2)));
    t.Narrow("UninstallBatch1", s.UninstallBatch1, true);
    t.Narrow("UninstallBatch2", s.UninstallBatch2, true);
    t.Ansi("SharedFiles", f.sharedFiles, true);
    t.Text("UninstallSubdir", s.UninstallSubdirW, true);
    t.Dword("ShortcutMode", s.ShortcutMode, true);
    t.Narrow("NotifyURL", s.NotifyURL, true);
    t.Text("SupportOffer", s.SupportOffer, true);
    // Whole KiB, rounded down: 5000000 bytes give 4882. Under 1024 bytes the result is 0, and
    // that, a negative estimate or one too large for 32 bits removes the value.
    int64_t kib = f.sizeEstimate / 1024;
    if (kib >= 1 && kib <= 0xFFFFFFFFLL)
        t.Dword("EstimatedSize", uint32_t(kib));
    else
        t.Remove("EstimatedSize", EntryValueKind::Dword);
}

void BackgroundValues(const InstallSettings& s, const EntryFacts& f, Table& t) {
    t.Text("DisplayTitle", f.backgroundTitle);
    t.Dword("TitleColor", s.TitleColor);
    t.Ansi("TitleSize", DecimalText(s.TitleSize));
    t.Dword("TopColor", s.TopColor);
    // A single colour has no bottom colour, so one left from an earlier installation is removed.
    if (s.MonoColor)
        t.Remove("BottomColor", EntryValueKind::Dword);
    else
        t.Dword("BottomColor", s.BottomColor);
    t.Dword("MonoColor", s.MonoColor ? 1 : 0);
    t.Dword("TitleShadow", s.TitleShadow);
    t.Dword("TitlePosition", s.TitlePosition);
    t.Narrow("TitleFont", s.TitleFont);
    t.Narrow("TaskbarText", s.TaskbarText);
    t.Text("CopyrightText", s.CopyrightText);
    t.Narrow("CopyrightFont", s.CopyrightFont);
    t.Ansi("CopyrightSize", DecimalText(s.CopyrightSize));
    t.Ansi("CopyrightColor", ColorText(s.CopyrightColor));
    t.Dword("CopyrightPos", s.CopyrightPos);
    // The same test decides in WriteClosingFiles whether the bitmap file is written, so the two
    // must change together. When it fails, all three bitmap values are deleted.
    if (s.Has(pf::kBackgroundBitmap) && !s.BackgroundBitmap.IsEmpty()) {
        t.Dword("BitmapSize", s.BitmapSize);
        if (s.BitmapTPI == -1)
            t.Remove("BitmapTPI", EntryValueKind::Dword);
        else
            t.Dword("BitmapTPI", uint32_t(s.BitmapTPI));
        t.Dword("StretchMode", s.StretchMode);
    } else {
        t.Remove("BitmapSize", EntryValueKind::Dword);
        t.Remove("BitmapTPI", EntryValueKind::Dword);
        t.Remove("StretchMode", EntryValueKind::Dword);
    }
}

} // namespace

String UninstallCommand(const String& uninstallerPath, const String& uninstallKeyW, bool quiet) {
    String cmd;
    cmd.ConcatW(u"\"", uninstallerPath.WStr(), quiet ? u"\" /a /u:\"" : u"\" /u:\"",
                uninstallKeyW.WStr(), u"\"", nullptr);
    return cmd;
}

String UninstallKeyName(const InstallSettings& settings) {
    return Wide1252(IsBlank(settings.UninstallKey) ? settings.ProductNameNarrow
                                                   : settings.UninstallKey);
}

bool VersionNumbers(const String& versionNarrow, uint32_t& major, uint32_t& minor) {
    major = minor = 0;
    int32_t dot = versionNarrow.FindChar('.');
    if (dot < 0) return false;
    major = LeadingNumber(versionNarrow, 0);
    // Reading stops at the second dot, so "3.14.7" gives 3 and 14.
    minor = LeadingNumber(versionNarrow, dot + 1);
    return true;
}

String DecimalText(double v) {
    String text = String::Formatted("%.6f", v);
    // Zeros are cut only behind a decimal point, as text without one could lose digits that count.
    // "1.250000" becomes "1.25", while "1.000000" shrinks to "1." and then loses the point too.
    if (text.FindChar('.') >= 0) {
        int32_t end = text.Length();
        while (end > 0 && text.At(end - 1) == '0')
            end--;
        if (end > 0 && text.At(end - 1) == '.') end--;
        text.SetLength(end);
    }
    // A tiny negative such as -0.0000001 prints as "-0.000000" and is cut down to "-0".
    if (text.Equals("-0")) text.Assign("0");
    return text;
}

// A colour reference keeps red in its lowest byte, so the bytes come out in reverse of the
// number's own hex digits: 0x00FF8040 gives "4080FF".
String ColorText(uint32_t colorRef) {
    return String::Formatted("%02X%02X%02X", unsigned(colorRef & 0xFF),
                             unsigned((colorRef >> 8) & 0xFF), unsigned((colorRef >> 16) & 0xFF));
}

String InstallDateText(int year, int month, int day) {
    return String::Formatted("%04d%02d%02d", year, month, day);
}

void EntryValuesBeforeExtras(const InstallSettings& s, const EntryFacts& f,
                             Vector<EntryValue>& out) {
    Table t(out);
    IdentityValues(s, f, t);
    UninstallerValues(s, f, t);
    BackgroundValues(s, f, t);
}

// Appends without clearing, like the first half, so one vector can serve for both.
void EntryValuesAfterExtras(const EntryFacts& f, Vector<EntryValue>& out) {
    Table t(out);
    t.Text("InstallLocation", f.installDir);
    t.Ansi("InstallDate", InstallDateText(f.year, f.month, f.day));
}

bool ResolveExtraValue(const UninstallValue& entry, const String& expanded, ExtraValueTarget& out) {
    // The kinds match the registry's own type numbers: 1 is REG_SZ, 2 REG_EXPAND_SZ and 4
    // REG_DWORD. For another kind the output is left as the caller had it.
    if (entry.kind != 1 && entry.kind != 2 && entry.kind != 4) return false;
    out = ExtraValueTarget();
    String name = Utf16FromNarrowForm(entry.name.CStr(), entry.name.Length(), kSettingsCodePage);
    // The last backslash parts key from value: "\HKLM\Software\X\Name" gives the key
    // "\HKLM\Software\X" and the value "Name". A name without a backslash belongs to the uninstall
    // entry.
    int32_t slash = name.FindLastCharW(u'\\');
    out.inEntry = slash < 0;
    if (out.inEntry) {
        out.valueName = name;
    } else {
        out.keyPath = name.SubW(0, slash);
        out.valueName = name.SubW(slash + 1);
    }
    EntryValue& v = out.value;
    v.name = "";
    if (entry.kind == 4) {
        v.kind = EntryValueKind::Dword;
        String narrow = AnsiFromUtf16(expanded.WStr(), expanded.LengthW());
        narrow.Trim();
        int32_t pos = 0;
        int32_t n = narrow.ParseInt(pos);
        // The lowest 32-bit integer is treated as 0, and a 0 deletes the value. Other negative
        // numbers keep their bit pattern, so -1 is stored as 0xFFFFFFFF.
        v.number = n == int32_t(0x80000000) ? 0 : uint32_t(n);
        if (v.number == 0) v.action = EntryAction::Delete;
    } else {
        v.kind = EntryValueKind::Text;
        v.text = expanded;
        out.expand = entry.kind == 2;
        if (expanded.IsEmpty()) v.action = EntryAction::Delete;
    }
    return true;
}

void KeptTextNames(const Vector<String>& texts, const char* base, Vector<KeptText>& out) {
    int32_t written = 0;
    for (int32_t i = 0; i < texts.Count(); i++) {
        if (texts[i].IsEmpty()) continue;
        written++;
        KeptText& kept = out.Append();
        kept.index = i;
        // Being last in the list matters as well as being first written. With the base "eula", an
        // empty text followed by a filled one gives "eula.txt", a filled one followed by an empty
        // one gives "eula1.txt", and two filled ones give "eula1.txt" and "eula2.txt".
        if (written == 1 && i == texts.Count() - 1)
            kept.name = String::Formatted("%s.txt", base);
        else
            kept.name = String::Formatted("%s%d.txt", base, int(written));
    }
}

} // namespace vd
