#include "package/settings_decoder.h"

#include <stddef.h>
#include <string.h>

#include "core/paths.h"
#include "package/checksum.h"
#include "package/firewall_rules.h"
#include "package/package_errors.h"

namespace vd {
namespace {

// UTF-16 fields read with a byte count could end in half a unit, which no
// UTF-16 operation may see.
void EvenW(String& text) {
    // An odd byte at the end is dropped: 7 bytes become 6, which is three whole units.
    if (text.Length() % 2) text.SetLength(text.Length() - 1);
}

// Empty text counts as blank. This is for narrow texts only: a UTF-16 space has a zero second
// byte, which would count as content here.
bool IsBlank(const String& text) {
    for (int32_t i = 0; i < text.Length(); ++i) {
        const char c = text.Get(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// Code page 1252 both ways; characters it lacks become "?".
String NarrowCopy(const String& utf16) {
    String out;
    CodePageFromUtf16(out, utf16.WStr(), utf16.LengthW(), kCodePage1252, "?");
    return out;
}

String WideCopy(const String& narrow) {
    String out;
    Utf16FromCodePage(out, narrow.CStr(), narrow.Length(), kCodePage1252);
    return out;
}

// The tables of settings_fields.h as compact codes the decoder walks: the
// member's offset, its encoding, and a byte that is the field's presence
// (with kUtf16 for UTF-16 texts), a step, a limit or a list.
// clang-format off
enum class Enc : uint8_t {
    // The row macros paste a row's encoding column after Enc::, so these names must match the ones
    // used in the tables.
    U8, U16, U32, I32, U64, I64, F64, Stamp, Raw20,                  // numbers and blocks
    VarString, String8, String16, String32, CString, WString,        // texts
    Styles, Messages, List,                                          // records and lists
    Limit, Step                                                      // checks and rules
};

// The rules between fields, in stream order; the last three fill derived fields.
enum class Step : uint8_t {
    ButtonIcons, ModeByte, BackgroundWindow, Checksum, ProductNameOverride, DescriptionDefault,
    Redirection, SharedPathDefault, StartMenuDefault, InstallDir, UninstallKeyDefault,
    MasterDefaults, Placeholders,
    NarrowCopy, WideCopy, SameColors
};
// clang-format on

struct FieldCode {
    // Relative to the record its table describes, which is InstallSettings only for the main
    // table; Fields adds it to whatever object it is given.
    uint16_t offset;
    Enc encoding;
    uint8_t arg;
};

// Members are found by offset, which standard-layout types make well defined.
static_assert(__is_standard_layout(InstallSettings) && sizeof(InstallSettings) <= 0xFFFF);

// Presence and form share one byte. The five FieldWhen values fit in the low three bits: a UTF-16
// text with WithCopyright is 0x80 | 2 = 0x82, and the mask gives back 2.
constexpr uint8_t kUtf16 = 0x80;
constexpr uint8_t kWhenMask = 0x07;
#define VD_UTF16_Cp1252 0
#define VD_UTF16_Utf16 kUtf16
#define VD_UTF16_Utf8 0
#define VD_UTF16_Raw 0

#define VD_CODE_FIELD(name, type, init, encoding, when, show)                                      \
    {uint16_t(offsetof(VD_OWNER, name)), Enc::encoding, uint8_t(FieldWhen::when)},
#define VD_CODE_TEXT(name, form, encoding, when, show)                                             \
    {uint16_t(offsetof(VD_OWNER, name)), Enc::encoding,                                            \
     uint8_t(uint8_t(FieldWhen::when) | VD_UTF16_##form)},
// A derived field becomes a Step row that also carries its member's offset, so RunStep receives
// the address to fill. Plain steps carry offset 0 and do not use the address.
#define VD_CODE_DERIVED(name, type, fill)                                                          \
    {uint16_t(offsetof(VD_OWNER, name)), Enc::Step, uint8_t(Step::fill)},
#define VD_CODE_STEP(step) {0, Enc::Step, uint8_t(Step::step)},
#define VD_CODE_LIMIT(name, max, error) {0, Enc::Limit, uint8_t(kLimit##name)},
#define VD_CODE_LIST(name, entry, max, error, end, show)                                           \
    {uint16_t(offsetof(VD_OWNER, name)), Enc::List, uint8_t(kList##name)},

// Scalar limits and lists, numbered in table order.
#define VD_LIMIT_ID(name, max, error) kLimit##name,
// The ids and kLimits are expanded from the same rows in the same order, so an id is a direct
// index: PauseCount is 0 and BitmapSize is 1.
enum LimitId : uint8_t {
    VD_SETTINGS_FIELDS(VD_IGNORE_FIELD, VD_IGNORE_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_LIMIT_ID, VD_IGNORE_LIST)
};
#define VD_LIST_ID(name, entry, max, error, end, show) kList##name,
// Numbered like the limits, as indexes into kLists: LicenseTexts is 0 and AutoCloseList, the last
// list row, is 6.
enum ListId : uint8_t {
    VD_SETTINGS_FIELDS(VD_IGNORE_FIELD, VD_IGNORE_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_IGNORE_LIMIT, VD_LIST_ID)
};

struct Limit {
    // Braced initialization refuses a constant that does not fit, so a limit above 65535 fails to
    // compile instead of being cut.
    uint16_t max;
    uint8_t error;
};
#define VD_LIMIT(name, max, error) {max, error},
constexpr Limit kLimits[] = {VD_SETTINGS_FIELDS(VD_IGNORE_FIELD, VD_IGNORE_TEXT, VD_IGNORE_DERIVED,
                                                VD_IGNORE_STEP, VD_LIMIT, VD_IGNORE_LIST)};

// The row macros name VD_OWNER inside offsetof, and it is looked up only when a table is expanded.
// Each table therefore needs its own record type defined just before it.
#define VD_OWNER InstallSettings
constexpr FieldCode kSettingsCodes[] = {VD_SETTINGS_FIELDS(
    VD_CODE_FIELD, VD_CODE_TEXT, VD_CODE_DERIVED, VD_CODE_STEP, VD_CODE_LIMIT, VD_CODE_LIST)};
#undef VD_OWNER
#define VD_OWNER DialogStyles
constexpr FieldCode kStylesCodes[] = {VD_DIALOG_STYLES_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
#define VD_OWNER FileDeletion
constexpr FieldCode kDeletionCodes[] = {VD_FILE_DELETION_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
#define VD_OWNER FileAssociation
constexpr FieldCode kAssociationCodes[] = {VD_FILE_ASSOCIATION_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
#define VD_OWNER ShortcutEntry
constexpr FieldCode kShortcutCodes[] = {VD_SHORTCUT_ENTRY_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
#define VD_OWNER UninstallValue
constexpr FieldCode kUninstallValueCodes[] = {
    VD_UNINSTALL_VALUE_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
#define VD_OWNER AutoCloseEntry
constexpr FieldCode kAutoCloseCodes[] = {VD_AUTO_CLOSE_ENTRY_FIELDS(VD_CODE_FIELD, VD_CODE_TEXT)};
#undef VD_OWNER
// A licence or read-me text is an entry of its own.
constexpr FieldCode kDocumentCodes[] = {{0, Enc::String32, 0}};

// Hides the element type, so that List can grow a vector it knows only as void*. The instantiation
// must match the vector's real element type, which VD_LIST ensures by taking both from the row's
// entry column.
template <class T> void* AppendTo(void* list) {
    return &static_cast<Vector<T>*>(list)->Append();
}

struct ListCode {
    const FieldCode* fields;
    uint8_t fieldCount;
    uint8_t error;
    uint16_t max;
    const char* end; // null: counted
    void* (*append)(void* list);
};
// VD_LIST finds the field table by pasting the entry type's name, so a new kind of list entry
// needs a line here as well as its table.
#define VD_CODES_FileDeletion kDeletionCodes
#define VD_CODES_FileAssociation kAssociationCodes
#define VD_CODES_ShortcutEntry kShortcutCodes
#define VD_CODES_UninstallValue kUninstallValueCodes
#define VD_CODES_AutoCloseEntry kAutoCloseCodes
#define VD_CODES_RawBytes kDocumentCodes
#define VD_LIST(name, entry, max, error, end, show)                                                \
    {VD_CODES_##entry, uint8_t(sizeof VD_CODES_##entry / sizeof(FieldCode)), error, max, end,      \
     AppendTo<entry>},
const ListCode kLists[] = {VD_SETTINGS_FIELDS(VD_IGNORE_FIELD, VD_IGNORE_TEXT, VD_IGNORE_DERIVED,
                                              VD_IGNORE_STEP, VD_IGNORE_LIMIT, VD_LIST)};

template <class T> T& At(uint8_t* p) {
    return *reinterpret_cast<T*>(p);
}

class Decoder {
  public:
    Decoder(PackageStream& in, InstallSettings& s, SettingsEnvironment* env, uint32_t key)
        : in_(in), s_(s), env_(env), key_(key) {}

    int Run() {
        return Fields(&s_, kSettingsCodes, int(sizeof kSettingsCodes / sizeof(FieldCode)));
    }

  private:
    int Fields(void* object, const FieldCode* codes, int count);
    void Value(uint8_t* p, const FieldCode& c);
    int RunStep(Step step, uint8_t* p);
    int List(const ListCode& list, void* vector);
    int Messages();
    void ResolveInstallDir();

    PackageStream& in_;
    InstallSettings& s_;
    SettingsEnvironment* env_;
    uint32_t key_;
    uint8_t* last_ = nullptr; // the field read last (derived copies take it)
    // Only the integer encodings of up to 32 bits set it; 64-bit numbers, doubles and texts leave
    // the earlier value. A LIMIT row must therefore directly follow such a field, and one that is
    // always present.
    uint64_t value_ = 0;      // the number read last (limits check it)
};

int Decoder::Fields(void* object, const FieldCode* codes, int count) {
    uint8_t* const base = static_cast<uint8_t*>(object);
    for (int i = 0; i < count; ++i) {
        const FieldCode& c = codes[i];
        uint8_t* const p = base + c.offset;
        int error = 0;
        switch (c.encoding) {
        case Enc::Step:
            error = RunStep(Step(c.arg), p);
            break;
        case Enc::Limit:
            // The maximum itself is accepted; only a larger number is an error.
            if (value_ > kLimits[c.arg].max) error = kLimits[c.arg].error;
            break;
        case Enc::List:
            error = List(kLists[c.arg], p);
            break;
        case Enc::Messages:
            error = Messages();
            break;
        case Enc::Styles:
            // The result can be ignored, because the styles table has only number fields and no
            // row that can fail.
            Fields(p, kStylesCodes, int(sizeof kStylesCodes / sizeof(FieldCode)));
            break;
        default:
            // Set even when the field is absent, so a derived copy then converts that field's
            // default and not some earlier text. Without the master flag, MasterNameW is made from
            // the empty MasterName.
            last_ = p;
            if (FieldPresent(FieldWhen(c.arg & kWhenMask), s_)) Value(p, c);
            break;
        }
        if (error) return error;
    }
    return 0;
}

void Decoder::Value(uint8_t* p, const FieldCode& c) {
    switch (c.encoding) {
    case Enc::U8:
        At<uint8_t>(p) = uint8_t(value_ = in_.ReadU8());
        return;
    case Enc::U16:
        At<uint16_t>(p) = uint16_t(value_ = in_.ReadU16());
        return;
    case Enc::U32:
    case Enc::I32:
        // Signed fields are written through the unsigned type of the same size, which C++ allows,
        // and the bits are kept. A limit would see -1 as 4294967295.
        At<uint32_t>(p) = uint32_t(value_ = in_.ReadU32());
        return;
    case Enc::U64:
    case Enc::I64:
        At<uint64_t>(p) = in_.ReadU64();
        return;
    case Enc::F64:
        At<double>(p) = in_.ReadDouble();
        return;
    case Enc::Stamp: {
        uint8_t stamp[24] = {};
        in_.Read(stamp, 24);
        At<DateTime>(p) = DateTimeFromBytes(stamp);
        return;
    }
    case Enc::Raw20:
        in_.Read(p, sizeof(HeaderCheckBlock));
        return;
    default:
        break;
    }
    // Only text encodings get here: the numbers have returned above, and Fields handles records,
    // lists, limits and steps itself. All text forms are String, so one cast serves them.
    String& text = At<String>(p);
    switch (c.encoding) {
    case Enc::VarString:
        in_.ReadVarString(text);
        break;
    case Enc::String8:
        in_.ReadString8(text);
        break;
    case Enc::String16:
        in_.ReadString16(text);
        break;
    case Enc::String32:
        in_.ReadString32(text);
        break;
    case Enc::CString:
        in_.ReadCString(text);
        break;
    default:
        in_.ReadWString(text);
        break;
    }
    if (c.arg & kUtf16) EvenW(text);
}

// The rules and hooks between fields. Most apply only with an environment.
int Decoder::RunStep(Step step, uint8_t* p) {
    switch (step) {
    case Step::ButtonIcons:
        if (env_ && !env_->buttonIconsSupported) s_.Set(pf2::kButtonIcons, false);
        break;
    case Step::ModeByte:
        if (env_ && s_.InstallMode == 1) env_->automatic = true;
        if (env_ && s_.InstallMode == 2) env_->automatic = false;
        break;
    case Step::BackgroundWindow:
        if (env_ && env_->createBackground && !s_.Has(pf::kNoBackgroundWindow))
            env_->createBackground(s_, env_->automatic, env_->context);
        break;
    case Step::Checksum:
        return VerifySettingsChecksum(in_, key_);
    case Step::ProductNameOverride:
        if (env_ && !env_->productNameOverride.IsEmpty())
            s_.ProductName = env_->productNameOverride;
        break;
    case Step::DescriptionDefault:
        if (env_ && s_.ProductDescription.IsEmpty()) s_.ProductDescription = s_.ProductName;
        break;
    case Step::Redirection:
        if (env_ && s_.Bitness == 1 && env_->disableRedirection)
            env_->disableRedirection(env_->context);
        break;
    case Step::SharedPathDefault:
        if (env_ && s_.SharedPath.IsEmpty())
            s_.SharedPath = IsBlank(s_.PublisherNarrow) ? s_.ProductNameNarrow : s_.PublisherNarrow;
        break;
    case Step::StartMenuDefault:
        if (env_ && s_.ProductStartMenu.IsEmpty()) s_.ProductStartMenu = s_.ProductName;
        break;
    case Step::InstallDir:
        if (env_) ResolveInstallDir();
        break;
    case Step::UninstallKeyDefault:
        if (env_ && IsBlank(s_.UninstallKey)) s_.UninstallKey = s_.ProductNameNarrow;
        break;
    case Step::MasterDefaults:
        // A blank master name stands for the product.
        if (!env_ || !s_.Has(pf::kMasterRequired)) break;
        if (IsBlank(s_.MasterName)) {
            s_.MasterName = s_.ProductNameNarrow;
            s_.MasterNameW = s_.ProductName;
        }
        if (IsBlank(s_.MasterTitle)) s_.MasterTitle = s_.ProductNameNarrow;
        break;
    case Step::Placeholders:
        if (env_)
            ReplacePlaceholdersW(s_.WindowTitle, s_.ProductName, s_.ProductDescription,
                                 env_->windowsFolder);
        break;
    case Step::NarrowCopy:
        At<String>(p) = NarrowCopy(At<String>(last_));
        break;
    case Step::WideCopy:
        At<String>(p) = WideCopy(At<String>(last_));
        break;
    case Step::SameColors:
        s_.MonoColor = s_.BottomColor == s_.TopColor;
        break;
    }
    return 0;
}

// Requires an environment, which the caller checks. It also relies on ProductName and Bitness
// being final, as their rows come earlier.
void Decoder::ResolveInstallDir() {
    String& dir = s_.DefaultInstallDir;
    if (dir.IsEmpty()) {
        // The product name skips the replacements of the other branch, so a percent sign in it
        // stays literal, but it still goes through the path conversion below.
        dir = s_.ProductName;
    } else {
        dir.ReplaceAllW(u"<os>", env_->windowsFolder.WStr());
        if (env_->expandVariables) env_->expandVariables(dir, env_->context);
    }
    // These forms are not folder paths, so they are left as they are instead of being joined to a
    // base. The test follows the expansion, so a variable that yields such a form is recognized
    // too.
    if (dir.EqualsNoCaseW(u"<master>") || dir.StartsWithW(u"HKLM\\", true) ||
        dir.StartsWithW(u"HKCU\\", true))
        return;
    String absolute;
    MakeAbsolutePathW(absolute, dir, s_.Bitness == 1 ? env_->programFiles64 : env_->programFiles32,
                      kAnyBase);
    dir = static_cast<String&&>(absolute);
}

// A counted list, or one that ends with an entry whose first text is the end.
int Decoder::List(const ListCode& list, void* vector) {
    if (!list.end) {
        const int32_t n = in_.ReadI32();
        // Checked before anything is appended, so a bad count adds no entries. A count equal to
        // the maximum is allowed, and zero leaves the list empty.
        if (n < 0 || n > list.max) return list.error;
        for (int32_t i = 0; i < n; ++i)
            Fields(list.append(vector), list.fields, list.fieldCount);
        return 0;
    }
    // The entry's first text must be read before it is known whether there is an entry at all, so
    // nothing is appended until the end has been ruled out.
    for (int32_t count = 0;; ++count) {
        String first;
        in_.ReadCString(first);
        if (first.Equals(list.end)) return 0;
        // Tested after the end text, so a full list is still valid: with a maximum of 3, a fourth
        // text must be the end or it is an error. This also bounds the loop when no end ever
        // comes.
        if (count == list.max) return list.error;
        uint8_t* entry = static_cast<uint8_t*>(list.append(vector));
        // The first text is already consumed, so it is moved in by hand and Fields continues with
        // the second row. A record used in such a list must therefore begin with an always present
        // CString.
        At<String>(entry + list.fields[0].offset) = static_cast<String&&>(first);
        Fields(entry, list.fields + 1, list.fieldCount - 1);
    }
}

int Decoder::Messages() {
    MessageTable& t = s_.Messages;
    const int32_t languages = in_.ReadU8();
    if (languages < 1 || languages > kMaxLanguages) return kErrorLanguageCount;
    t.messageCount = in_.ReadI32();
    if (t.messageCount < 1 || t.messageCount > kMaxMessages) return kErrorMessageCount;
    for (int32_t i = 0; i < languages; ++i)
        in_.ReadWString(t.languages.Append());
    // All languages share one array: 3 languages of 200 messages make 600 texts. The product is
    // formed only after both counts have passed their range checks.
    const int32_t total = t.messageCount * languages;
    for (int32_t i = 0; i < total; ++i) {
        // A stream that ran out cannot reach its end marker: stop before
        // building thousands of empty texts.
        if (in_.Remaining() <= 0) return kErrorEndMarker;
        String& text = t.texts.Append();
        in_.ReadWString(text);
        // Without an environment the texts keep the line breaks of the package.
        if (env_) NormalizeLineBreaksW(text);
    }
    // The marker has to follow the last text directly, so a reader that has lost step with the
    // stream is normally caught here.
    return in_.ReadU32() == kSettingsEndMarker ? 0 : kErrorEndMarker;
}

} // namespace

int VerifySettingsChecksum(const PackageStream& stream, uint32_t settingsKey) {
    // Takes the whole buffer and not just the part still unread, so the result does not depend on
    // how far decoding has come.
    const String& buffer = stream.Buffer();
    return PackageChecksum(buffer.Bytes(), size_t(buffer.Length())) == settingsKey
               ? 0
               : kErrorSettingsChecksum;
}

int DecodeSettings(PackageStream& stream, uint32_t productFlags2, uint32_t settingsKey,
                   InstallSettings* out, SettingsEnvironment* env) {
    *out = InstallSettings();
    out->ProductFlags2 = productFlags2;
    const int error = Decoder(stream, *out, env, settingsKey).Run();
    // A broken rule is found here, before the installation has changed anything.
    return error != 0 ? error : CheckFirewallRules(out->FirewallRules);
}

void ReplacePlaceholdersW(String& text, const String& productName, const String& description,
                          const String& windowsFolder) {
    // Each pass also scans what the earlier ones inserted. A product name containing "<os>" gets
    // the folder in the third pass, while "<product>" inside a description stays as it is.
    text.ReplaceAllW(u"<product>", productName.WStr());
    text.ReplaceAllW(u"<description>", description.WStr());
    text.ReplaceAllW(u"<os>", windowsFolder.WStr());
}

void ReplacePlaceholders(String& text, const String& productName, const String& description,
                         const String& windowsFolder) {
    // The same passes in the same order for narrow text; all the arguments must be narrow as well.
    text.ReplaceAll("<product>", productName.CStr());
    text.ReplaceAll("<description>", description.CStr());
    text.ReplaceAll("<os>", windowsFolder.CStr());
}

void NormalizeLineBreaksW(String& text) {
    const int32_t n = text.LengthW();
    int32_t i = 0;
    // Finds the first break, so that text without one returns unchanged and no copy is built.
    while (i < n && text.GetW(i) != u'\r' && text.GetW(i) != u'\n')
        ++i;
    if (i == n) return;
    String out = text.SubW(0, i);
    // Points into text itself, so text must stay untouched until the finished copy is moved in at
    // the end.
    const char16_t* p = text.WStr();
    while (i < n) {
        const char16_t c = p[i];
        if (c == u'\r' || c == u'\n') {
            // Two different break characters in a row are one break, two equal ones are two. LF CR
            // LF is thus the pair LF CR and a single LF, giving two CR LF. The length test keeps
            // the look-ahead inside the text.
            const char16_t pair = c == u'\r' ? u'\n' : u'\r';
            i += (i + 1 < n && p[i + 1] == pair) ? 2 : 1;
            out.AppendW(u"\r\n", 2);
        } else {
            out.AppendCharW(c);
            ++i;
        }
    }
    text = static_cast<String&&>(out);
}

} // namespace vd
