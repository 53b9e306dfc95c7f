#pragma once
// The package of this process (Windows): the installer's own executable read
// through the portable PackageReader. Every function here ends the process
// when the package is damaged (the corrupt-package message with its number),
// missing (the no-package message) or of another version; they return only
// on success.

#include "package/file_record.h"
#include "package/package_reader.h"
#include "package/settings.h"

namespace vd {

// Opens our own file (its path, utf16) and finds the ".setup" section.
void LocatePackage(const String& ownPath);
// Checks the header and sets up the cipher.
void ReadPackageHeader();
// Decodes the settings block into the settings stream.
void DecodeSettingsBlock();
// Decodes the settings stream into InstallSettings (the engine's rules on)
// and makes its message table the source of Message(n). automatic: the
// command line's choice in, the package's mode byte applied out;
// productNameOverride: /n: (utf16, empty for none).
void DecodeSettings(bool* automatic, const String& productNameOverride);
// The language step (a dialog only through PackageHooks::languageDialog). False: cancelled.
bool ChooseLanguage(bool automatic);
// After the settings: the bytes the uninstaller is written from.
void BuildUninstallerImage();
// The data area, checked; then the file records one by one, in order.
void OpenDataArea();
// A record with much data comes streamed (FileRecord::streamed): its data is
// read with ReadRecordData as it is written, then EndRecordData checks it.
void NextFileRecord(FileRecord* out);
void ReadRecordData(uint8_t* dst, int32_t n);
// Reads what was not read of a streamed record's data and checks its sum.
void EndRecordData();
// After the last record: nothing may be left.
void FinishDataArea();

// Read after DecodeSettings.
InstallSettings& Settings();
// Whether switching off file-system redirection for a 64-bit product failed
// (reported by the install sequence), and the state to restore at the end.
bool RedirectionFailed();
void* RedirectionState();
const PackageHeader& OwnPackageHeader();
const UninstallerImage& OwnUninstallerImage();
// The data size of record `index` as the header lists it (-1 outside the list).
int32_t OwnRecordSize(int32_t index);

// The corrupt-package message with this number; ends the process.
[[noreturn]] void CorruptPackage(int error);
// Runs in CorruptPackage before its message, once: the install road takes back
// what it wrote. Null: nothing.
void SetCorruptPackageCleanup(void (*cleanup)(void* context), void* context);

// Where the later layers plug into the reading of the package. SilentPackageHooks
// does what the reading does without them: nothing, and no dialog.
class PackageHooks {
  public:
    virtual ~PackageHooks() = default;
    // Shows a fatal UTF-16 text and ends the process (the installer's error
    // box); when it returns, the core's fatal path follows.
    virtual void ShowFatal(const char16_t* text) = 0;
    // After the settings field ProgressAlign (the background window); `automatic`
    // is the mode as the package has decided it by then.
    virtual void CreateBackground(const InstallSettings& settings, bool automatic) = 0;
    // The language dialog: calls SetLanguage, returns false for Cancel.
    virtual bool LanguageDialog(int32_t preselected) = 0;
    // Receives message 0 as the background title's fallback after the language step.
    virtual void SetBackgroundTitle(const String& text) = 0;
    // %...% expansion of the default installation folder.
    virtual void ExpandVariables(String& text) = 0;
    // Each time a stored block is loaded (status message 29).
    virtual void BlockLoading() = 0;
};

class SilentPackageHooks : public PackageHooks {
  public:
    void ShowFatal(const char16_t*) override {}
    void CreateBackground(const InstallSettings&, bool) override {}
    bool LanguageDialog(int32_t) override { return true; }
    void SetBackgroundTitle(const String&) override {}
    void ExpandVariables(String&) override {}
    void BlockLoading() override {}
};
// Null: the silent behaviour. The hooks must outlive the reading.
void SetPackageHooks(PackageHooks* hooks);

} // namespace vd
