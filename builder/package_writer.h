#pragma once
// The package writer: the package model plus the product's files become an
// installer (the engine image with a ".setup" section appended).
//
// Layout of what is written, in file order:
//   engine image as given (its sections, any COFF symbol table after them)
//   ".setup" section: package header, settings block, data area
// The data area lies inside the section, or after it to the end of the file
// when the payload is too large for a 32-bit process to map (see
// kBeyondImageThreshold); the DataBeyondImage setting says which.
//
// Errors are thrown as WriteError with a message fit for the user and the
// system's reason. A failed or interrupted build leaves an existing output
// file untouched: the output is written beside it (OUTPUT.partial, removed on
// failure and on SIGINT or SIGTERM) and renamed at the end. An output that
// exists and is not a regular file is refused (output_file.h).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "branding.h"
#include "package/date_time.h"
#include "package/settings.h"

namespace vd::builder {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file's stamp as records store it: month 0 means no date, a negative hour
// no time.
using RecordStamp = vd::DateTime;

// One file of the package: where its bytes come from and its record fields.
// Texts are stored as given, so they must already be in the engine's narrow
// form (code page 1252, or "|" followed by UTF-8); `info` is UTF-8.
struct PackageFile {
    std::filesystem::path source;       // read while building; empty: `contents`
    std::vector<std::uint8_t> contents; // used when `source` is empty
    std::string name;                   // file name or relative path, backslashes
    std::uint32_t kind = 0;             // FileKind value
    std::uint32_t flags = 0;            // shortcut bits, overwrite mode, ...
    std::uint32_t attributes = 0xFFFFFFFFu;
    RecordStamp stamp;
    std::string info;
    std::string iconPath; // stored only when flags & 0x3
    std::string arguments;
    std::string destination;
    std::string workingFolder;
    std::uint32_t msiLevel = 0; // stored only for kind 11 (Windows Installer package)
};

enum class DataPlacement { Automatic, InImage, BeyondImage };

// Above this many payload bytes (file data plus record fields) the data area
// goes after the image: a 32-bit installer must still find room in its address
// space to map an image holding the whole package.
constexpr std::uint64_t kBeyondImageThreshold = 256ull << 20;

struct WriterOptions {
    // Blowfish for the settings block and every stored block. The key is
    // carried in the header, so this hides the package from casual reading,
    // nothing more.
    bool encrypt = false;
    // The key; when absent it is derived from the package's content, so the
    // same inputs give the same bytes. randomCipherKey asks for a fresh one.
    std::optional<std::array<std::uint8_t, 8>> cipherKey;
    bool randomCipherKey = false;
    DataPlacement placement = DataPlacement::Automatic;
    int compressionLevel = 9;  // data blocks, as zlib counts: 0 stores, 9 the smallest output
    unsigned threads = 0;      // compressing threads; 0: one per core
    std::size_t blockSize = 0; // decoded bytes per stored block; 0: default
};

struct BuildInput {
    // As the project sets it. The writer itself sets pf2::kCipher from
    // `options.encrypt` and DataBeyondImage from the placement;
    // pf::kCompressedBlocks decides whether data blocks are compressed.
    InstallSettings settings;
    std::vector<PackageFile> files;
    WriterOptions options;
    // setup.exe's own icon and version resource (branding.h); when empty the
    // engine goes in as it is. WritePackage names the output's file as the
    // original file name.
    Branding branding;
};

// Progress of the payload: bytes of file records (data and fields) stored so
// far, of the total. Called on the calling thread only.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct WriteResult {
    std::uint64_t outputSize = 0;
    std::uint64_t payloadBytes = 0; // file data, before compression
    std::uint64_t dataBytes = 0;    // the data area as stored
    std::uint32_t blockCount = 0;
    bool dataBeyondImage = false;
    std::array<std::uint8_t, 8> cipherKey{}; // the key used, when enciphered
};

// Writes the installer to `out`. `engine` is the engine executable.
WriteResult WritePackage(const BuildInput& input, std::span<const std::uint8_t> engine,
                         const std::filesystem::path& out, const ProgressFn& progress = {});

// The same into memory (tests, small packages).
std::vector<std::uint8_t> BuildInstaller(const BuildInput& input,
                                         std::span<const std::uint8_t> engine,
                                         WriteResult* result = nullptr,
                                         const ProgressFn& progress = {});

} // namespace vd::builder
