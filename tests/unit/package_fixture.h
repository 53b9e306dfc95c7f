#pragma once
// Test-side package crafting: a small encoder for settings streams, file
// records and data areas, and a minimal PE image around a ".setup" section.
// Independent of the builder's writer and of the field table on purpose: its
// settings encoder pins the bytes of every field, so a new field needs a line
// here too. It can write what the builder never would (bad counts, wrong
// sums, truncation).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/build_info.h"
#include "package/package_reader.h"
#include "package/settings.h"
#include "package/settings_decoder.h"
#include "settings_fields_fixture.h"

namespace pkgtest {

using Bytes = std::vector<uint8_t>;

// Little-endian appends.
struct ByteWriter {
    Bytes b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void F64(double v);
    void Raw(const void* p, size_t n);
    void Raw(const Bytes& bytes) { Raw(bytes.data(), bytes.size()); }
    void CStr(const std::string& s); // with its zero byte
    void WStr(const std::u16string& s);
    void VarStr(const Bytes& s);
    void Str8(const Bytes& s);
    void Str16(const Bytes& s);
    void Str32(const Bytes& s);
};

Bytes Narrow(const std::string& s);
Bytes Wide(const std::u16string& s);
// The String's bytes.
Bytes Of(const vd::String& s);
vd::String Utf16(const std::u16string& s);
vd::String Text(const std::string& s);

// Where an encoded stream deviates from its model.
struct StreamFaults {
    std::optional<uint32_t> endMarker;
    std::optional<int32_t> licenseCount, readmeCount;
    std::optional<int32_t> associationCount, shortcutCount, uninstallValueCount;
    std::optional<uint32_t> languageCount; // one byte in the stream
    std::optional<int32_t> messageCount;
    bool omitDeletionEnd = false; // the list runs on with empty entries
    bool omitAutoCloseEnd = false;
};

// The settings stream for `s` (derived fields ignored), every field in order.
Bytes EncodeSettings(const vd::InstallSettings& s, const StreamFaults& faults = {});

using settingstest::MinimalSettings;

// One file record's bytes (without the queue's length prefix).
struct FixtureRecord {
    std::string name = "file.txt";
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t attributes = 0xFFFFFFFFu;
    vd::DateTime stamp;
    std::string info, iconPath, arguments, destination, workingFolder;
    uint32_t msiLevel = 0;
    Bytes data;
    std::optional<uint32_t> dataChecksum; // default: the right one
};
Bytes EncodeRecord(const FixtureRecord& r);

// A package section and its header, with every field overridable.
struct FixturePackage {
    vd::InstallSettings settings = MinimalSettings();
    StreamFaults streamFaults;
    std::vector<FixtureRecord> files;
    // Records as given instead of encoded from `files` (their sizes then
    // come from recordSizes, else 0).
    std::optional<std::vector<Bytes>> rawRecords;
    // The decoded data as cut into stored blocks: cut points into the
    // concatenation of length-prefixed records; none: one block.
    std::vector<size_t> blockCuts;
    bool compressBlocks = true; // also sets pf::kCompressedBlocks
    std::optional<std::array<uint8_t, 8>> cipherKey;
    bool dataBeyondImage = false;

    std::optional<uint32_t> magic;
    std::string version = VD_VERSION;
    std::optional<uint32_t> settingsSize, settingsKey, packageLength, dataChecksum;
    std::optional<int32_t> recordCount, dataLength;
    std::optional<std::vector<uint32_t>> recordSizes; // default: each file's data size
    uint32_t stubChecksum = 0; // Executable() fills it when computeStubChecksum
    // Extra raw stored blocks appended to the data area (crafted damage).
    Bytes extraData;
    // packageLength and dataLength both claim this many bytes more.
    uint32_t growDataArea = 0;
    // The whole data area as given instead of built from the records.
    std::optional<Bytes> rawData;
    // Bytes that replace the settings block (after encoding).
    std::optional<Bytes> settingsBlock;
};

struct Section {
    Bytes section; // the .setup section's contents (header + settings [+ data])
    Bytes beyond;  // the data area when it lies after the image
    uint32_t settingsKey = 0;
};
Section BuildSection(const FixturePackage& package);

// A stored block around `decoded` bytes, as BuildSection makes them.
Bytes StoredBlock(const Bytes& decoded, bool compress,
                  const std::optional<std::array<uint8_t, 8>>& key);

// A minimal PE32 image with its sections and the package.
struct ImageSpec {
    uint16_t peOffset = 128;
    uint16_t optionalHeaderSize = 224;
    std::vector<std::string> names = {".text", ".rdata", ".data", ".setup"};
    std::optional<uint16_t> sectionCount; // the header's count; default names.size()
    Bytes trailer;                        // after the last section
    Bytes signatureRecord;                // the uninstaller's, before the certificate
    Bytes certificate;                    // signed: a certificate table at the end
    size_t certificatePadding = 0;        // zero bytes before it
    bool computeStubChecksum = true;
    std::optional<uint32_t> packageFileOffset;
    std::optional<uint32_t> packageVirtualSize;
};
struct Image {
    Bytes file;
    uint32_t packageOffset = 0;
    uint32_t packageRawSize = 0;
};
// The package's section takes the slot named ".setup" (if any); other sections
// hold 512 bytes of a pattern each.
Image BuildImage(const FixturePackage& package, const ImageSpec& layout = {});

// A memory image whose reads can be made to fail, and which notes the
// longest read it was asked for.
class TestImage : public vd::MemoryImage {
  public:
    explicit TestImage(const Bytes& file) : vd::MemoryImage(file.data(), file.size()) {}
    bool ReadAt(int64_t offset, void* dst, size_t length) override;
    // Reads that start at or after this offset fail (only those shorter than
    // failShorterThan, when that is set: block reads, not the checking pass).
    int64_t failFrom = -1;
    int64_t failShorterThan = -1;
    // Reads longer than this that start at offset 0 fail.
    int64_t failLongAtZero = -1;
    size_t longestRead = 0;
};

// Everything the engine does with a package, in its order, stopping at the
// first non-zero result.
struct Outcome {
    int error = 0;
    const char* step = "";
    vd::InstallSettings settings;
    std::vector<vd::FileRecord> records;
    vd::UninstallerImage uninstaller;
    int blocksLoaded = 0;
    vd::FailedRead failedRead; // when error is kPackageDataReadFailed
};
struct RunOptions {
    vd::SettingsEnvironment* env = nullptr;
    int32_t settingsLimit = 0; // 0: the reader's default
    int32_t blockLimit = 0;
    int32_t decodeThreads = 0; // workers decoding stored blocks ahead
};
Outcome RunPackage(vd::ExecutableImage& image, const RunOptions& options = {});
Outcome RunPackage(const Bytes& file, const RunOptions& options = {});

uint32_t Le32(const Bytes& b, size_t at);
uint16_t Le16(const Bytes& b, size_t at);
void PutLe32(Bytes& b, size_t at, uint32_t v);
void PutLe16(Bytes& b, size_t at, uint16_t v);

} // namespace pkgtest
