#pragma once
// One file of the package, as its record in the data area holds it.
//
// Record layout (u32 = unsigned 32-bit little-endian; text = bytes ended by a
// zero byte, UTF-8 or the narrow text form):
//   name            text   file name or relative path; must not be empty (70)
//   kind            u32    FileKind
//   flags           u32    kRecord* bits below
//   attributes      u32    Windows attributes, or kKeepAttributes
//   stamp           24     DateTime, UTC
//   info            text   UTF-8: version, font name, applet value or caption
//   iconPath        text   only when flags & (desktop | Start menu)
//   arguments       text
//   destination     text   override; empty for none
//   workingFolder   text
//   msiLevel        u32    only for kind MsiPackage
//   data            bytes  length taken from the header's record-size list
//   dataChecksum    u32    package checksum of data (100)

#include <stdint.h>

#include "core/string.h"
#include "core/typename.h"
#include "package/date_time.h"
#include "package/package_errors.h"

namespace vd {

enum class FileKind : uint32_t {
    Program = 0,
    Shared = 1,
    Font = 4,
    AutoStart = 5,
    System = 6,
    SystemComServer = 7,
    SystemTypeLibrary = 8,
    Versioned = 9,
    DriverInf = 10,
    MsiPackage = 11,
    ControlPanelApplet = 12,
};

// Values 2, 3 and above 12 name no kind.
bool IsValidFileKind(uint32_t kind);
// The kinds the uninstaller removes: Program, AutoStart, Versioned, DriverInf,
// MsiPackage, ControlPanelApplet.
bool IsRemovableKind(FileKind kind);
// Its name as written above ("Program", ...); "?" for an invalid value.
const char* FileKindName(uint32_t kind);

// Record flag bits.
constexpr uint32_t kRecordDesktopShortcut = 0x1;
constexpr uint32_t kRecordStartMenuShortcut = 0x2;
constexpr uint32_t kRecordShortcutMask = 0x3;
constexpr uint32_t kRecordOverwriteMask = 0x1C;
constexpr uint32_t kRecordNeverRemove = 0x20;
constexpr uint32_t kRecordInUninstallDir = 0x40;
constexpr uint32_t kRecordRemoveMsiPackage = 0x80; // MsiPackage only

constexpr uint32_t kKeepAttributes = 0xFFFFFFFFu;

enum class OverwriteMode : uint32_t {
    ByKind = 0,
    SkipAlways = 4,
    OnlyIfExists = 8,
    NeverOverwrite = 12,
    UnlessExistingNewer = 16,
};

// flags & 0x1C; the unnamed values 20, 24 and 28 act as ByKind.
OverwriteMode OverwriteModeOf(uint32_t flags);

// Largest data size of one file.
constexpr int32_t kMaxFileDataSize = 0x40000000;

struct FileRecord {
    String name;
    uint32_t kind = 0; // FileKind value; checked where the destination is chosen (110)
    uint32_t flags = 0;
    uint32_t attributes = kKeepAttributes;
    DateTime stamp;
    String info;
    String iconPath; // empty unless flags & kRecordShortcutMask
    String arguments;
    String destination;
    String workingFolder;
    uint32_t msiLevel = 0; // MsiPackage only

    // The record's bytes as delivered; the data lies inside them, unless the
    // record is streamed: its bytes then end where the data begins, and the
    // data is read from the package as it is written.
    String bytes;
    bool streamed = false;
    int32_t dataOffset = 0;
    int32_t dataSize = 0;
    uint32_t dataChecksum = 0;

    const uint8_t* Data() const { return bytes.Bytes() + dataOffset; }
    FileKind Kind() const { return FileKind(kind); }
    OverwriteMode Overwrite() const { return OverwriteModeOf(flags); }
    bool HasShortcutFields() const { return (flags & kRecordShortcutMask) != 0; }
    bool HasMsiLevel() const { return kind == uint32_t(FileKind::MsiPackage); }
};

// Reads the fields of one delivered record (taking `bytes` over); dataSize is
// the header's size for this record number. Returns 0 or a corrupt-package
// error number: 70 empty name, 71/72 size out of range, 100 data checksum,
// kErrorRecordOverrun when a field would run past the record's end.
int ParseFileRecord(String&& bytes, int32_t dataSize, FileRecord* out);
// The fields before the data of a record of recordLength bytes, of which
// `bytes` holds the first ones; the data (with its checksum) must fit in the
// record. Sets dataOffset; the checksum is not read. Errors as above.
int ParseFileRecordHead(const String& bytes, int32_t dataSize, int32_t recordLength,
                        FileRecord* out);

} // namespace vd

VD_TYPE_NAME(vd::FileRecord, "class FileRecord")
