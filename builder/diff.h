#pragma once
// `veldrane diff A.exe B.exe`: what differs between two installers, read the
// way inspect reads them: header fields, settings (by engine name and project
// key), languages and their messages, files, and the crash-report record.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inspect.h"

namespace vd::builder {

// A value that differs; nullopt where one side does not have it. Values are
// inspect's text forms ("\"1.0\"", "27", "0x0000abcd", "yes").
struct ValueChange {
    std::string name; // "DisplayVersion", "Shortcuts[1].target", "ProductFlags.no_greeting"
    std::vector<std::string> keys; // the project keys behind it (project_keys.h)
    std::optional<std::string> before, after;
};

struct LanguageChange {
    std::string name;
    int countBefore = 0, countAfter = 0;
    std::vector<int> messages; // numbers whose text differs (or that one side lacks)
};

struct FileChange {
    std::string name, destination;
    std::vector<ValueChange> fields; // "size", "stamp", "attributes", "info", ...
};

struct InstallerDiff {
    std::vector<ValueChange> header; // "section.fileSize", "header.dataChecksum", ...
    std::vector<ValueChange> settings;
    std::vector<std::string> languagesAdded, languagesRemoved;
    std::vector<LanguageChange> languagesChanged;
    std::vector<RecordSummary> filesAdded, filesRemoved;
    std::vector<FileChange> filesChanged;
    std::vector<ValueChange> crashReport;

    bool Same() const;
};

InstallerDiff DiffInstallers(const InstallerContents& a, const InstallerContents& b);

void PrintDiffText(const InstallerDiff& d, std::ostream& out);
void PrintDiffJson(const InstallerDiff& d, std::ostream& out);

// Returns 0 when the installers are the same, 1 when they differ, 2 when one
// cannot be read or is no sound installer ("veldrane: error: ..." on err).
int DiffInstallerFiles(const std::filesystem::path& a, const std::filesystem::path& b, bool json,
                       std::ostream& out, std::ostream& err);

} // namespace vd::builder
