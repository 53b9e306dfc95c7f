// The variable table, its values and the replacement rules.
#include "operations/variables.h"

#include "core/paths.h"
#include "core/text.h"
#include "package/settings.h"

namespace vd {

// Replaces %Name% tokens in a text with values asked of a VariableSource, then passes the result
// through environment expansion. Text with no percent sign is returned untouched; otherwise
// ApplyTable runs ReplaceToken once per table row, and CallValues fetches the value from
// VariableValue or VariableValueNarrow at the first match. The row index is cast straight to
// Variable, so rows and enumerators must keep the same order. The narrow expander also runs the
// UTF-16 one and takes that result as the reference for its own.
const VariableToken kVariableTokens[kVariableCount] = {
    {"%AppDataAllDir%", false},
    {"%AppDataDir%", false},
    {"%Bits%", false},
    {"%BootDrive%", false},
    {"%CommonDir%", false},
    {"%CommonDir32%", false},
    {"%CommonDir64%", false},
    {"%DesktopAllDir%", false},
    {"%DesktopDir%", false},
    {"%DeviceDir%", false},
    {"%DocumentAllDir%", false},
    {"%DocumentDir%", false},
    {"%FavoritesAllDir%", false},
    {"%FavoritesDir%", false},
    {"%FontDir%", false},
    {"%Inetpub%", false},
    {"%InstallDir%", false},
    {"%InstallDrive%", false},
    {"%InstallerDir%", false},
    {"%InstallerDrive%", false},
    {"%InstallerFilename%", false},
    {"%InstallerFilepath%", false},
    {"%MediaDir%", false},
    {"%OldVersion%", false},
    {"%OldVersionMajor%", true},
    {"%OldVersionMinor%", true},
    {"%ProductName%", false},
    {"%ProgramsDir%", false},
    {"%ProgramsDir32%", false},
    {"%ProgramsDir64%", false},
    {"%SharedDir%", false},
    {"%SMProgramsAllDir%", false},
    {"%SMProgramsDir%", false},
    {"%StartMenuAllDir%", false},
    {"%StartMenuChosen%", false},
    {"%StartMenuDir%", false},
    {"%StartupAllDir%", false},
    {"%StartupDir%", false},
    {"%SystemDir%", false},
    {"%Temp%", false},
    {"%UninstallDir%", false},
    {"%Version%", false},
    {"%WinDir%", false},
};

// Writes five fields only. installDir, oldVersion, sharedDir and startMenuGroup keep what the
// caller put there, so this may run before or after they are set. A mode or bitness other than 1
// gives false.
void FillVariableStateFromSettings(VariableState& state, const InstallSettings& settings) {
    state.productName = settings.ProductName;
    state.version = settings.DisplayVersionW;
    state.uninstallSubdir = settings.UninstallSubdirW;
    state.allUsersShortcuts = settings.ShortcutMode == 1;
    state.is64BitInstall = settings.Bitness == 1;
}

String UninstallFolderOf(const VariableState& state) {
    if (state.uninstallSubdir.IsEmpty()) return state.installDir;
    return JoinPathW(state.installDir, state.uninstallSubdir);
}

namespace {

// "X:" when the text starts with an ASCII letter and a colon.
String DriveOf(const String& path, bool withColon) {
    char16_t c = path.GetW(0);
    // A network path such as "\\server\share" fails here and has an empty drive.
    if (!IsAsciiLetter(c) || path.GetW(1) != u':') return String();
    // The cast to char loses nothing, as c is known to be an ASCII letter. "c:\app" gives "C:", or
    // "C" when the colon is cut off below.
    char16_t drive[3] = {char16_t(ToUpperA(char(c))), u':', 0};
    if (!withColon) drive[1] = 0;
    return String(drive);
}

String InstallerFolderOf(const String& path) {
    int32_t cut = path.FindLastCharW(u'\\');
    if (cut < 0) return String();
    // "C:\setup.exe" lives in "C:\", not in "C:".
    if (cut == 2 && path.GetW(1) == u':') cut = 3;
    // The backslash itself is left out: in "D:\kit\setup.exe" the last one is at 6, which gives
    // "D:\kit".
    return path.SubW(0, cut);
}

String FileNameOf(const String& path) {
    // Without a backslash the search result of -1 makes the start 0, so the whole text is the
    // name.
    return path.SubW(path.FindLastCharW(u'\\') + 1);
}

// The n-th non-empty piece of a version split at ".".
String VersionPiece(const String& version, int n) {
    int32_t pos = 0, len = version.LengthW();
    while (pos < len) {
        int32_t end = version.FindCharW(u'.', pos);
        if (end < 0) end = len;
        // The order of the tests matters: n counts down only on non-empty pieces. For "1..2" and n
        // = 1, "1" lowers n to 0, the empty piece is passed over and "2" is returned.
        if (end > pos && n-- == 0) return version.SubW(pos, end - pos);
        pos = end + 1;
    }
    // Too few pieces give an empty text, so version "7" has no minor part.
    return String();
}

String StartMenuChosen(VariableSource& source, const VariableState& state) {
    String base = source.Folder(state.allUsersShortcuts ? SpecialFolder::CommonPrograms
                                                        : SpecialFolder::Programs);
    // With no group chosen the value is the Programs folder itself, the common one or the user's.
    if (state.startMenuGroup.IsEmpty()) return base;
    return JoinPathW(base, state.startMenuGroup);
}

// Gives the temporary folder without its closing backslash, so that a text can write "%Temp%\name"
// and get one separator. `ansi` must match the encoding of `temp`, since it selects both the
// length that is cut and the kind of text the fallback is.
String TempValue(String temp, bool ansi) {
    if (temp.IsEmpty()) return ansi ? String("c:\\temp") : String(u"c:\\temp");
    if (ansi && temp.EndsWith("\\")) temp.SetLength(temp.Length() - 1);
    if (!ansi && temp.EndsWithW(u"\\")) temp.SetLengthW(temp.LengthW() - 1);
    return temp;
}

String BitnessFolder(VariableSource& source, bool common, int view) {
    return common ? source.CommonFiles(view) : source.ProgramFiles(view);
}

// Maps the variables that are plain system folders. No SpecialFolder value means "none", hence the
// separate flag: when `found` comes back false, the returned AppData is a filler and must not be
// used.
SpecialFolder FolderOf(Variable v, bool& found) {
    using V = Variable;
    using F = SpecialFolder;
    found = true;
    switch (v) {
    case V::AppDataAllDir:
        return F::CommonAppData;
    case V::AppDataDir:
        return F::AppData;
    case V::DesktopAllDir:
        return F::CommonDesktop;
    case V::DesktopDir:
        return F::Desktop;
    case V::DeviceDir:
        return F::DevicePath;
    case V::DocumentAllDir:
        return F::CommonDocuments;
    case V::DocumentDir:
        return F::Documents;
    case V::FavoritesAllDir:
        return F::CommonFavorites;
    case V::FavoritesDir:
        return F::Favorites;
    case V::FontDir:
        return F::Fonts;
    case V::Inetpub:
        return F::WebRootParent;
    case V::MediaDir:
        return F::Media;
    case V::SMProgramsAllDir:
        return F::CommonPrograms;
    case V::SMProgramsDir:
        return F::Programs;
    case V::StartMenuAllDir:
        return F::CommonStartMenu;
    case V::StartMenuDir:
        return F::StartMenu;
    case V::StartupAllDir:
        return F::CommonStartup;
    case V::StartupDir:
        return F::Startup;
    default:
        found = false;
        return F::AppData;
    }
}

// Last stage of VariableValue, for values that come from the installation state or the installer's
// own path. A variable handled by an earlier stage would end in the default and give an empty
// text.
String InstallationValue(VariableSource& source, Variable v) {
    using V = Variable;
    const VariableState& state = source.Installation();
    switch (v) {
    case V::InstallDir:
        return state.installDir;
    case V::InstallDrive:
        return DriveOf(state.installDir, true);
    case V::InstallerDir:
        return InstallerFolderOf(source.InstallerPath());
    case V::InstallerDrive:
        // Unlike InstallDrive, this value has no colon: "D:\setup.exe" gives "D" here, while an
        // installation folder on D: gives "D:" above.
        return DriveOf(source.InstallerPath(), false);
    case V::InstallerFilename:
        return FileNameOf(source.InstallerPath());
    case V::InstallerFilepath:
        return source.InstallerPath();
    case V::OldVersion:
        return state.oldVersion;
    case V::OldVersionMajor:
        return VersionPiece(state.oldVersion, 0);
    case V::OldVersionMinor:
        return VersionPiece(state.oldVersion, 1);
    case V::ProductName:
        return state.productName;
    case V::SharedDir:
        return state.sharedDir;
    case V::StartMenuChosen:
        return StartMenuChosen(source, state);
    case V::UninstallDir:
        return UninstallFolderOf(state);
    case V::Version:
        return state.version;
    default:
        return String();
    }
}

// Picks the encoding in VariableValueNarrow. StartMenuChosen and UninstallDir also contain state
// text, but they are paths and take the narrow form like other folders.
bool IsNameOrVersion(Variable v) {
    return v == Variable::OldVersion || v == Variable::OldVersionMajor ||
           v == Variable::OldVersionMinor || v == Variable::ProductName || v == Variable::Version;
}

String CodePage1252Copy(const String& utf16) {
    String out;
    // A character the code page lacks becomes "?". ExpandVariablesNarrowWith notices that loss
    // when it compares its result with the UTF-16 expansion.
    CodePageFromUtf16(out, utf16.WStr(), utf16.LengthW(), kCodePage1252, "?");
    return out;
}

} // namespace

// Looks in three places in turn: the system folders of FolderOf, the machine values in the switch,
// then InstallationValue. A new variable needs a case in one of them, or its token is replaced by
// nothing.
String VariableValue(VariableSource& source, Variable v) {
    using V = Variable;
    bool isFolder = false;
    SpecialFolder folder = FolderOf(v, isFolder);
    if (isFolder) return source.Folder(folder);
    // This is the package's bitness, not that of Windows. A 32-bit package on 64-bit Windows gets
    // "64" for %Bits% but the 32-bit view for %ProgramsDir% and %CommonDir%.
    bool is64 = source.Installation().is64BitInstall;
    switch (v) {
    case V::Bits:
        return String(source.Is64BitWindows() ? u"64" : u"32");
    case V::BootDrive: {
        char16_t drive[3] = {char16_t(source.BootDriveLetter()), u':', 0};
        return String(drive);
    }
    case V::CommonDir:
        return BitnessFolder(source, true, is64 ? kViewBits64 : kViewBits32);
    case V::CommonDir32:
        return BitnessFolder(source, true, kViewBits32);
    case V::CommonDir64:
        return BitnessFolder(source, true, kViewBits64);
    case V::ProgramsDir:
        return BitnessFolder(source, false, is64 ? kViewBits64 : kViewBits32);
    case V::ProgramsDir32:
        return BitnessFolder(source, false, kViewBits32);
    case V::ProgramsDir64:
        return BitnessFolder(source, false, kViewBits64);
    case V::SystemDir:
        return source.SystemFolder(false);
    case V::Temp:
        return TempValue(source.TempFolder(false), false);
    case V::WinDir:
        return source.WindowsFolder(false);
    default:
        return InstallationValue(source, v);
    }
}

// The three folders in the switch are asked for as ANSI text directly, so they never pass through
// UTF-16. The rest are taken from VariableValue and converted.
String VariableValueNarrow(VariableSource& source, Variable v) {
    switch (v) {
    case Variable::SystemDir:
        return source.SystemFolder(true);
    case Variable::Temp:
        return TempValue(source.TempFolder(true), true);
    case Variable::WinDir:
        return source.WindowsFolder(true);
    default:
        break;
    }
    String wide = VariableValue(source, v);
    if (IsNameOrVersion(v)) return CodePage1252Copy(wide);
    return NarrowForm(wide.WStr(), wide.LengthW());
}

namespace {

// Narrow and UTF-16 text through one template.
template <class C> struct Units;
// Positions and counts are bytes here and UTF-16 units in the other specialization, so
// ReplaceToken must take both text and value through the same one.
template <> struct Units<char> {
    static const char* Of(const String& s) { return s.CStr(); }
    static int32_t Count(const String& s) { return s.Length(); }
    static void Append(String& s, const char* p, int32_t n) { s.Append(p, n); }
};
template <> struct Units<char16_t> {
    static const char16_t* Of(const String& s) { return s.WStr(); }
    static int32_t Count(const String& s) { return s.LengthW(); }
    static void Append(String& s, const char16_t* p, int32_t n) { s.AppendW(p, n); }
};

template <class C> bool TokenAt(const C* p, int32_t left, const VariableToken& token) {
    for (int32_t k = 0; token.text[k]; k++) {
        // Tested before p[k] is read, so a token cut short by the end of the text is no match.
        if (k >= left) return false;
        // The mask undoes sign extension: where char is signed, byte 0xE9 would otherwise become
        // 0xFFFFFFE9.
        uint32_t c = uint32_t(p[k]) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
        char t = token.text[k];
        // A unit that differs goes on to the case folding. There the test against 128 must come
        // before the cast to char: U+0142 cut to one byte is 0x42 and would pass for "B".
        if (c == uint32_t(uint8_t(t))) continue;
        // Only ASCII letters fold; the tokens are ASCII.
        if (token.exactCase || c >= 128 || ToLowerA(char(c)) != ToLowerA(t)) return false;
    }
    return true;
}

// Lazily computed values of one call: a value is looked up only when its token
// is in the text, and at most once.
class CallValues {
  public:
    CallValues(VariableSource& source, bool narrow) : source_(source), narrow_(narrow) {}
    const String& Get(int i) {
        // A flag of its own is needed because an empty value is a valid result; testing the text
        // instead would repeat the lookup at each occurrence.
        if (!have_[i]) {
            Variable v = Variable(i);
            values_[i] = narrow_ ? VariableValueNarrow(source_, v) : VariableValue(source_, v);
            have_[i] = true;
        }
        return values_[i];
    }

  private:
    VariableSource& source_;
    bool narrow_;
    bool have_[kVariableCount] = {};
    String values_[kVariableCount];
};

// Builds the new text in `out` and leaves `text` alone until the final swap, so p stays valid
// throughout. In "a%Bits%b" the token is 6 long and matches at 1: "a" and "64" are appended,
// copied becomes 7, and the tail "b" completes "a64b".
template <class C> void ReplaceToken(String& text, int i, CallValues& values) {
    using U = Units<C>;
    const VariableToken& token = kVariableTokens[i];
    const C* p = U::Of(text);
    int32_t n = U::Count(text);
    int32_t tokenLen = 0;
    while (token.text[tokenLen])
        tokenLen++;
    String out;
    int32_t copied = 0;
    for (int32_t pos = 0; pos + tokenLen <= n; pos++) {
        if (p[pos] != C('%') || !TokenAt(p + pos, n - pos, token)) continue;
        const String& value = values.Get(i);
        U::Append(out, p + copied, pos - copied);
        U::Append(out, U::Of(value), U::Count(value));
        // One less than the token length, because the loop's own increment adds the last step.
        pos += tokenLen - 1;
        copied = pos + 1;
    }
    // A match sets copied to at least the token length, so 0 means there was none and the text
    // stays as it is.
    if (copied == 0) return;
    U::Append(out, p + copied, n - copied);
    text.Swap(out);
}

// Order decides what nested tokens do. A product name containing "%Version%" has it replaced, as
// Version comes later in the table; "%Bits%" in the same name is not replaced here, as its pass is
// over.
template <class C> void ApplyTable(String& text, CallValues& values) {
    for (int i = 0; i < kVariableCount; i++)
        ReplaceToken<C>(text, i, values);
}

void ExpandEnvironmentStep(VariableSource& source, String& text, bool ansi) {
    String out;
    // The expansion goes to a separate text, so a failed call leaves the token result in place.
    if (source.ExpandEnvironment(text, out, ansi)) text.Swap(out);
}

bool HasPercent(const String& text, bool wide) {
    return wide ? text.FindCharW(u'%') >= 0 : text.FindChar('%') >= 0;
}

} // namespace

void ExpandVariablesWith(VariableSource& source, String& text) {
    // Neither step changes a text without a percent sign.
    if (!HasPercent(text, true)) return;
    CallValues values(source, false);
    ApplyTable<char16_t>(text, values);
    ExpandEnvironmentStep(source, text, false);
}

void ExpandVariablesNarrowWith(VariableSource& source, String& text) {
    if (!HasPercent(text, false)) return;
    // Must be taken before the table changes `text`, since both expansions have to start from the
    // same input.
    String wide = Utf16FromNarrowForm(text.CStr(), text.Length());
    ExpandVariablesWith(source, wide);

    // The values cached by the UTF-16 run are in the wrong encoding for this pass, so a second
    // cache is filled and a token may be looked up twice in one call.
    CallValues values(source, true);
    ApplyTable<char>(text, values);
    ExpandEnvironmentStep(source, text, true);
    // Reads the narrow result back and keeps its bytes if it says the same as `wide`. A product
    // name "Ω" was inserted as "?", so the two differ and the converted UTF-16 text is stored
    // instead.
    if (Utf16FromNarrowForm(text.CStr(), text.Length()) != wide)
        text = NarrowForm(wide.WStr(), wide.LengthW());
}

} // namespace vd
