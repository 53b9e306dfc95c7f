/*
 * Builds complete executables with an embedded package in memory and runs them through the package
 * reader. ByteWriter serializes settings and records; BuildSection compresses them, scrambles or
 * enciphers the settings and puts the header in front; BuildImage wraps the section in PE headers
 * and patches in the stub checksum once the bytes before the package are final. Optional override
 * fields replace single values on the way, so a test can damage one field while the others stay
 * consistent. Steps then calls the reader in a fixed order and stops at the first non-zero error,
 * leaving the step name and partial results in Outcome.
 */
#include "package_fixture.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/package_reader.h"
#include "package/scramble.h"
#include "package/settings_decoder.h"

namespace pkgtest {

// Low byte first: 0x1234 is written as 34 12. The wider integers are built from this method, so
// they are little-endian on any host.
void ByteWriter::U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
}
void ByteWriter::U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
}
void ByteWriter::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}
void ByteWriter::F64(double v) {
    uint64_t bits;
    // Copies the bit pattern, since reading a double through an integer pointer would be undefined
    // behaviour.
    std::memcpy(&bits, &v, 8);
    U64(bits);
}
void ByteWriter::Raw(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
}
// The terminator is the only end mark, so a zero inside the text would cut it short for the
// reader. Values that may hold zeros need one of the length-prefixed forms.
void ByteWriter::CStr(const std::string& s) {
    Raw(s.data(), s.size());
    U8(0);
}
void ByteWriter::WStr(const std::u16string& s) {
    for (char16_t c : s)
        U16(c);
    U16(0);
}
// Writes the length in the shortest form that stays unambiguous. Below 255 it is one byte; 300
// (0x012C) becomes FF 2C 01; other lengths get FF FF and 4 bytes.
void ByteWriter::VarStr(const Bytes& s) {
    const size_t n = s.size();
    if (n < 255) {
        U8(uint32_t(n));
    } else if (n < 65536 && (n & 0xFF) != 0xFF) {
        U8(255);
        U8(n & 0xFF);
        U8(n >> 8);
    } else {
        U8(255);
        U8(255);
        U32(uint32_t(n));
    }
    Raw(s);
}
// The prefix is a single byte, so the text must not exceed 255 bytes; nothing here checks it.
void ByteWriter::Str8(const Bytes& s) {
    U8(uint32_t(s.size()));
    Raw(s);
}
// The same with a 2-byte prefix, which limits the text to 65535 bytes.
void ByteWriter::Str16(const Bytes& s) {
    U16(uint32_t(s.size()));
    Raw(s);
}
void ByteWriter::Str32(const Bytes& s) {
    U32(uint32_t(s.size()));
    Raw(s);
}

Bytes Narrow(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Gives the UTF-16 bytes without a terminator, for fields that carry their own length.
Bytes Wide(const std::u16string& s) {
    ByteWriter w;
    for (char16_t c : s)
        w.U16(c);
    return w.b;
}
// Takes the length in bytes, not characters, so wide text and binary content such as bitmaps pass
// through whole.
Bytes Of(const vd::String& s) {
    return Bytes(s.Bytes(), s.Bytes() + s.Length());
}
vd::String Utf16(const std::u16string& s) {
    return vd::String(s.c_str(), int32_t(s.size()));
}
vd::String Text(const std::string& s) {
    return vd::String(s.c_str(), int32_t(s.size()));
}

namespace {

std::string Str(const vd::String& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}
std::u16string WStr(const vd::String& s) {
    return std::u16string(s.WStr(), size_t(s.LengthW()));
}
// Both arguments must deduce the same T, which is why callers cast the fallback to the exact type
// of the optional.
template <class T> T Or(const std::optional<T>& v, T fallback) {
    return v ? *v : fallback;
}

// The stream carries no tags or field names, so order and width are the whole format. Moving or
// resizing one write here shifts everything the decoder reads after it.
void EncodeHead(ByteWriter& w, const vd::InstallSettings& s) {
    w.U64(s.ProductFlags);
    w.U8(s.InstallMode);
    w.VarStr(Of(s.TaskbarText));
    w.VarStr(Of(s.DisplayTitle));
    w.F64(s.TitleSize);
    w.U32(s.ProgressAlign);
    w.U16(s.PauseCount);
    w.U8(s.ShortcutMode);
    uint8_t stamp[24];
    vd::DateTimeToBytes(s.UninstallerTime, stamp);
    w.Raw(stamp, 24);
    w.VarStr(Of(s.Publisher));
    w.VarStr(Of(s.ProductName));
    w.VarStr(Of(s.ProductDescription));
    w.U8(s.Bitness);
    w.U8(s.SharedPathBase);
    w.VarStr(Of(s.SharedPath));
    w.VarStr(Of(s.SharedSubdir));
    w.WStr(WStr(s.ProductStartMenu));
    w.CStr(Str(s.DisplayVersion));
    w.WStr(WStr(s.DefaultInstallDir));
    w.WStr(WStr(s.ProductRegistry));
    w.CStr(Str(s.RegistryLines));
    w.U32(s.BitmapSize);
    w.U32(s.StretchMode);
    w.Str16(Of(s.GreetingLinkURL));
}

// The override changes only the announced number, while the real texts are still written. A count
// of -1 goes out as 0xFFFFFFFF.
void EncodeTexts(ByteWriter& w, const vd::Vector<vd::String>& texts, std::optional<int32_t> count) {
    w.U32(uint32_t(Or(count, texts.Count())));
    for (int32_t i = 0; i < texts.Count(); ++i)
        w.Str32(Of(texts[i]));
}

void EncodeMiddle(ByteWriter& w, const vd::InstallSettings& s) {
    w.CStr(Str(s.UninstallSubdir));
    w.CStr(Str(s.UninstallerFileName));
    w.CStr(Str(s.UninstallKey));
    w.CStr(Str(s.InstallDirValue));
    w.WStr(WStr(s.WindowTitle));
    w.U8(s.PictureFrame);
    w.U32(s.TitleColor);
    w.U8(s.TitleShadow);
    w.U8(s.TitlePosition);
    w.CStr(Str(s.TitleFont));
    w.U32(s.TopColor);
    w.U32(s.BottomColor);
    w.U32(uint32_t(s.BackgroundBitmap.Length()));
    // The resolution belongs to the bitmap and is left out with it; an empty bitmap is just a zero
    // length.
    if (!s.BackgroundBitmap.IsEmpty()) {
        w.Raw(Of(s.BackgroundBitmap));
        w.U32(uint32_t(s.BitmapTPI));
    }
    w.U8(s.CopyrightPos);
    if (s.CopyrightPos) {
        w.U32(s.CopyrightColor);
        w.F64(s.CopyrightSize);
        w.WStr(WStr(s.CopyrightText));
        w.CStr(Str(s.CopyrightFont));
    }
    // These fields depend on a flag in ProductFlags, which EncodeHead has already written, so a
    // decoder knows by now whether to expect them.
    if (s.Has(vd::pf::kMasterRequired)) {
        w.CStr(Str(s.MasterName));
        w.CStr(Str(s.MasterTitle));
        w.CStr(Str(s.MasterMinVersion));
    }
    w.WStr(WStr(s.DesktopFolderName));
    w.Str32(Of(s.DesktopFolderIcon));
    for (const vd::String* b :
         {&s.PreInstallBatch, &s.PostInstallBatch, &s.ExitBatch, &s.UninstallBatch1,
          &s.UninstallBatch2, &s.UpgradeBatch, &s.ReinstallBatch})
        w.CStr(Str(*b));
    w.Raw(s.HeaderCheck, 20);
    w.U32(s.ExcludedSystems);
    w.U8(s.DataBeyondImage);
    for (const vd::String* t :
         {&s.LaunchApp, &s.LaunchApp2, &s.LaunchDoc, &s.NotifyInstallURL, &s.NotifyUpgradeURL,
          &s.NotifyDowngradeURL, &s.NotifyReinstallURL, &s.NotifyURL, &s.OldVersionLimit})
        w.CStr(Str(*t));
    w.Str8(Of(s.NoDowngradeBelow));
    w.CStr(Str(s.InstallPassword));
    w.CStr(Str(s.MustUninstallBelow));
    w.CStr(Str(s.FirewallRules));
    const vd::DialogStyles& d = s.Styles;
    w.U64(uint64_t(d.ExtraSpace));
    for (int32_t v : {d.greeting, d.language, d.license, d.readme, d.installDir, d.startMenu,
                      d.progress, d.summary})
        w.U32(uint32_t(v));
    // The icon is present only with uninstall support. When the flag is off not even a zero length
    // is written.
    if (s.Has(vd::pf::kUninstallSupport)) w.Str32(Of(s.UninstallerIcon));
}

// Mixes two kinds of list: deletions and programs to close end with a marker string, while
// associations, shortcuts and uninstall values start with a count.
void EncodeLists(ByteWriter& w, const vd::InstallSettings& s, const StreamFaults& f) {
    for (int32_t i = 0; i < s.DeletionList.Count(); ++i) {
        const vd::FileDeletion& d = s.DeletionList[i];
        w.CStr(Str(d.pattern));
        w.U8(d.condition);
        w.CStr(Str(d.conditionValue));
        w.U8(d.flags);
    }
    // Without this marker the decoder has no sign of where the list stops and takes the following
    // fields for further entries.
    if (!f.omitDeletionEnd) w.CStr(vd::kDeletionListEnd);
    w.U32(uint32_t(Or(f.associationCount, s.FileAssociations.Count())));
    for (int32_t i = 0; i < s.FileAssociations.Count(); ++i) {
        const vd::FileAssociation& a = s.FileAssociations[i];
        w.U32(a.mode);
        for (const vd::String* t :
             {&a.extension, &a.fileType, &a.description, &a.verb, &a.verbLabel, &a.command})
            w.CStr(Str(*t));
        w.WStr(WStr(a.language));
        w.CStr(Str(a.icon));
    }
    w.U32(uint32_t(Or(f.shortcutCount, s.Shortcuts.Count())));
    for (int32_t i = 0; i < s.Shortcuts.Count(); ++i) {
        const vd::ShortcutEntry& e = s.Shortcuts[i];
        for (const vd::String* t : {&e.target, &e.caption, &e.icon, &e.arguments, &e.workingFolder})
            w.CStr(Str(*t));
        w.U8(e.desktop);
        w.U8(e.startMenu);
        w.U8(e.startup);
        w.CStr(Str(e.folder));
        w.U8(e.showMode);
        w.U8(e.keep);
    }
    w.WStr(WStr(s.RootShortcutCommand));
    w.CStr(Str(s.RootShortcutName));
    w.WStr(WStr(s.TaskbarPinCommand));
    w.WStr(WStr(s.TaskbarPinName));
    w.U32(uint32_t(Or(f.uninstallValueCount, s.UninstallValues.Count())));
    for (int32_t i = 0; i < s.UninstallValues.Count(); ++i) {
        const vd::UninstallValue& v = s.UninstallValues[i];
        w.CStr(Str(v.name));
        w.U8(v.kind);
        w.VarStr(Of(v.value));
    }
    w.Str16(Of(s.SupportOffer));
    w.Str32(Of(s.ProductIcon));
    for (int32_t i = 0; i < s.AutoCloseList.Count(); ++i) {
        const vd::AutoCloseEntry& e = s.AutoCloseList[i];
        w.CStr(Str(e.windowClass));
        w.CStr(Str(e.windowTitle));
        w.CStr(Str(e.displayName));
        w.U8(e.action);
        w.U8(e.when);
    }
    if (!f.omitAutoCloseEnd) w.CStr(vd::kAutoCloseListEnd);
}

// The counts can be overridden, but the loops follow the real table. An announced count above the
// real one therefore makes the decoder read past the texts into what follows.
void EncodeMessages(ByteWriter& w, const vd::MessageTable& t, const StreamFaults& f) {
    w.U8(Or(f.languageCount, uint32_t(t.LanguageCount())));
    w.U32(uint32_t(Or(f.messageCount, t.messageCount)));
    for (int32_t i = 0; i < t.LanguageCount(); ++i)
        w.WStr(WStr(t.languages[i]));
    for (int32_t i = 0; i < t.texts.Count(); ++i)
        w.WStr(WStr(t.texts[i]));
}

Bytes Deflate(const Bytes& in) {
    // compressBound gives the worst case for this input, so the buffer cannot be too small.
    // compress2 then replaces size with the length really used, and the vector is cut to it.
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, in.data(), uLong(in.size()), 9) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(size);
    return out;
}

Bytes Encipher(const Bytes& plain, const std::array<uint8_t, 8>& key) {
    vd::Blowfish bf;
    bf.SetKey(key.data(), 8);
    // The output length comes from EncipheredLength and not from the input, because the cipher
    // works on whole 8-byte blocks.
    Bytes out(vd::EncipheredLength(plain.size()));
    vd::EncipherBuffer(bf, plain.data(), plain.size(), out.data());
    return out;
}

uint32_t Sum(const Bytes& b) {
    return vd::PackageChecksum(b.data(), b.size());
}

} // namespace

// Keeps the parts in stream order and closes them with the end marker, which exposes a stream that
// was read out of step.
Bytes EncodeSettings(const vd::InstallSettings& s, const StreamFaults& f) {
    ByteWriter w;
    EncodeHead(w, s);
    EncodeTexts(w, s.LicenseTexts, f.licenseCount);
    EncodeTexts(w, s.ReadmeTexts, f.readmeCount);
    EncodeMiddle(w, s);
    EncodeLists(w, s, f);
    EncodeMessages(w, s.Messages, f);
    w.U32(Or(f.endMarker, vd::kSettingsEndMarker));
    return w.b;
}

// The data bytes have no length of their own in the record; the size list in the header supplies
// it. That is why BuildSection records f.data.size() beside each encoded record.
Bytes EncodeRecord(const FixtureRecord& r) {
    ByteWriter w;
    w.CStr(r.name);
    w.U32(r.kind);
    w.U32(r.flags);
    w.U32(r.attributes);
    uint8_t stamp[24];
    vd::DateTimeToBytes(r.stamp, stamp);
    w.Raw(stamp, 24);
    w.CStr(r.info);
    // Present when either of the two low flag bits is set: flags 6 writes the path, since 6 & 3 is
    // 2, while flags 4 leaves it out.
    if (r.flags & 3) w.CStr(r.iconPath);
    w.CStr(r.arguments);
    w.CStr(r.destination);
    w.CStr(r.workingFolder);
    if (r.kind == 11) w.U32(r.msiLevel);
    w.Raw(r.data);
    w.U32(r.dataChecksum ? *r.dataChecksum : Sum(r.data));
    return w.b;
}

Bytes StoredBlock(const Bytes& decoded, bool compress,
                  const std::optional<std::array<uint8_t, 8>>& key) {
    // The order matters: compress, then encipher, then sum. The checksum is taken over the stored
    // bytes, so it can be checked before deciphering or inflating.
    Bytes stored = compress ? Deflate(decoded) : decoded;
    if (key) stored = Encipher(stored, *key);
    ByteWriter w;
    w.U32(uint32_t(stored.size()));
    w.U32(Sum(stored));
    w.Raw(stored);
    return w.b;
}

Section BuildSection(const FixturePackage& p) {
    // Works on a copy, because the two values below follow from the fixture and must be in place
    // before the settings are encoded.
    vd::InstallSettings settings = p.settings;
    settings.Set(vd::pf::kCompressedBlocks, p.compressBlocks);
    settings.DataBeyondImage = p.dataBeyondImage ? 1 : 0;
    const Bytes stream = EncodeSettings(settings, p.streamFaults);
    // The override reaches only the header. The block is always scrambled with the true sum, so a
    // replaced key breaks both descrambling and the later checksum test.
    const uint32_t key = Or(p.settingsKey, Sum(stream));
    Bytes block = Deflate(stream);
    // The settings are either enciphered or scrambled, never both. Scramble works in place and
    // keeps the length.
    if (p.cipherKey)
        block = Encipher(block, *p.cipherKey);
    else
        vd::Scramble(block.data(), block.size(), Sum(stream));
    if (p.settingsBlock) block = *p.settingsBlock;

    std::vector<Bytes> records;
    std::vector<uint32_t> sizes;
    if (p.rawRecords) {
        records = *p.rawRecords;
        // Raw records are not parsed, so their data sizes are unknown here and count as 0 unless
        // recordSizes gives them.
        sizes.assign(records.size(), 0);
    } else {
        for (const FixtureRecord& f : p.files) {
            records.push_back(EncodeRecord(f));
            sizes.push_back(uint32_t(f.data.size()));
        }
    }
    // Replacing the list also changes recordCount, which is taken from its length unless that is
    // overridden as well.
    if (p.recordSizes) sizes = *p.recordSizes;

    ByteWriter queue; // the decoded data: length-prefixed records
    for (const Bytes& r : records) {
        queue.U32(uint32_t(r.size()));
        queue.Raw(r);
    }
    ByteWriter data;
    size_t from = 0;
    std::vector<size_t> cuts = p.blockCuts;
    // The end of the queue is the last cut, so no bytes are lost: 100 bytes with a cut at 40 give
    // blocks of 40 and 60. With neither records nor cuts there is no block at all. Cuts must
    // ascend and stay within the queue.
    if (!queue.b.empty() || !cuts.empty()) cuts.push_back(queue.b.size());
    for (size_t cut : cuts) {
        data.Raw(StoredBlock(Bytes(queue.b.begin() + from, queue.b.begin() + cut), p.compressBlocks,
                             p.cipherKey));
        from = cut;
    }
    data.Raw(p.extraData);
    // Discards the blocks built above as well as extraData.
    if (p.rawData) data.b = *p.rawData;

    uint32_t flags2 = settings.ProductFlags2 | (p.cipherKey ? vd::pf2::kCipher.mask : 0);
    ByteWriter h;
    h.U32(Or(p.magic, vd::kPackageMagic));
    h.CStr(p.version);
    h.U32(flags2);
    h.U32(Or(p.settingsSize, uint32_t(block.size())));
    h.U32(key);
    h.U32(p.stubChecksum);
    // Computed before the header is finished: 16 for the four words still to come, 4 for each size
    // and 8 for a key. With version "1.0" the part written so far is 24 bytes, so two records
    // without a key give 24 + 16 + 8 = 48.
    const size_t headerSize = h.b.size() + 16 + 4 * sizes.size() + (p.cipherKey ? 8 : 0);
    const size_t dataStart = headerSize + block.size();
    const uint32_t packageLength =
        uint32_t(p.dataBeyondImage ? dataStart : dataStart + data.b.size());
    // growDataArea goes into this length and into dataLength, so the two stay in agreement while
    // claiming more than is there.
    h.U32(Or(p.packageLength, packageLength + p.growDataArea));
    h.U32(uint32_t(Or(p.recordCount, int32_t(sizes.size()))));
    h.U32(uint32_t(Or(p.dataLength, int32_t(data.b.size() + p.growDataArea))));
    h.U32(Or(p.dataChecksum, Sum(data.b)));
    for (uint32_t size : sizes)
        h.U32(size);
    // The key sits between the size list and the settings block, as headerSize has already
    // counted.
    if (p.cipherKey) h.Raw(p.cipherKey->data(), 8);
    h.Raw(block);

    Section out;
    out.settingsKey = key;
    out.section = h.b;
    // Data beyond the image is handed back apart from the section, so that BuildImage can put it
    // after the last section.
    if (p.dataBeyondImage)
        out.beyond = data.b;
    else
        out.section.insert(out.section.end(), data.b.begin(), data.b.end());
    return out;
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would overflow
// a signed int. The caller must make sure that 4 bytes exist at this offset.
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
void PutLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void PutLe16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

namespace {

// Rounds up to a multiple of a, leaving exact multiples alone: 512 stays 512 and 513 becomes 1024
// for a = 512.
size_t Align(size_t n, size_t a) {
    return (n + a - 1) / a * a;
}

} // namespace

Image BuildImage(const FixturePackage& package, const ImageSpec& layout) {
    const Section pkg = BuildSection(package);
    const uint32_t h = layout.peOffset;
    const size_t n = layout.names.size();
    const size_t table = h + 24 + layout.optionalHeaderSize;
    // Leaves at least 80 zero bytes behind the last section entry before the headers are rounded
    // up to the file alignment.
    const size_t headers = Align(table + 40 * n + 80, 512);
    Bytes file(headers, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutLe32(file, 60, h);
    std::memcpy(&file[h], "PE\0\0", 4);
    PutLe16(file, h + 4, 0x14C);
    // An override changes the announced count only; the entries written still follow the names.
    PutLe16(file, h + 6, layout.sectionCount ? *layout.sectionCount : uint16_t(n));
    PutLe16(file, h + 20, layout.optionalHeaderSize);
    PutLe16(file, h + 24, 0x10B);
    PutLe32(file, h + 24 + 92, 16); // NumberOfRvaAndSizes

    Image image;
    uint32_t rva = 0x1000, initialized = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool isPackage = layout.names[i] == ".setup";
        Bytes content = isPackage ? pkg.section : Bytes(512, uint8_t(0x40 + i));
        // Data after the image starts right where the section's bytes end.
        const bool exact = isPackage && package.dataBeyondImage;
        const uint32_t raw = uint32_t(exact ? content.size() : Align(content.size(), 512));
        // A given offset goes into the table as it is, and the section bytes are then not written
        // at all, so the entry points wherever the test wants.
        const uint32_t offset = isPackage && layout.packageFileOffset ? *layout.packageFileOffset
                                                                      : uint32_t(file.size());
        const size_t e = table + 40 * i;
        // The name field has 8 bytes. Longer names are cut so they do not run into the virtual
        // size, and shorter ones keep the zeros already there.
        std::memcpy(&file[e], layout.names[i].data(), std::min<size_t>(8, layout.names[i].size()));
        PutLe32(file, e + 8,
                isPackage && layout.packageVirtualSize ? *layout.packageVirtualSize
                                                       : uint32_t(content.size()));
        PutLe32(file, e + 12, rva);
        PutLe32(file, e + 16, raw);
        PutLe32(file, e + 20, offset);
        if (isPackage) {
            image.packageOffset = offset;
            image.packageRawSize = raw;
        }
        if (!(isPackage && layout.packageFileOffset)) {
            // Pads to the raw size stated in the table, so that the next section begins where its
            // own entry says.
            content.resize(raw, 0);
            file.insert(file.end(), content.begin(), content.end());
        }
        // Sections are aligned to 4096 in memory but 512 in the file, so 512 raw bytes still move
        // the next address by 0x1000.
        rva += uint32_t(Align(raw, 0x1000));
        initialized += raw;
    }
    PutLe32(file, h + 32, initialized);
    PutLe32(file, h + 80, rva);
    PutLe16(file, h + 92, 2); // GUI subsystem
    file.insert(file.end(), layout.trailer.begin(), layout.trailer.end());
    file.insert(file.end(), pkg.beyond.begin(), pkg.beyond.end());
    file.insert(file.end(), layout.signatureRecord.begin(), layout.signatureRecord.end());
    if (!layout.certificate.empty()) {
        // The padding must go in first: the next line takes the current file size as the start of
        // the certificate.
        file.insert(file.end(), layout.certificatePadding, 0);
        // Entry 4 of the data directory, 8 bytes each, hence 32. Unlike the other entries it holds
        // a file offset, not a memory address.
        PutLe32(file, h + 24 + 96 + 32, uint32_t(file.size()));
        PutLe32(file, h + 24 + 96 + 36, uint32_t(layout.certificate.size()));
        file.insert(file.end(), layout.certificate.begin(), layout.certificate.end());
    }
    // Skipped when no package offset is known or it lies outside the file, since there is then no
    // stub to cut out.
    if (layout.computeStubChecksum && image.packageOffset && image.packageOffset <= file.size()) {
        // Summed as the builder sums it: before signing filled the certificate entry.
        Bytes stub(file.begin(), file.begin() + image.packageOffset);
        if (h + 24 + 96 + 40 <= stub.size()) {
            PutLe32(stub, h + 24 + 96 + 32, 0);
            PutLe32(stub, h + 24 + 96 + 36, 0);
        }
        // The sum starts at the subsystem field, so changes to earlier header bytes do not affect
        // it.
        const uint32_t sum = vd::PackageChecksum(&stub[h + 92], stub.size() - (h + 92));
        // stubChecksum is the sixth header word after the version string.
        const size_t at = image.packageOffset + 4 + package.version.size() + 1 + 12;
        if (at + 4 <= file.size()) PutLe32(file, at, sum);
    }
    image.file = std::move(file);
    return image;
}

bool TestImage::ReadAt(int64_t offset, void* dst, size_t length) {
    // Noted before the fault tests, so a read that is made to fail counts too.
    longestRead = std::max(longestRead, length);
    // The start of the read decides: one that begins before failFrom and runs across it still
    // succeeds. A failShorterThan of 0 or more limits the fault to shorter reads, and negative
    // values switch a fault off.
    if (failFrom >= 0 && offset >= failFrom &&
        (failShorterThan < 0 || int64_t(length) < failShorterThan))
        return false;
    // With 512, a read of 512 bytes at the start passes and one of 513 fails, so small header
    // reads work while loading the stub does not.
    if (failLongAtZero >= 0 && offset == 0 && int64_t(length) > failLongAtZero) return false;
    return vd::MemoryImage::ReadAt(offset, dst, length);
}

namespace {

// The context must point to an int, as the counter in Outcome does.
void CountBlock(void* context) {
    ++*static_cast<int*>(context);
}

// Sets the step name before each call, so after an error out.step tells where it arose. The order
// is needed: the header supplies what decoding the settings takes, and the settings decide how the
// stub and data area are handled.
int Steps(vd::ExecutableImage& image, const RunOptions& o, Outcome& out) {
    vd::PackageReader reader(image);
    // With both limits 0 the reader keeps its own. If one is given, the other is passed on as 0.
    if (o.settingsLimit || o.blockLimit) reader.SetDecodeLimits(o.settingsLimit, o.blockLimit);
    reader.SetBlockLoadHook(CountBlock, &out.blocksLoaded);
    reader.SetDecodeThreads(o.decodeThreads);
    out.step = "locate";
    if (int e = reader.Locate()) return e;
    out.step = "header";
    if (int e = reader.ReadHeader()) return e;
    out.step = "settings block";
    vd::PackageStream stream;
    if (int e = reader.DecodeSettingsBlock(stream)) return e;
    out.step = "settings";
    const vd::PackageHeader& h = reader.Header();
    if (int e = vd::DecodeSettings(stream, h.ProductFlags2, h.settingsKey, &out.settings, o.env))
        return e;
    const vd::InstallSettings& s = out.settings;
    out.step = "uninstaller";
    if (int e = reader.BuildUninstallerImage(s.Has(vd::pf::kCheckStubChecksum),
                                             s.DataBeyondImage != 0, &out.uninstaller))
        return e;
    out.step = "data area";
    if (int e = reader.OpenDataArea(s.DataBeyondImage != 0, s.Has(vd::pf::kCompressedBlocks)))
        return e;
    out.step = "records";
    for (int32_t i = 0; i < h.recordCount; ++i) {
        vd::FileRecord record;
        if (int e = reader.ReadFileRecord(&record)) {
            // Recorded only for a failing record; errors of the other steps leave the field as it
            // was.
            out.failedRead = reader.LastFailedRead();
            return e;
        }
        // Records read before a failure stay in the outcome, so a test can see how far reading
        // came.
        out.records.push_back(std::move(record));
    }
    out.step = "end";
    // Reports bytes left over, which can be judged only after the last record has been read.
    return reader.FinishDataArea();
}

} // namespace

// Takes an image made by the caller, so read faults set on a TestImage stay in effect.
Outcome RunPackage(vd::ExecutableImage& image, const RunOptions& options) {
    Outcome out;
    out.error = Steps(image, options, out);
    return out;
}

// For plain bytes without read faults; the temporary image lasts for this one run.
Outcome RunPackage(const Bytes& file, const RunOptions& options) {
    TestImage image(file);
    return RunPackage(image, options);
}

} // namespace pkgtest
