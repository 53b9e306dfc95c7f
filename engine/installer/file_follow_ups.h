#pragma once
// The install road's follow-ups of the file loop: the rights on the product's
// folders, the fonts, the search path, Windows Installer packages and Control
// Panel applets; the pending renames aimed at the files
// just written are dropped, and the package's conditional deletions of the
// installation are carried out. The other follow-ups do what the silent ones do.
#include "operations/files.h"

namespace vd {

class InstallFileFollowUps final : public FileFollowUps {
  public:
    // Logged, never reported: the installation goes on either way.
    void GrantFolderRights(const String& folder) override;
    bool RegisterFont(const String& path, const FileRecord& record) override;
    void BroadcastFontChange() override;
    // Windows Installer's windows belong to the background window.
    void InstallMsiPackage(InstallState& state, const String& path,
                           const FileRecord& record) override;
    void RegisterApplet(InstallState& state, const String& path,
                        const FileRecord& record) override;
    void CleanPendingRenames(const Vector<String>& writtenFiles) override;
    // A date condition that is no date ends the process as a corrupt package
    // (error 65); a deletion scheduled for the restart sets the restart flag.
    void RunConditionalDeletions(InstallState& state) override;
    bool AddToSearchPath(const String& folder) override;
};

} // namespace vd
