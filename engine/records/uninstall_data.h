#pragma once
// UninstallData: what an installation must undo, kept in memory while it runs
// and stored in Uninstall.DAT in the uninstall data folder.
//
// Uninstall.DAT layout (narrow text, CR LF lines; the reader also takes LF, CR
// and LF CR), written whole in this order:
//   the removal list: "path" (a file), "~path" (a folder), "!root\key\value"
//   "\r\n\r\n[Strings]\r\n", then "~N\r\n<UTF-8 text>\r\n" for each number of
//       kUninstallMessageNumbers and "~999\r\n<UTF-8 window title>\r\n"
//   "\r\n\r\n[AutoClose]\r\n" + "class,title,name,action\r\n" lines (when any)
//   "\r\n\r\n[Associations]\r\n" + buffer, the same for [Firewall], [INF],
//       [MSI], [Registry], [Registry2] (each only when its buffer is not empty)
//   "\r\n\r\n[ConditionalDelete]\r\n" + "path,condition,value,flags\r\n" lines
//       of the deletions that apply at uninstallation (when any)
// Paths are in the narrow text form ("|" + UTF-8 for non-ASCII text).
// Malformed lines are skipped when reading, never an error.
#include <stdint.h>

#include "core/hashlist.h"
#include "core/string.h"
#include "core/vector.h"
#include "package/settings.h"

namespace vd {

enum RemovalKind : int {
    kRemoveFile = 0,
    kRemoveFolder = 1,
    kRemoveRegistryValue = 2,
};

// The messages the uninstaller shows, carried in [Strings] in this order; the
// window title follows as number 999.
constexpr int kUninstallMessageCount = 31;
extern const int32_t kUninstallMessageNumbers[kUninstallMessageCount];
constexpr int32_t kWindowTitleNumber = 999;

// One [Strings] entry as loaded: numbers 1 to 1000, the text in UTF-16.
struct StoredMessage {
    int32_t number = 0;
    String text;
};

struct UninstallData {
    // Written by the installation (and re-recorded by the uninstaller): the
    // removal lines in order, without their CR LF. Kept line by line so that a
    // large installation does not regrow one long buffer for every file.
    Vector<String> removals;
    // Install operations append whole CR LF lines to these.
    String associations;
    String firewall;
    String inf;
    String msi;
    String registry;
    String registry2;
    // Entries for the uninstallation; the installer keeps only those with the
    // uninstall bit, the uninstaller those it loaded.
    Vector<AutoCloseEntry> autoClose;
    // Written when they carry kDeleteDuringUninstall.
    Vector<FileDeletion> deletions;
    String windowTitle; // UTF-16, placeholders replaced
    // Set by loading: the AutoClose list, the deletions and the title are the
    // file's, not the package's.
    bool loaded = false;

    // Filled by loading (the uninstaller undoes these).
    Vector<String> removalLines;
    Vector<FileAssociation> associationList; // extension, fileType, verb, icon
    Vector<String> firewallLines;
    Vector<String> infLines;
    Vector<String> registryLines;
    Vector<String> msiLines;
    Vector<StoredMessage> messages;

    UninstallData() = default;
    UninstallData(const UninstallData&) = delete;
    UninstallData& operator=(const UninstallData&) = delete;

    // Appends one removal line. False when nothing was added: a path of three
    // characters or fewer, a folder already recorded (compared in UTF-16 without
    // regard to case), or a path that cannot be stored as one line (it holds a
    // line break or a zero, or a file path begins with "~" or "!", which would
    // read back as a folder or registry line). `path` is narrow text form.
    bool RecordRemoval(const String& path, int kind);
    // UTF-16 path, converted to the narrow text form first.
    bool RecordRemovalW(const String& path, int kind);

    // "%s~!~%s~!~%s~!~%s\r\n" on the [Associations] buffer.
    void AddAssociation(const String& extension, const String& fileType, const String& verb,
                        const String& icon);

    // Appends the removal lines of an earlier installation's file (as loaded into
    // removalLines) that this one does not record itself, compared in UTF-16
    // without regard to case, so that the removal reaches what any version left.
    void CarryEarlierRemovals(const Vector<String>& earlierLines);

    // Everything back to empty.
    void Clear();

  private:
    List<Bucket<String, bool>> recordedFolders_;
};

// The records the installer takes straight from the package: the programs to
// close that have the uninstall bit, the conditional deletions and the window
// title (its placeholders already replaced by the decoder).
void TakePackageRecords(UninstallData& data, const InstallSettings& settings);

// The whole file text. `message` gives message n (UTF-16) in the installation's
// language.
using MessageLookup = String (*)(int32_t n);
String UninstallDataText(const UninstallData& data, MessageLookup message);

// Parses a file's bytes into the loaded lists, the [Registry2] buffer, the
// AutoClose list, the deletions, the messages and the window title. Never fails.
void ParseUninstallData(const char* text, int32_t len, UninstallData& data);

// A one-language message table holding the loaded messages, so that Message(n)
// serves them in the uninstaller.
void StoreMessagesInTable(const UninstallData& data, MessageTable& table);

// Windows: the file is Uninstall.DAT in the uninstall data folder
// `uninstallFolder`. Writing replaces it in one write and leaves the system's
// last error set on failure (the caller reports it with ReportWriteFailure).
// Unless the records were loaded, WriteUninstallData takes the package's records
// first (TakePackageRecords).
String UninstallDataPath(const String& uninstallFolder);
bool WriteUninstallData(const String& path, UninstallData& data, const InstallSettings& settings);
bool WriteUninstallDataTo(const String& path, const UninstallData& data);
// Reads and parses `path` (UTF-16) into `data` and marks it loaded; a file
// error code.
int LoadUninstallData(const String& path, UninstallData& data);
// The removal lines of the Uninstall.DAT at `path`, when there is one, carried
// into `data` (CarryEarlierRemovals).
void CarryEarlierRemovalsFrom(const String& path, UninstallData& data);

} // namespace vd
