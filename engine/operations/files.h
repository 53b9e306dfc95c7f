#pragma once
// Installing the package's files (Windows): the folders made before the first
// record, the record loop with its overwrite rules, the writing of one file
// with its retries, and the lists that later operations take over.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "operations/shared_dlls.h"
#include "package/date_time.h"
#include "package/file_record.h"

namespace vd {

struct InstallSettings;
struct InstallState;

class DeferredCloser;
class File;
class InstallUndo;

// A shortcut that a Program or AutoStart record asks for.
struct ShortcutRequest {
    bool desktop = false;
    bool startMenu = false;
    bool startup = false;
    bool neverRemove = false;
    String target;  // UTF-16: where the file was installed
    String caption; // UTF-8
    String icon;    // the record's texts as stored (narrow text form)
    String arguments;
    String workingFolder;
};

// What the loop leaves for the operations after it.
struct FileLists {
    // UTF-16 full paths of the files written in place, A to Z lower-cased.
    Vector<String> writtenFiles;
    // In record order, for the SharedDLLs counts.
    Vector<SharedFile> sharedFiles;
    // UTF-16 full paths.
    Vector<String> comServers;
    Vector<String> typeLibraries;
    Vector<String> drivers;
    // Narrow: "name" "file" pairs of the fonts to register.
    String fonts;
    Vector<ShortcutRequest> shortcuts;
    int32_t fontsRegistered = 0;
};

// The folders beside the installation folder that records go to (UTF-16, no
// trailing backslash), fixed before the first record by PrepareInstallFolders.
// The installation folder itself is the variables' installDir.
struct InstallFolders {
    String uninstallDir;
    String sharedDir;      // empty without uninstall support
    bool portable = false; // removable, CD or RAM-disk destination
};

// The operations that follow the written files. SilentFileFollowUps does what
// the loop does without them: nothing (a font then counts as not registered).
class FileFollowUps {
  public:
    virtual ~FileFollowUps() = default;
    // Rights on the installation folder (pf::kGrantFolderRights) and the shared one.
    virtual void GrantFolderRights(const String& folder) = 0;
    // True when the font was registered (its change is broadcast at the end).
    virtual bool RegisterFont(const String& path, const FileRecord& record) = 0;
    virtual void BroadcastFontChange() = 0;
    // Right after the record's file was written to `path`.
    virtual void InstallMsiPackage(InstallState& state, const String& path,
                                   const FileRecord& record) = 0;
    virtual void RegisterApplet(InstallState& state, const String& path,
                                const FileRecord& record) = 0;
    // Drops pending renames and deletions aimed at the files just written.
    virtual void CleanPendingRenames(const Vector<String>& writtenFiles) = 0;
    // The conditional deletions of the installation phase.
    virtual void RunConditionalDeletions(InstallState& state) = 0;
    // The installation folder on the search path (pf::kAddToSearchPath): true
    // when this call put it there, false when it was there already or the path
    // could not be changed.
    virtual bool AddToSearchPath(const String& folder) = 0;
};

class SilentFileFollowUps final : public FileFollowUps {
  public:
    void GrantFolderRights(const String&) override {}
    bool RegisterFont(const String&, const FileRecord&) override { return false; }
    void BroadcastFontChange() override {}
    void InstallMsiPackage(InstallState&, const String&, const FileRecord&) override {}
    void RegisterApplet(InstallState&, const String&, const FileRecord&) override {}
    void CleanPendingRenames(const Vector<String>&) override {}
    void RunConditionalDeletions(InstallState&) override {}
    bool AddToSearchPath(const String&) override { return false; }
};

// The uninstall data folder and the shared folder, created (failures go to the
// log), with the folder rights the package asks for; on a portable destination
// with pf::kNoUninstallOnRemovable uninstall support is switched off.
void PrepareInstallFolders(InstallState& state);

// Every record of the data area, then the end checks (80, 83), the font
// broadcast, the pending-rename cleanup and the SharedDLLs counts; progress
// 28 to 93 percent. Damaged records end the process with their number.
void InstallFiles(InstallState& state);

// The bytes a file is written from: in memory, or (bytes null) the data of the
// streamed record being read, taken from the package once, as it is written.
struct FileData {
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    bool spent = false; // streamed and read: a later attempt has nothing to write
    uint32_t sum = 0;   // streamed: the package checksum of what was written
};

// Writes the data to the open file; false with the system's error.
bool WriteFileData(File& file, FileData& data);

// Writes one file in up to three attempts, with verification when the package
// asks for it, then its stamp (when it has date and time) and attributes
// (kKeepAttributes: none). `existed`: the destination was found and compared.
// True when the file now holds the data in place. False when it failed (a text
// went to `errors`) or when it was registered for replacement at the next
// restart (`registeredForReplacement` then true). A negative size is the
// corrupt-package error 5. closer: the file loop's, whose files nothing opens
// again before the loop ends; they may be closed on its helper thread (not
// with verification or attributes to set). Null: closed at once. undo: told
// of the file when this call created it, and of the folders it made.
bool WriteInstalledFile(InstallSettings& settings, const String& path, FileData& data,
                        const DateTime& stamp, String& errors, uint32_t attributes, bool existed,
                        bool* registeredForReplacement, DeferredCloser* closer = nullptr,
                        InstallUndo* undo = nullptr);
inline bool WriteInstalledFile(InstallSettings& settings, const String& path, const uint8_t* data,
                               int32_t size, const DateTime& stamp, String& errors,
                               uint32_t attributes, bool existed, bool* registeredForReplacement) {
    FileData d{data, size};
    return WriteInstalledFile(settings, path, d, stamp, errors, attributes, existed,
                              registeredForReplacement);
}

// The stamp as the file's creation and last-write time; false when it lacks
// date or time or the file cannot take it.
bool SetFileStamp(const String& path, const DateTime& stamp);

} // namespace vd
