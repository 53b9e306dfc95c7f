#pragma once
// Encoding InstallSettings into the settings stream the engine decodes, and
// the settings block the header points at (the stream compressed, then
// scrambled with its own checksum or enciphered).
//
// Every field is written as the table of settings_fields.h says, the table
// the decoder reads with; values the decoder would refuse (counts above their limits, texts
// holding a zero where the encoding ends at one, list entries that look like a
// list's end) are refused here with the field named, so a package that builds
// also loads.

#include <cstdint>
#include <span>
#include <vector>

#include "package/settings.h"

namespace vd {
class Blowfish;
}

namespace vd::builder {

std::vector<std::uint8_t> EncodeSettings(const InstallSettings& settings);

struct SettingsBlock {
    std::vector<std::uint8_t> bytes; // as stored after the header
    std::uint32_t key = 0;           // settingsKey: checksum of the decoded stream
};

// Compresses `stream` and scrambles it with its checksum, or enciphers it when
// `cipher` is given.
SettingsBlock MakeSettingsBlock(std::span<const std::uint8_t> stream, const vd::Blowfish* cipher);

// Stream writer with the package encodings (little-endian integers). Texts
// are vd::String; their bytes are written as they stand.
class StreamWriter {
  public:
    std::vector<std::uint8_t>& Bytes() { return out_; }

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void F64(double v);
    void Raw(const void* data, std::size_t n);
    void Stamp(const DateTime& stamp);

    // `field` names the value in errors.
    void VarString(const String& s, const char* field);
    void String8(const String& s, const char* field);
    void String16(const String& s, const char* field);
    void String32(const String& s, const char* field);
    void CString(const String& s, const char* field);
    void WString(const String& s, const char* field);

  private:
    std::vector<std::uint8_t> out_;
};

} // namespace vd::builder
