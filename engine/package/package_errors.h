#pragma once
// Corrupt-package error numbers. Every package check returns 0 when the
// package is sound, or one of these; the engine shows the number in the
// corrupt-package message and ends, the builder's inspect prints it.
//
//   Locating the section and reading the header
//      9  the .setup section has no file offset
//     10  the section's file offset cannot be reached
//     20  bad magic
//     22  settingsSize outside 1..52,428,799
//     27  negative recordCount
//     28  a record size outside 0..0x40000000
//     29  negative dataLength
//     43  PE header offset unreadable or outside 64..4096
//     44  section count unreadable or outside 4..99
//     45  negative packageLength
//     49  * the header, its size list, the cipher key or the settings block
//           runs past the end of the section
//     53  * a section-table entry cannot be read
//     54  * the section lies (partly) beyond the end of the file
//     64  * the uninstaller's signature record at the end is damaged
//     66  * the header check in the settings (header_check.h) does not match
//           ProductFlags2, the record count, the record sizes or the cipher key
//   Settings block and settings
//     19  PauseCount above 9,999
//     24  more than 20 licence texts
//     25  settings checksum differs from settingsKey
//     26  more than 20 read-me texts
//     30  language count outside 1..200
//     31  message count outside 1..10,000
//     32  end marker missing
//     36  more than 1,000 file associations
//     37  more than 1,000 uninstall values
//     38  deletion list without end within 1,001 entries
//     39  BitmapSize above 100
//     41  list of programs to close without end within 1,000 entries
//     47  settings block does not inflate
//     48  more than 1,000 shortcuts
//   Uninstaller image
//     35  the bytes before the section cannot be read
//     40  stub checksum differs
//     42  the bytes after the section cannot be read
//     58  * the PE headers to rewrite do not lie inside the stub
//   Data area and file records
//     46  data area length differs from dataLength
//     50  * a data area inside the image runs past the end of the section
//     55  data area checksum differs
//     56  * a record length above kMaxRecordLength
//     57  * a record's length prefix is split across stored blocks
//     59  * a stored block larger than any block the engine can decode
//     60  a stored block does not inflate
//     61  storedSize of 0 or less
//     62  stored block checksum differs
//     63  storedSize larger than what is left
//     51  * a record's fields run past the end of the record
//     70  empty file name
//     71  negative data size
//     72  data size above 0x40000000
//     80  bytes left in the data area after the last record
//     83  bytes left in the record queue after the last record
//   Operations
//     90  a firewall rule that is not four ";" fields (checked with the
//           settings, before anything is installed)
//    100  file data checksum differs
//    110  unknown file kind (raised where the destination is chosen)
// Numbers marked * are this program's own: reads that would leave the section
// or the record, which must be refused rather than performed.

#include <stdint.h>

namespace vd {

constexpr int kErrorNoFileOffset = 9;
constexpr int kErrorSeekSection = 10;
constexpr int kErrorPauseCount = 19;
constexpr int kErrorMagic = 20;
constexpr int kErrorSettingsSize = 22;
constexpr int kErrorLicenseCount = 24;
constexpr int kErrorSettingsChecksum = 25;
constexpr int kErrorReadmeCount = 26;
constexpr int kErrorRecordCount = 27;
constexpr int kErrorRecordSize = 28;
constexpr int kErrorDataLength = 29;
constexpr int kErrorLanguageCount = 30;
constexpr int kErrorMessageCount = 31;
constexpr int kErrorEndMarker = 32;
constexpr int kErrorStubRead = 35;
constexpr int kErrorAssociationCount = 36;
constexpr int kErrorUninstallValueCount = 37;
constexpr int kErrorDeletionList = 38;
constexpr int kErrorBitmapSize = 39;
constexpr int kErrorStubChecksum = 40;
constexpr int kErrorAutoCloseList = 41;
constexpr int kErrorTrailerRead = 42;
constexpr int kErrorPeOffset = 43;
constexpr int kErrorSectionCount = 44;
constexpr int kErrorPackageLength = 45;
constexpr int kErrorDataAreaLength = 46;
constexpr int kErrorSettingsInflate = 47;
constexpr int kErrorShortcutCount = 48;
constexpr int kErrorHeaderOverrun = 49;
constexpr int kErrorDataOutsideSection = 50;
constexpr int kErrorRecordOverrun = 51;
constexpr int kErrorSectionEntry = 53;
constexpr int kErrorSectionBeyondFile = 54;
constexpr int kErrorDataChecksum = 55;
constexpr int kErrorHeaderCheck = 66;
constexpr int kErrorRecordTooLong = 56;
constexpr int kErrorSplitRecordLength = 57;
constexpr int kErrorStubLayout = 58;
constexpr int kErrorStoredBlockTooLong = 59;
constexpr int kErrorBlockInflate = 60;
constexpr int kErrorStoredSize = 61;
constexpr int kErrorBlockChecksum = 62;
constexpr int kErrorBlockTooLarge = 63;
constexpr int kErrorSignatureRecord = 64;
constexpr int kErrorEmptyFileName = 70;
constexpr int kErrorNegativeFileSize = 71;
constexpr int kErrorFileTooLarge = 72;
constexpr int kErrorDataLeft = 80;
constexpr int kErrorQueueLeft = 83;
constexpr int kErrorFirewallRule = 90;
constexpr int kErrorFileChecksum = 100;
constexpr int kErrorFileKind = 110;

// Results that are not corrupt-package numbers.
constexpr int kPackageMissing = -1;         // no ".setup" section: the no-package message
constexpr int kPackageVersionMismatch = -2; // the header's version is not ours
constexpr int kPackageDataReadFailed = -3;  // reading the data area from the file failed

// A record's length may exceed the largest file by this much (its texts);
// a longer one is refused before blocks are queued for it.
constexpr int32_t kMaxRecordFieldBytes = 0x100000;
constexpr int32_t kMaxRecordLength = 0x40000000 + kMaxRecordFieldBytes;

} // namespace vd
