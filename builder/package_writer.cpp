/*
 * Builds an installer from settings, files and an engine image in one forward pass over the file
 * data. Build plans the record sizes, settles the key and settings, reserves a zero-filled front,
 * then streams the records as blocks into a Sink. The front goes in last because its header holds
 * sizes and checksums of data that lies behind it. Plan carries what is known before compression,
 * DataWritten what is learned during it, and FinishInstaller joins the two. WritePackage and
 * BuildInstaller differ in the sink they use and in how they deliver the result.
 */
#include "package_writer.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include "compress.h"
#include "core/build_info.h"
#include "data_area.h"
#include "output_file.h"
#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/header_check.h"
#include "package/password.h"
#include "pe_image.h"
#include "settings_encoder.h"

namespace vd::builder {
namespace {

constexpr std::uint32_t kPackageMagic = 0xA4F23DE5u;
// An array rather than a pointer, so sizeof counts the terminating zero; MakeHeader stores that
// zero and HeaderSize reserves room for it.
constexpr char kEngineVersion[] = VD_VERSION;
// A file of exactly 1 GiB still passes. The limit also lets MakePlan narrow the size to 32 bits
// without loss.
constexpr std::uint64_t kMaxFileData = 0x40000000u;
// Offsets and lengths in the header are signed 32-bit values.
constexpr std::uint64_t kMaxPackageLength = 0x7FFFFFFFu;
constexpr std::size_t kReadChunk = 1u << 20;

// Where the installer's bytes go: appended in order, with the front (stub,
// header, settings) filled in last, once every size and sum is known.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual void Append(const std::uint8_t* data, std::size_t n) = 0;
    virtual void WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) = 0;
};

class MemorySink : public Sink {
  public:
    void Append(const std::uint8_t* data, std::size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
    // Overwrites in place and does not grow the vector, so the range must have been appended
    // before; Build does that with its zero-filled front.
    void WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& b) override {
        std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::vector<std::uint8_t> bytes;
};

class FileSink : public Sink {
  public:
    explicit FileSink(const std::filesystem::path& path) : file_(path) {}
    void Append(const std::uint8_t* data, std::size_t n) override { file_.Append(data, n); }
    void WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& b) override {
        file_.WriteAt(offset, b.data(), b.size());
    }
    void Close() { file_.Close(); }

  private:
    OutputFile file_;
};

// Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t DataSizeOf(const PackageFile& f) {
    if (f.source.empty()) return f.contents.size();
    std::error_code ec;
    std::uint64_t n = std::filesystem::file_size(f.source, ec);
    if (ec) throw WriteError("cannot read " + f.source.string() + ": " + ec.message());
    return n;
}

// What is known before any data is compressed.
struct Plan {
    std::vector<std::vector<std::uint8_t>> fields; // per file
    std::vector<std::uint32_t> sizes;              // per file
    std::uint64_t payload = 0;                     // all records with their prefixes
    bool beyondImage = false;
    std::array<std::uint8_t, 8> key{};
};

Plan MakePlan(const BuildInput& in) {
    if (in.files.size() > 0x7FFFFFFFu) throw WriteError("too many files");
    Plan plan;
    for (const PackageFile& f : in.files) {
        plan.fields.push_back(RecordFields(f));
        std::uint64_t size = DataSizeOf(f);
        if (size > kMaxFileData) throw WriteError("file \"" + f.name + "\" is larger than 1 GiB");
        plan.sizes.push_back(static_cast<std::uint32_t>(size));
        // A record is a 4-byte length, the fields, the data and a 4-byte checksum: 100 bytes of
        // fields and 1,000 of data count as 1,108.
        plan.payload += 4 + plan.fields.back().size() + size + 4;
    }
    switch (in.options.placement) {
    case DataPlacement::Automatic:
        // Judged by the uncompressed payload, since the placement must be in the settings before
        // any block is compressed. Exactly 256 MiB stays in the image.
        plan.beyondImage = plan.payload > kBeyondImageThreshold;
        break;
    case DataPlacement::InImage:
        plan.beyondImage = false;
        break;
    case DataPlacement::BeyondImage:
        plan.beyondImage = true;
        break;
    }
    return plan;
}

// A key that depends only on the package's content, so builds repeat exactly.
std::array<std::uint8_t, 8> DeriveKey(std::span<const std::uint8_t> settings, const Plan& plan) {
    Sha256 h;
    static const char kLabel[] = "package cipher key";
    // sizeof takes in the label's terminating zero, so it is part of the hash; dropping it would
    // change the key of an unchanged project.
    h.Update(kLabel, sizeof kLabel);
    h.Update(settings.data(), settings.size());
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        h.Update(plan.fields[i].data(), plan.fields[i].size());
        h.Update(&plan.sizes[i], sizeof plan.sizes[i]);
    }
    std::uint8_t digest[Sha256::kDigestSize];
    h.Final(digest);
    std::array<std::uint8_t, 8> key;
    std::copy(digest, digest + 8, key.begin());
    return key;
}

std::array<std::uint8_t, 8> RandomKey() {
    std::random_device rd;
    std::array<std::uint8_t, 8> key;
    for (auto& b : key)
        b = static_cast<std::uint8_t>(rd());
    return key;
}

// Reads a file's data in pieces into the blocker, summing it on the way.
std::uint32_t StreamData(const PackageFile& f, std::uint32_t size, RecordBlocker& blocker,
                         std::vector<std::uint8_t>& chunk, const std::function<void()>& drain) {
    if (f.source.empty()) {
        blocker.Append(f.contents.data(), f.contents.size());
        drain();
        return PackageChecksum(f.contents.data(), f.contents.size());
    }
    std::ifstream file(f.source, std::ios::binary);
    if (!file) throw WriteError("cannot read " + f.source.string() + ": " + SystemReason(errno));
    ChecksumStream sum;
    std::uint64_t left = size;
    while (left > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        // Cleared so that an errno left by an earlier call is not reported as the reason for this
        // read.
        errno = 0;
        file.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(want));
        if (file.bad() && errno != 0)
            throw WriteError("cannot read " + f.source.string() + ": " + SystemReason(errno));
        // The record's length is already in the blocker and cannot be corrected, so a file that
        // has become shorter stops the build.
        if (static_cast<std::size_t>(file.gcount()) != want)
            throw WriteError(f.source.string() + " changed while the package was built");
        sum.Add(chunk.data(), want);
        blocker.Append(chunk.data(), want);
        drain();
        left -= want;
    }
    // The loop reads just the planned size and cannot see growth, so one more byte is looked for
    // here. This also catches a file that was empty when planned.
    if (file.peek() != std::char_traits<char>::eof())
        throw WriteError(f.source.string() + " changed while the package was built");
    return sum.Finish();
}

// The options count levels as zlib does (0-9); 9 asks for the smallest output,
// which libdeflate reaches at its own top level.
int CompressorLevel(int zlibLevel) {
    if (zlibLevel >= 9) return kMaxCompressionLevel;
    return std::max(zlibLevel, 0);
}

// Sums of what has been written, for the header and the PE checksum.
struct DataWritten {
    ChecksumStream checksum;
    PeChecksum peSum;
    std::uint64_t length = 0;
    std::uint32_t blocks = 0;
};

// The sink, the sums and the progress callback are used in writeNext, which runs on the calling
// thread, so they need no lock against the compressing threads.
void WriteDataArea(const BuildInput& in, const Plan& plan, const vd::Blowfish* cipher, Sink& sink,
                   DataWritten& written, const ProgressFn& progress) {
    BlockCoding coding;
    coding.compress = (in.settings.ProductFlags & pf::kCompressedBlocks.mask) != 0;
    coding.level = CompressorLevel(in.options.compressionLevel);
    coding.cipher = cipher;
    BlockPipeline pipeline(coding, in.options.threads);
    RecordBlocker blocker(in.options.blockSize ? in.options.blockSize : kDefaultBlockSize);
    // Bounds the blocks held in memory however large the payload is. With 4 threads the limit is
    // 10, and drain leaves at most 9 in flight.
    const std::size_t maxInFlight = 2 * pipeline.Threads() + 2;
    std::uint64_t done = 0;
    std::vector<std::uint8_t> chunk(kReadChunk);

    auto writeNext = [&] {
        std::uint64_t decoded = 0;
        std::vector<std::uint8_t> block = pipeline.TakeNext(&decoded);
        // Both sums take the block as stored, while done counts its decoded bytes, the unit of
        // plan.payload.
        written.checksum.Add(block.data(), block.size());
        written.peSum.Add(block.data(), block.size());
        sink.Append(block.data(), block.size());
        written.length += block.size();
        ++written.blocks;
        done += decoded;
        if (progress) progress(done, plan.payload);
    };
    auto drain = [&] {
        while (blocker.HasBlock()) {
            std::vector<std::uint8_t> block = blocker.TakeBlock();
            std::uint64_t decoded = block.size();
            pipeline.Submit(std::move(block), decoded);
            while (pipeline.InFlight() >= maxInFlight)
                writeNext();
        }
    };
    for (std::size_t i = 0; i < in.files.size(); ++i) {
        const auto& fields = plan.fields[i];
        // The length leaves out its own 4 bytes: 100 bytes of fields and 1,000 of data give 1,104
        // here, against 1,108 in the payload.
        blocker.BeginRecord(static_cast<std::uint32_t>(fields.size() + plan.sizes[i] + 4));
        blocker.Append(fields.data(), fields.size());
        std::uint32_t sum = StreamData(in.files[i], plan.sizes[i], blocker, chunk, drain);
        std::vector<std::uint8_t> tail;
        PutU32(tail, sum);
        blocker.Append(tail.data(), tail.size());
        drain();
    }
    // Lets the last, possibly short, block out; the loop after drain then empties the pipeline.
    blocker.Finish();
    drain();
    while (pipeline.InFlight() > 0)
        writeNext();
}

// Must give exactly HeaderSize bytes, because the data area was placed by that figure before this
// runs. A field added here needs its bytes there too.
std::vector<std::uint8_t> MakeHeader(const InstallSettings& s, const SettingsBlock& settings,
                                     std::uint32_t stubChecksum, std::uint32_t packageLength,
                                     const Plan& plan, const DataWritten& data,
                                     const vd::Blowfish* cipher) {
    std::vector<std::uint8_t> h;
    PutU32(h, kPackageMagic);
    h.insert(h.end(), kEngineVersion, kEngineVersion + sizeof kEngineVersion);
    PutU32(h, s.ProductFlags2);
    PutU32(h, static_cast<std::uint32_t>(settings.bytes.size()));
    PutU32(h, settings.key);
    PutU32(h, stubChecksum);
    PutU32(h, packageLength);
    PutU32(h, static_cast<std::uint32_t>(plan.sizes.size()));
    PutU32(h, static_cast<std::uint32_t>(data.length));
    PutU32(h, data.checksum.Finish());
    for (std::uint32_t size : plan.sizes)
        PutU32(h, size);
    if (cipher) h.insert(h.end(), plan.key.begin(), plan.key.end());
    return h;
}

// The settings carry a checksum of the header fields no other checksum covers.
void SealHeader(InstallSettings& s, const Plan& plan, bool cipher) {
    std::vector<std::uint8_t> sizes;
    for (std::uint32_t size : plan.sizes)
        PutU32(sizes, size);
    const std::uint32_t sum =
        vd::HeaderFieldsChecksum(s.ProductFlags2, static_cast<std::int32_t>(plan.sizes.size()),
                                 sizes.data(), cipher ? plan.key.data() : nullptr);
    // This changes the settings, so Build has to encode them again afterwards.
    vd::WriteHeaderCheck(sum, s.HeaderCheck);
}

// The 8 * 4 are the eight numbers from ProductFlags2 to the data checksum. Three files and a
// cipher give 4 + 32 + 12 + 8 = 56 bytes plus the version text.
std::size_t HeaderSize(const Plan& plan, bool cipher) {
    return 4 + sizeof kEngineVersion + 8 * 4 + 4 * plan.sizes.size() + (cipher ? 8 : 0);
}

// A key given by the caller wins over randomCipherKey.
std::array<std::uint8_t, 8> ChooseKey(const WriterOptions& o, std::span<const std::uint8_t> stream,
                                      const Plan& plan) {
    if (o.cipherKey) return *o.cipherKey;
    return o.randomCipherKey ? RandomKey() : DeriveKey(stream, plan);
}

// Once the data area is written: the section header, the package header and
// the checksums that cover them, then the front of the file.
std::uint64_t FinishInstaller(PeImage& pe, const InstallSettings& settings,
                              const SettingsBlock& block, const Plan& plan, const DataWritten& data,
                              const vd::Blowfish* cipher, std::uint64_t dataStart, Sink& sink) {
    const std::uint64_t sectionAt = pe.SectionFileOffset();
    const std::uint64_t packageLength = dataStart + data.length;
    if (packageLength > kMaxPackageLength)
        throw WriteError("the package is larger than 2 GiB once compressed");
    // With the data beyond the image, the section covers just the package header and the settings
    // block.
    const std::uint64_t mapped = plan.beyondImage ? dataStart : packageLength;
    // Has to come before the stub is summed or written below, as it rewrites the headers and pads
    // the stub up to the section.
    pe.AddSection(".setup", mapped);
    const std::uint64_t raw = pe.RawSizeFor(mapped);
    std::uint64_t fileSize = sectionAt + packageLength;
    if (!plan.beyondImage) {
        // With an alignment of 4,096, a package of 5,000 bytes has a raw size of 8,192 and gets
        // 3,192 zeros. They are left out of the PE sum because zeros add nothing to it; their
        // count enters through fileSize.
        std::vector<std::uint8_t> pad(raw - packageLength, 0);
        sink.Append(pad.data(), pad.size());
        fileSize += pad.size();
    } else if (packageLength < raw) {
        // The section's raw size would reach past the end of the file.
        throw WriteError("too little data to place it beyond the image");
    }
    std::vector<std::uint8_t> package =
        MakeHeader(settings, block, pe.StubChecksum(), static_cast<std::uint32_t>(packageLength),
                   plan, data, cipher);
    package.insert(package.end(), block.bytes.begin(), block.bytes.end());
    // Stub and package together are as long as the reserved front, so data.peSum, which was
    // started at that length, can be merged in.
    PeChecksum sum;
    sum.Add(pe.Stub().data(), pe.Stub().size());
    sum.Add(package.data(), package.size());
    sum.Merge(data.peSum);
    pe.SetPeChecksum(sum.Finish(fileSize));
    sink.WriteAt(0, pe.Stub());
    sink.WriteAt(sectionAt, package);
    return fileSize;
}

// The engine with the product's resources; the package is added to this image.
std::vector<std::uint8_t> BrandedEngine(const BuildInput& in, std::span<const std::uint8_t> engine,
                                        const std::string& outputName) {
    // An in-memory build passes no output name and keeps the original file name the caller set.
    Branding branding = in.branding;
    if (!outputName.empty()) branding.originalFilename = outputName;
    try {
        return BrandEngine(engine, branding);
    } catch (const ResourceError& e) {
        throw WriteError(std::string("engine image: ") + e.what());
    }
}

void Build(const BuildInput& in, std::span<const std::uint8_t> engine, Sink& sink,
           const ProgressFn& progress, WriteResult& result, const std::string& outputName = {}) {
    const std::vector<std::uint8_t> branded = BrandedEngine(in, engine, outputName);
    PeImage pe(branded);
    Plan plan = MakePlan(in);
    InstallSettings settings = in.settings;
    // Both values must be settled before the first encoding, because the derived key depends on
    // the encoded settings and the header check covers ProductFlags2.
    settings.DataBeyondImage = plan.beyondImage ? 1 : 0;
    settings.Set(pf2::kCipher, in.options.encrypt);
    std::vector<std::uint8_t> stream = EncodeSettings(settings);

    vd::Blowfish blowfish;
    const vd::Blowfish* cipher = nullptr;
    if (in.options.encrypt) {
        // Derived from the settings without the header check, which covers the key.
        plan.key = ChooseKey(in.options, stream, plan);
        blowfish.SetKey(plan.key.data(), plan.key.size());
        cipher = &blowfish;
    }
    SealHeader(settings, plan, cipher != nullptr);
    // Encoded a second time to take in the header check. The block's size is final from here on,
    // and dataStart rests on it.
    stream = EncodeSettings(settings);
    SettingsBlock block = MakeSettingsBlock(stream, cipher);

    // Room for the front, written last; the data area follows it.
    const std::uint64_t dataStart = HeaderSize(plan, cipher) + block.bytes.size();
    std::vector<std::uint8_t> front(pe.SectionFileOffset() + dataStart, 0);
    sink.Append(front.data(), front.size());
    DataWritten data;
    // The PE sum adds 16-bit words, so the data's part must know whether it starts at an even or
    // an odd byte of the file.
    data.peSum = PeChecksum(front.size());
    WriteDataArea(in, plan, cipher, sink, data, progress);

    result.outputSize = FinishInstaller(pe, settings, block, plan, data, cipher, dataStart, sink);
    for (std::uint32_t s : plan.sizes)
        result.payloadBytes += s;
    result.dataBytes = data.length;
    result.blockCount = data.blocks;
    result.dataBeyondImage = plan.beyondImage;
    result.cipherKey = cipher ? plan.key : std::array<std::uint8_t, 8>{};
}

} // namespace

WriteResult WritePackage(const BuildInput& input, std::span<const std::uint8_t> engine,
                         const std::filesystem::path& out, const ProgressFn& progress) {
    std::filesystem::path partial = out;
    // Added to the whole name, so setup.exe becomes setup.exe.partial in the same folder, where a
    // rename can replace the output in one step.
    partial += ".partial";
    WriteResult result;
    // Checked before the guard exists, so a refusal leaves alone whatever already has the partial
    // file's name.
    CheckOutputTarget(out, {});
    PartialFileGuard guard(partial);
    // Declared after the guard, so an exception destroys the sink first and the guard removes the
    // file after that.
    FileSink sink(partial);
    Build(input, engine, sink, progress, result, out.filename().string());
    // Closed before the rename, so a failure reported at this point still leaves the old output in
    // place.
    sink.Close();
    std::error_code ec;
    std::filesystem::rename(partial, out, ec);
    if (ec) throw WriteError("cannot write " + out.string() + ": " + ec.message());
    guard.Keep();
    return result;
}

std::vector<std::uint8_t> BuildInstaller(const BuildInput& input,
                                         std::span<const std::uint8_t> engine, WriteResult* result,
                                         const ProgressFn& progress) {
    MemorySink sink;
    WriteResult r;
    Build(input, engine, sink, progress, r);
    if (result) *result = r;
    // bytes is a member of sink, so a plain return would copy the whole installer.
    return std::move(sink.bytes);
}

} // namespace vd::builder
