/*
 * Turns an InstallSettings into a flat byte stream, and that stream into the block stored in a
 * package. EncodeSettings expands the table VD_SETTINGS_FIELDS, where a field or text row becomes
 * a call to the Write function bearing its encoding's name, which passes the value on to
 * StreamWriter. StreamWriter appends to one vector, so table order is byte order. A value that
 * cannot be written throws WriteError through Refuse, and the stream built so far is dropped.
 * MakeSettingsBlock takes the finished stream: checksum first, then compression, then scrambling
 * or enciphering.
 */
#include "settings_encoder.h"

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "compress.h"
#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/scramble.h"
#include "package_writer.h"

namespace vd::builder {
namespace {

// The decoder refuses VarStrings longer than this.
constexpr std::uint32_t kMaxVarString = 0x40000000u;
// One byte under 50 MiB (50 * 1,048,576 = 52,428,800), so a block of exactly 50 MiB is refused.
constexpr std::uint32_t kMaxSettingsBlock = 52428799u;

[[noreturn]] void Refuse(const char* field, const std::string& why) {
    throw WriteError(std::string("setting ") + field + ": " + why);
}

std::uint32_t LengthOf(const String& s) {
    return static_cast<std::uint32_t>(s.Length());
}

} // namespace

// Low byte first: 0x1234 goes out as 34 12.
void StreamWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void StreamWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void StreamWriter::U64(std::uint64_t v) {
    // The low half goes first, which keeps all eight bytes little-endian.
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

// Writes the bit pattern itself, so a NaN or a negative zero keeps its exact bits.
void StreamWriter::F64(double v) {
    U64(std::bit_cast<std::uint64_t>(v));
}

void StreamWriter::Raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

void StreamWriter::Stamp(const DateTime& stamp) {
    std::uint8_t bytes[24];
    DateTimeToBytes(stamp, bytes);
    Raw(bytes, sizeof bytes);
}

void StreamWriter::VarString(const String& s, const char* field) {
    // The length takes one of three forms: 200 is the single byte C8, 300 (0x012C) is FF 2C 01,
    // and 70,000 (0x00011170) is FF FF 70 11 01 00.
    std::uint32_t n = LengthOf(s);
    if (n > kMaxVarString) Refuse(field, "longer than 1 GiB");
    if (n <= 254) {
        U8(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFFFF && (n & 0xFF) != 0xFF) {
        // A low byte of 255 after the 255 prefix would read as the 4-byte form.
        U8(0xFF);
        U16(static_cast<std::uint16_t>(n));
    } else {
        // Short lengths whose low byte is 255 come here too: 511 (0x01FF) becomes FF FF FF 01 00
        // 00.
        U8(0xFF);
        U8(0xFF);
        U32(n);
    }
    Raw(s.Bytes(), n);
}

void StreamWriter::String8(const String& s, const char* field) {
    // The check has to come before the cast, which would turn 256 into a length of 0.
    if (LengthOf(s) > 0xFF) Refuse(field, "longer than 255 bytes");
    U8(static_cast<std::uint8_t>(s.Length()));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::String16(const String& s, const char* field) {
    if (LengthOf(s) > 0xFFFF) Refuse(field, "longer than 65,535 bytes");
    U16(static_cast<std::uint16_t>(s.Length()));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::String32(const String& s, const char* field) {
    (void)field; // any String length fits
    U32(LengthOf(s));
    Raw(s.Bytes(), LengthOf(s));
}

void StreamWriter::CString(const String& s, const char* field) {
    // No length is written, so the zero byte is what ends the text; one inside it would cut it
    // short and shift whatever follows.
    if (std::memchr(s.Bytes(), 0, LengthOf(s))) Refuse(field, "contains a zero byte");
    Raw(s.Bytes(), LengthOf(s));
    U8(0);
}

void StreamWriter::WString(const String& s, const char* field) {
    if (s.Length() % 2) Refuse(field, "UTF-16 text of odd byte length");
    const std::uint8_t* b = s.Bytes();
    // Looks at whole 16-bit units, so the zero byte in 41 00 (the letter A) passes while the pair
    // 00 00 is refused.
    for (std::int32_t i = 0; i < s.Length(); i += 2)
        if (b[i] == 0 && b[i + 1] == 0) Refuse(field, "contains a zero character");
    Raw(b, LengthOf(s));
    U16(0);
}

namespace {

template <class T> void CheckCount(const Vector<T>& list, int max, const char* field) {
    if (list.Count() > max)
        Refuse(field, "at most " + std::to_string(max) + " entries, " +
                          std::to_string(list.Count()) + " given");
}

// 9999 as "9,999".
std::string Grouped(int n) {
    std::string digits = std::to_string(n);
    // Works from the right so that an inserted comma does not move the places still to come:
    // 1234567 gets commas at 4 and then at 1, giving 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// An entry's member name as words for errors: "workingFolder" -> "working folder".
std::string Words(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            out += ' ';
            out += static_cast<char>(*p - 'A' + 'a');
        } else {
            out += *p;
        }
    }
    return out;
}

bool Equals(const String& s, const char* text) {
    // The lengths are compared first, so memcmp stays inside both texts.
    return std::strlen(text) == static_cast<std::size_t>(s.Length()) &&
           std::memcmp(s.Bytes(), text, s.Length()) == 0;
}

// One function per encoding of settings_fields.h.
void WriteU8(StreamWriter& w, std::uint8_t v, const std::string&) {
    // The name goes unused here, but the macros call the Write functions with the same three
    // arguments whatever the encoding.
    w.U8(v);
}
void WriteU16(StreamWriter& w, std::uint16_t v, const std::string&) {
    w.U16(v);
}
void WriteU32(StreamWriter& w, std::uint32_t v, const std::string&) {
    w.U32(v);
}
void WriteI32(StreamWriter& w, std::int32_t v, const std::string&) {
    // The cast keeps the two's complement bits: -1 is written as FF FF FF FF.
    w.U32(static_cast<std::uint32_t>(v));
}
void WriteU64(StreamWriter& w, std::uint64_t v, const std::string&) {
    w.U64(v);
}
void WriteI64(StreamWriter& w, std::int64_t v, const std::string&) {
    w.U64(static_cast<std::uint64_t>(v));
}
void WriteF64(StreamWriter& w, double v, const std::string&) {
    w.F64(v);
}
void WriteStamp(StreamWriter& w, const DateTime& v, const std::string&) {
    w.Stamp(v);
}
void WriteRaw20(StreamWriter& w, const HeaderCheckBlock& v, const std::string&) {
    // v is a reference to the block, so sizeof gives its full size and not that of a pointer.
    w.Raw(v, sizeof v);
}
void WriteVarString(StreamWriter& w, const String& v, const std::string& field) {
    w.VarString(v, field.c_str());
}
void WriteString8(StreamWriter& w, const String& v, const std::string& field) {
    w.String8(v, field.c_str());
}
void WriteString16(StreamWriter& w, const String& v, const std::string& field) {
    w.String16(v, field.c_str());
}
void WriteString32(StreamWriter& w, const String& v, const std::string& field) {
    w.String32(v, field.c_str());
}
void WriteCString(StreamWriter& w, const String& v, const std::string& field) {
    w.CString(v, field.c_str());
}
void WriteWString(StreamWriter& w, const String& v, const std::string& field) {
    w.WString(v, field.c_str());
}

// A record's rows, named in errors after the list (or field) that holds it.
#define VD_WRITE_ENTRY_FIELD(name, type, init, encoding, when, show)                               \
    Write##encoding(w, e.name, holder + " " + Words(#name));
#define VD_WRITE_ENTRY_TEXT(name, form, encoding, when, show)                                      \
    Write##encoding(w, e.name, holder + " " + Words(#name));
// Defines a WriteEntry overload that writes a record's rows in table order. `when` is ignored
// inside a record, so its rows are written unconditionally.
#define VD_WRITE_RECORD(Type, FIELDS)                                                              \
    void WriteEntry(StreamWriter& w, const Type& e, const std::string& holder) {                   \
        FIELDS(VD_WRITE_ENTRY_FIELD, VD_WRITE_ENTRY_TEXT)                                          \
    }
VD_WRITE_RECORD(DialogStyles, VD_DIALOG_STYLES_FIELDS)
VD_WRITE_RECORD(FileDeletion, VD_FILE_DELETION_FIELDS)
VD_WRITE_RECORD(FileAssociation, VD_FILE_ASSOCIATION_FIELDS)
VD_WRITE_RECORD(ShortcutEntry, VD_SHORTCUT_ENTRY_FIELDS)
VD_WRITE_RECORD(UninstallValue, VD_UNINSTALL_VALUE_FIELDS)
VD_WRITE_RECORD(AutoCloseEntry, VD_AUTO_CLOSE_ENTRY_FIELDS)

void WriteEntry(StreamWriter& w, const String& e, const std::string& list) {
    w.String32(e, list.c_str());
}

// Gives DialogStyles a function of the Write-plus-encoding form, so that a table row can use
// Styles as its encoding.
void WriteStyles(StreamWriter& w, const DialogStyles& e, const std::string& field) {
    WriteEntry(w, e, field);
}

// The entries of lists with an end marker start with a text (the table's
// first row), which must not be the end.
template <class T> void CheckNotEnd(const T& e, const char* end, const char* list) {
// Rows that are not texts expand to nothing, so `first` stays true until the first text row is
// reached.
#define VD_FIRST_FIELD(name, type, init, encoding, when, show)
#define VD_FIRST_TEXT(name, form, encoding, when, show)                                            \
    if (first && Equals(e.name, end)) Refuse(list, Words(#name) + " is the list end");             \
    first = false;
    // Goes false after one text, so later texts of the same entry may equal the end marker.
    bool first = true;
    if constexpr (std::is_same_v<T, FileDeletion>) {
        VD_FILE_DELETION_FIELDS(VD_FIRST_FIELD, VD_FIRST_TEXT)
    } else if constexpr (std::is_same_v<T, AutoCloseEntry>) {
        VD_AUTO_CLOSE_ENTRY_FIELDS(VD_FIRST_FIELD, VD_FIRST_TEXT)
    }
}

template <class T>
void WriteList(StreamWriter& w, const Vector<T>& list, const char* name, int max, const char* end) {
    CheckCount(list, max, name);
    // A list is delimited either by a 32-bit count in front or, when `end` is given, by that text
    // with its zero byte after the last entry. An empty list is therefore a count of 0 or the
    // marker alone.
    if (!end) w.U32(static_cast<std::uint32_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        if (end) CheckNotEnd(list[i], end, name);
        WriteEntry(w, list[i], name);
    }
    if (end) w.CString(String(end), name);
}

void WriteMessages(StreamWriter& w, const MessageTable& m, const std::string&) {
    std::int32_t languages = m.LanguageCount();
    // The bounds are tested before the product below is formed and before the count is narrowed to
    // one byte.
    if (languages < 1 || languages > kMaxLanguages) Refuse("Messages", "1 to 200 languages");
    if (m.messageCount < 1 || m.messageCount > kMaxMessages)
        Refuse("Messages", "1 to 10,000 messages");
    // The number of texts is not written; it follows from the two counts, so 2 languages with 300
    // messages need exactly 600 texts.
    if (m.texts.Count() != m.messageCount * languages)
        Refuse("Messages", "the table must hold one text per message and language");
    w.U8(static_cast<std::uint8_t>(languages));
    w.U32(static_cast<std::uint32_t>(m.messageCount));
    for (std::int32_t i = 0; i < languages; ++i)
        w.WString(m.languages[i], "Messages language name");
    for (std::int32_t i = 0; i < m.texts.Count(); ++i)
        w.WString(m.texts[i], "Messages text");
    w.U32(kSettingsEndMarker);
}

} // namespace

std::vector<std::uint8_t> EncodeSettings(const InstallSettings& s) {
    StreamWriter w;
// Presence is decided from the settings being written. An absent field leaves no bytes at all, not
// even a placeholder.
#define VD_WRITE_FIELD(name, type, init, encoding, when, show)                                     \
    if (FieldPresent(FieldWhen::when, s)) Write##encoding(w, s.name, #name);
#define VD_WRITE_TEXT(name, form, encoding, when, show)                                            \
    if (FieldPresent(FieldWhen::when, s)) Write##encoding(w, s.name, #name);
// A limit row writes nothing; it only stops the encoding when the value is above max.
#define VD_CHECK_LIMIT(name, max, error)                                                           \
    if (s.name > max) Refuse(#name, "at most " + Grouped(max));
#define VD_WRITE_LIST(name, entry, max, error, end, show) WriteList(w, s.name, #name, max, end);
    VD_SETTINGS_FIELDS(VD_WRITE_FIELD, VD_WRITE_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_CHECK_LIMIT, VD_WRITE_LIST)
    return std::move(w.Bytes());
}

SettingsBlock MakeSettingsBlock(std::span<const std::uint8_t> stream, const vd::Blowfish* cipher) {
    SettingsBlock block;
    // Must be taken from the uncompressed stream. The same value is the scramble key below and is
    // returned for the header.
    block.key = PackageChecksum(stream.data(), stream.size());
    BlockCompressor compressor(kMaxCompressionLevel);
    compressor.Compress(stream, block.bytes);
    if (cipher) {
        // The resize may lengthen the buffer, so the compressed length is kept as the input
        // length. Enciphering then works in place.
        std::size_t plain = block.bytes.size();
        block.bytes.resize(EncipheredLength(plain));
        if (!EncipherBuffer(*cipher, block.bytes.data(), plain, block.bytes.data()))
            throw WriteError("cipher key not set");
    } else {
        Scramble(block.bytes.data(), block.bytes.size(), block.key);
    }
    // Measured on the final bytes, so growth from enciphering counts towards the limit.
    if (block.bytes.size() > kMaxSettingsBlock)
        throw WriteError("the settings block is larger than 50 MiB once compressed");
    return block;
}

} // namespace vd::builder
