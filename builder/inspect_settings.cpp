/*
 * Turns decoded settings, message texts and file records into named report values. The settings
 * are not listed by hand: field-list macros expand into one call per field, where the field's
 * `show` word is pasted onto "Show" to pick the function that formats it. The project keys are
 * handed over with NextKeys just before that call, because the next name written consumes them.
 * File records take a separate path, first flattened by Summarize and later printed by
 * ReportRecords.
 */
#include "inspect_settings.h"

#include <cstdio>

#include "inspect_text.h"
#include "package/password.h"
#include "project_keys.h"

namespace vd::builder {
namespace {

// Lists the set bits from the lowest up, by table name or, where the table has none, by number.
// With a table that names only bit 0, the value 5 gives that name and "bit 2". `bits` must not
// exceed the width of Word, since shifting further is undefined.
template <class Word>
std::vector<std::string> NamesOf(Word value, const FlagBitName* table, int count, int bits) {
    std::vector<std::string> names;
    for (int bit = 0; bit < bits; ++bit) {
        if (!((value >> bit) & 1)) continue;
        const char* name = nullptr;
        for (int i = 0; i < count; ++i)
            if (table[i].bit == bit) name = table[i].name;
        names.push_back(name ? name : "bit " + std::to_string(bit));
    }
    return names;
}

std::vector<std::string> RecordFlagNames(std::uint32_t flags) {
    std::vector<std::string> names;
    if (flags & kRecordDesktopShortcut) names.push_back("desktop_shortcut");
    if (flags & kRecordStartMenuShortcut) names.push_back("start_menu_shortcut");
    // The overwrite mode is one number spread over several bits, so it is compared as a whole. 12
    // means never_overwrite, not the modes 4 and 8 together. Mode 0 adds no name, and a value
    // outside the list, such as 20, appears as "overwrite_20".
    switch (flags & kRecordOverwriteMask) {
    case 0:
        break;
    case 4:
        names.push_back("skip_always");
        break;
    case 8:
        names.push_back("only_if_exists");
        break;
    case 12:
        names.push_back("never_overwrite");
        break;
    case 16:
        names.push_back("unless_existing_newer");
        break;
    default:
        names.push_back("overwrite_" + std::to_string(flags & kRecordOverwriteMask));
        break;
    }
    if (flags & kRecordNeverRemove) names.push_back("never_remove");
    if (flags & kRecordInUninstallDir) names.push_back("in_uninstall_dir");
    if (flags & kRecordRemoveMsiPackage) names.push_back("remove_msi_package");
    // Set bits from 8 up are listed by number, so 0x100 adds "bit 8".
    for (int bit = 8; bit < 32; ++bit)
        if ((flags >> bit) & 1) names.push_back("bit " + std::to_string(bit));
    return names;
}

std::vector<std::string> Documents(const Vector<String>& texts) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < texts.Count(); ++i)
        out.push_back(DocumentText(texts[i]));
    return out;
}

// Every named bit of a flag word with the project's boolean behind it.
template <class Word>
std::vector<Report::FlagBit> KeyedBits(Word value, const FlagBitName* table, int count) {
    // Walks the table, not the word, so a set bit without a table entry is missing here and shows
    // only among the names from NamesOf.
    std::vector<Report::FlagBit> bits;
    for (int i = 0; i < count; ++i) {
        Report::FlagBit bit;
        bit.name = table[i].name;
        bit.set = (value >> table[i].bit) & 1;
        // Stays this way when the bit has no key. With one, ProjectValue works out the project's
        // side from the bit and the key's sense, so `value` may differ from `set`.
        bit.value = bit.set;
        if (const FlagKey* key = KeyOfFlag(bit.name)) {
            bit.key = key->key;
            bit.value = ProjectValue(*key, bit.set);
            bit.boolean = key->sense != FlagSense::Given;
            bit.choice = key->choice;
        }
        bits.push_back(bit);
    }
    return bits;
}

// One function per show of settings_fields.h.
void ShowFlags(Report& r, const char* name, std::uint64_t v) {
    // 16 digits cover the 64-bit word and also make the JSON form write it as a decimal string.
    r.KeyedFlags(name, v, 16, FlagNames(v), FlagBits(v));
}
// Chosen by the size of the field's type at compile time: 8-byte fields go to Int64, which JSON
// writes as a string, and smaller ones to Int.
template <class T> void ShowInt(Report& r, const char* name, T v) {
    if constexpr (sizeof(T) == 8)
        r.Int64(name, static_cast<std::int64_t>(v));
    else
        r.Int(name, v);
}
// Pads to two digits in the text form, so 5 shows as 0x05; JSON gets the plain number.
void ShowHex2(Report& r, const char* name, std::uint64_t v) {
    r.Hex(name, v, 2);
}
void ShowHex8(Report& r, const char* name, std::uint64_t v) {
    r.Hex(name, v, 8);
}
void ShowReal(Report& r, const char* name, double v) {
    r.Double(name, v);
}
void ShowStamp(Report& r, const char* name, const DateTime& v) {
    r.Text(name, StampText(v));
}
void ShowHexBytes(Report& r, const char* name, const HeaderCheckBlock& v) {
    r.Text(name, HexBytes(v, sizeof v));
}
// This and the next functions take the same String type but decode its bytes differently. The type
// cannot tell which decoder fits, so the field list has to name the right one.
void ShowCp1252(Report& r, const char* name, const String& v) {
    r.Text(name, Narrow(v));
}
void ShowPath(Report& r, const char* name, const String& v) {
    r.Text(name, NarrowPath(v));
}
void ShowWide(Report& r, const char* name, const String& v) {
    r.Text(name, Wide(v));
}
void ShowUtf8(Report& r, const char* name, const String& v) {
    r.Text(name, Utf8(v));
}
void ShowFirewallRules(Report& r, const char* name, const String& v) {
    r.Text(name, FirewallRulesText(v));
}
// Icons and pictures: their size and hash, so diff tells two of one size apart.
void ShowSize(Report& r, const char* name, const String& v) {
    Sha256 sha;
    sha.Update(v.Bytes(), static_cast<std::size_t>(v.Length()));
    std::uint8_t digest[Sha256::kDigestSize];
    sha.Final(digest);
    r.Blob(name, static_cast<std::size_t>(v.Length()), HexBytes(digest, sizeof digest));
}
void ShowDocuments(Report& r, const char* name, const Vector<String>& v) {
    r.TextList(name, Documents(v));
}
// VD_SHOW_LIST has already set keys when this runs. As no value follows to consume them, they are
// taken back, or they would attach to whatever is written next.
void ShowHidden(Report& r, const char*, const MessageTable&) {
    r.NextKeys(std::nullopt); // the languages show on their own (ReportLanguages)
}

// The keys of a field of a record: "Shortcuts.target".
std::vector<std::string> EntryKeys(const char* list, const char* field) {
    return KeysOfSetting(std::string(list) + "." + field);
}

// Expands inside a ShowEntry function and uses its `list`, `r` and `e`. For the field `target` of
// a shortcut it looks up the keys of "Shortcuts.target" and then shows e.target under the name
// "target". The `when` argument is not used, so record fields are shown without a presence check.
#define VD_SHOW_ENTRY_FIELD(name, type, init, encoding, when, show)                                \
    r.NextKeys(EntryKeys(list, #name));                                                            \
    Show##show(r, #name, e.name);
#define VD_SHOW_ENTRY_TEXT(name, form, encoding, when, show)                                       \
    r.NextKeys(EntryKeys(list, #name));                                                            \
    Show##show(r, #name, e.name);
// Creates one ShowEntry overload per record type, with a statement for each field in FIELDS.
#define VD_SHOW_RECORD(Type, List, FIELDS)                                                         \
    void ShowEntry(Report& r, const Type& e) {                                                     \
        const char* list = List;                                                                   \
        FIELDS(VD_SHOW_ENTRY_FIELD, VD_SHOW_ENTRY_TEXT)                                            \
    }
// These overloads must stand before ShowItems: its call to ShowEntry sees only those declared
// above the template. A new record type in a list needs its line here.
VD_SHOW_RECORD(DialogStyles, "DialogStyles", VD_DIALOG_STYLES_FIELDS)
VD_SHOW_RECORD(FileDeletion, "DeletionList", VD_FILE_DELETION_FIELDS)
VD_SHOW_RECORD(FileAssociation, "FileAssociations", VD_FILE_ASSOCIATION_FIELDS)
VD_SHOW_RECORD(ShortcutEntry, "Shortcuts", VD_SHORTCUT_ENTRY_FIELDS)
VD_SHOW_RECORD(UninstallValue, "UninstallValues", VD_UNINSTALL_VALUE_FIELDS)
VD_SHOW_RECORD(AutoCloseEntry, "AutoCloseList", VD_AUTO_CLOSE_ENTRY_FIELDS)

// The one record outside a list shows under its type's name.
void ShowGroup(Report& r, const char*, const DialogStyles& e) {
    r.BeginGroup("DialogStyles");
    ShowEntry(r, e);
    r.EndGroup();
}

// BeginList consumes the keys of the list itself before the first entry sets keys for its own
// fields, so the two do not mix.
template <class T> void ShowItems(Report& r, const char* name, const Vector<T>& list) {
    r.BeginList(name, static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        r.BeginItem();
        ShowEntry(r, list[i]);
        r.EndItem();
    }
    r.EndList();
}

// Each field with the keys behind it (project_keys.h).
void ReportFields(Report& r, const InstallSettings& s) {
// The keys are set inside the presence check, so a skipped field leaves none pending for the next
// one.
#define VD_SHOW_FIELD(name, type, init, encoding, when, show)                                      \
    if (FieldPresent(FieldWhen::when, s)) {                                                        \
        r.NextKeys(KeysOfSetting(#name));                                                          \
        Show##show(r, #name, s.name);                                                              \
    }
// Text fields share the expansion above; the arguments it does not use are passed empty.
#define VD_SHOW_TEXT(name, form, encoding, when, show) VD_SHOW_FIELD(name, , , , when, show)
// Lists have no presence check, so an empty one is still reported, in text as "(0)".
#define VD_SHOW_LIST(name, entry, max, error, end, show)                                           \
    r.NextKeys(KeysOfSetting(#name));                                                              \
    Show##show(r, #name, s.name);
    // Output follows the order of VD_SETTINGS_FIELDS. A field added there appears here without
    // further work, provided its `show` word names an existing Show function that accepts its
    // type.
    VD_SETTINGS_FIELDS(VD_SHOW_FIELD, VD_SHOW_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_IGNORE_LIMIT, VD_SHOW_LIST)
}

void ReportLanguages(Report& r, const MessageTable& m) {
    const std::int32_t languages = m.LanguageCount();
    r.NextKeys(KeysOfSetting("Messages"));
    r.BeginList("languages", static_cast<std::size_t>(languages));
    for (std::int32_t lang = 0; lang < languages; ++lang) {
        r.BeginItem();
        r.Text("name", Wide(m.languages[lang]));
        // One count serves the whole table, so every language shows the same number.
        r.Int("messageCount", m.messageCount);
        // The text form stops at the count; only JSON carries the messages themselves.
        if (r.WantsAllTexts()) {
            std::vector<std::string> texts;
            for (std::int32_t n = 0; n < m.messageCount; ++n) {
                const String* t = m.Text(n, lang);
                // A missing text becomes an empty string instead of being dropped, so the position
                // in the list remains the message number. If message 2 is missing, message 3 is
                // still at index 3.
                texts.push_back(t ? Wide(*t) : std::string());
            }
            r.TextList("messages", texts);
        }
        r.EndItem();
    }
    r.EndList();
}

} // namespace

std::vector<std::string> FlagNames(std::uint64_t v) {
    return NamesOf(v, kProductFlagNames, kProductFlagNameCount, 64);
}

std::vector<std::string> FlagNames2(std::uint32_t v) {
    return NamesOf(v, kProductFlags2Names, kProductFlags2NameCount, 32);
}

std::vector<Report::FlagBit> FlagBits(std::uint64_t v) {
    return KeyedBits(v, kProductFlagNames, kProductFlagNameCount);
}

std::vector<Report::FlagBit> FlagBits2(std::uint32_t v) {
    return KeyedBits(v, kProductFlags2Names, kProductFlags2NameCount);
}

// Two lower-case digits per byte, high half first: the byte 0x4f becomes "4f". No bytes give an
// empty string.
std::string HexBytes(const std::uint8_t* p, std::size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// Date and time are judged separately, so either may be absent: 7 March 2021 without a time gives
// "2021/03/07 no time".
std::string StampText(const DateTime& t) {
    char date[48] = "no date", time[48] = "no time";
    if (t.HasDate()) std::snprintf(date, sizeof date, "%d/%02d/%02d", t.year, t.month, t.day);
    if (t.HasTime()) std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return std::string(date) + " " + time;
}

// Decodes the record's texts once, so that printing needs no knowledge of their encodings. `info`
// goes through Utf8, the other five texts through NarrowPath.
RecordSummary Summarize(const FileRecord& f) {
    RecordSummary s;
    s.name = NarrowPath(f.name);
    s.info = Utf8(f.info);
    s.iconPath = NarrowPath(f.iconPath);
    s.arguments = NarrowPath(f.arguments);
    s.destination = NarrowPath(f.destination);
    s.workingFolder = NarrowPath(f.workingFolder);
    s.kind = f.kind;
    s.flags = f.flags;
    s.attributes = f.attributes;
    s.msiLevel = f.msiLevel;
    s.dataChecksum = f.dataChecksum;
    s.stamp = f.stamp;
    s.size = f.dataSize;
    return s;
}

void ReportSettings(Report& r, const InstallSettings& s) {
    r.BeginGroup("settings");
    ReportFields(r, s);
    r.EndGroup();
    // Written after the settings group is closed, so "languages" stands beside "settings" and not
    // inside it.
    ReportLanguages(r, s.Messages);
}

// No keys are set for these values, so JSON writes them without wrappers.
void ReportRecords(Report& r, const std::vector<RecordSummary>& records) {
    r.BeginList("files", records.size());
    for (const RecordSummary& f : records) {
        r.BeginItem();
        r.Text("name", f.name);
        r.Text("kind", FileKindName(f.kind));
        r.Flags("flags", f.flags, 8, RecordFlagNames(f.flags));
        r.Hex("attributes", f.attributes, 8); // 0xffffffff: as the system makes them
        r.Text("stamp", StampText(f.stamp));
        r.Text("info", f.info);
        // iconPath appears only for records with a shortcut flag and msiLevel only for MSI
        // packages, so a reader of the output must expect either member to be absent.
        if (f.flags & kRecordShortcutMask) r.Text("iconPath", f.iconPath);
        r.Text("arguments", f.arguments);
        r.Text("destination", f.destination);
        r.Text("workingFolder", f.workingFolder);
        if (f.kind == static_cast<std::uint32_t>(FileKind::MsiPackage))
            r.Int("msiLevel", f.msiLevel);
        // Goes through Int64, so in JSON the size is a string while the checksum after it is a
        // number.
        r.Int64("size", f.size);
        r.Hex("dataChecksum", f.dataChecksum, 8);
        r.EndItem();
    }
    r.EndList();
}

} // namespace vd::builder
