#include "package/own_package.h"

#include <windows.h>

#include "core/build_info.h"
#include "core/fatal.h"
#include "core/file.h"
#include "core/fsredirect.h"
#include "core/osinfo.h"
#include "core/sysfolders.h"
#include "core/win.h"
#include "package/languages.h"
#include "package/settings_decoder.h"

namespace vd {
namespace {

const char kNoPackageText[] = "This program performs installations and uninstallations.\r\n"
                              "There is no installation data present.\r\n"
                              "No uninstallation parameters were specified.\r\n\r\n"
                              "You should not delete this program or execute it directly.";

// Used while the package has no message 13 to offer, for instance when damage is found before its
// settings are decoded.
const char kCorruptFormat[] =
    "This installation program is corrupt.  This is usually caused by a faulty download, but "
    "it can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: %d";

// Its three conversions take the program title, the package's version and the title again, in that
// order.
const char kVersionFormat[] = "The installer version (" VD_VERSION ") does not match the version "
                              "of %s (%s).  Close all applications and reinstall %s.";

// The same number as Msg::kInstallerDamaged.
constexpr int kCorruptMessage = 13;
// Stands in the version message, which can come before any package text.
const char kProgramTitle[] = VD_PROGRAM_TITLE;

// Our executable: reads go to its file, the section comes from its loaded image.
class OwnImage : public ExecutableImage {
  public:
    // Opened by LocatePackage; FileSize and ReadAt depend on it.
    File file;

    int64_t FileSize() override { return file.Size(); }

    bool ReadAt(int64_t offset, void* dst, size_t length) override {
        if (!file.SeekTo64(offset)) return false;
        uint8_t* p = static_cast<uint8_t*>(dst);
        while (length > 0) {
            // File::Read takes a 32-bit count, so long reads go in steps of at most 1 GiB: 2.5 GiB
            // becomes 1, 1 and 0.5.
            const int32_t n = length > (1u << 30) ? (1 << 30) : int32_t(length);
            if (!file.Read(p, n)) return false;
            p += n;
            length -= size_t(n);
        }
        return true;
    }

    // Only what the loader mapped: the section must lie inside SizeOfImage.
    const uint8_t* MapSection(uint32_t virtualAddress, int64_t, uint32_t size) override {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
        const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const IMAGE_NT_HEADERS* nt =
            reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        // Added in 64 bits, because a 32-bit sum could wrap and pass: 0xFFFFF000 + 0x2000 would
        // come out as 0x1000.
        if (uint64_t(virtualAddress) + size > nt->OptionalHeader.SizeOfImage) return nullptr;
        // Points into the loaded module itself, so there is nothing to release.
        return base + virtualAddress;
    }
};

struct OwnPackage {
    OwnImage image;
    // Built from image, which must therefore stay declared above it.
    PackageReader reader{image};
    PackageStream stream;
    InstallSettings settings;
    UninstallerImage uninstaller;
    PackageHooks* hooks = nullptr;
    void (*cleanup)(void*) = nullptr;
    void* cleanupContext = nullptr;
    void* redirection = nullptr;
    bool redirectionFailed = false;
};

// Process-wide: the image this process runs from. On the heap: a static object
// with a vtable inside is stored in the executable whole, cipher tables included.
OwnPackage& Own() {
    // Never deleted, so references handed out by Settings and the other accessors stay valid until
    // the process ends.
    static OwnPackage* package = new OwnPackage;
    return *package;
}

// Passes 0 through and does not return for anything else. Three codes have texts of their own
// here; the remaining ones go to CorruptPackage and so through the cleanup.
void Check(int result) {
    if (result == 0) return;
    if (result == kPackageMissing) FatalText(kNoPackageText);
    if (result == kPackageVersionMismatch)
        FatalError(kVersionFormat, kProgramTitle, Own().reader.Header().version.CStr(),
                   kProgramTitle);
    if (result == kPackageDataReadFailed) {
        // The reader remembers the size and position of the read that failed, which the bare error
        // number cannot tell.
        const FailedRead& f = Own().reader.LastFailedRead();
        FatalError("Error code 2: failed to read archive data\r\nsize=%d pos=%d", int(f.size),
                   int(f.offset));
    }
    CorruptPackage(result);
}

String LocaleLanguageName() {
    char16_t name[128] = {};
    // On failure the name is empty, and PreselectLanguage then falls back to English.
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNATIVELANGNAME, W(name), 128)) return String();
    return String(name);
}

// Dialog buttons with icons need NT above 5.2, or 5.2 as a server.
bool ButtonIconsSupported() {
    const OsVersionRecord& v = OsInfo();
    if (!IsNtFamily()) return false;
    // Examples: 4.0 and 5.1 give false, 5.2 gives true unless the product type is 1, and 6.0 gives
    // true.
    if (v.major != 5) return v.major > 5;
    return v.minor > 2 || (v.minor == 2 && v.productType != 1);
}

void CreateBackground(const InstallSettings& s, bool automatic, void*) {
    if (PackageHooks* hooks = Own().hooks) hooks->CreateBackground(s, automatic);
}

void DisableRedirection(void*) {
    OwnPackage& p = Own();
    // A failure is only noted, not fatal; the decoding of the settings goes on.
    p.redirectionFailed = !DisableFsRedirection(&p.redirection);
}

void ExpandVariables(String& text, void*) {
    if (PackageHooks* hooks = Own().hooks) hooks->ExpandVariables(text);
}

void BlockLoading(void*) {
    if (PackageHooks* hooks = Own().hooks) hooks->BlockLoading();
}

} // namespace

[[noreturn]] void CorruptPackage(int error) {
    OwnPackage& p = Own();
    if (void (*cleanup)(void*) = p.cleanup) {
        p.cleanup = nullptr; // a second damage found while cleaning only reports
        cleanup(p.cleanupContext);
    }
    String text = Message(kCorruptMessage);
    // Without package text the built-in English one is shown, and the ShowFatal hook is not
    // called.
    if (text.IsEmpty()) FatalError(kCorruptFormat, error);
    // The package's text is never a format: only its "%d" takes the number.
    String number;
    number.AppendIntW(error);
    text.ReplaceAllW(u"%d", number.WStr());
    if (PackageHooks* hooks = Own().hooks) hooks->ShowFatal(text.WStr());
    FatalTextW(text.WStr());
}

void SetCorruptPackageCleanup(void (*cleanup)(void*), void* context) {
    Own().cleanup = cleanup;
    Own().cleanupContext = context;
}

void SetPackageHooks(PackageHooks* hooks) {
    Own().hooks = hooks;
}

void LocatePackage(const String& path) {
    OwnPackage& p = Own();
    const int code = p.image.file.OpenW(path.WStr(), FileMode::kOpenExisting | FileMode::kNoWrite |
                                                         FileMode::kShareRead);
    if (code != kFileOk)
        FatalError("Error code 1: The installer could not open itself.\r\nFilename: %s\r\n"
                   "Error #%d: %s",
                   p.image.file.NarrowName().CStr(), code, FileErrorText(code));
    // The forwarder finds the hooks when a block loads, so SetPackageHooks may also be called
    // later.
    p.reader.SetBlockLoadHook(BlockLoading, nullptr);
    Check(p.reader.Locate());
}

void ReadPackageHeader() {
    Check(Own().reader.ReadHeader());
}

void DecodeSettingsBlock() {
    OwnPackage& p = Own();
    Check(p.reader.DecodeSettingsBlock(p.stream));
}

void DecodeSettings(bool* automatic, const String& productNameOverride) {
    OwnPackage& p = Own();
    SettingsEnvironment env;
    // Carries the command line's choice in; the caller's variable is written back only once the
    // settings and the header check have passed.
    env.automatic = *automatic;
    env.productNameOverride = productNameOverride;
    env.buttonIconsSupported = ButtonIconsSupported();
    env.windowsFolder = WindowsFolder();
    env.programFiles32 = ProgramFilesFolder(kViewBits32);
    env.programFiles64 = ProgramFilesFolder(kViewBits64);
    env.createBackground = CreateBackground;
    env.disableRedirection = DisableRedirection;
    env.expandVariables = ExpandVariables;
    const PackageHeader& h = p.reader.Header();
    const int result =
        vd::DecodeSettings(p.stream, h.ProductFlags2, h.settingsKey, &p.settings, &env);
    // The table is there even when a later field failed: message 13 may be in it.
    SetMessageSource(&p.settings, env.windowsFolder);
    // A failure ends the process here, so the header check below only ever sees completely decoded
    // settings.
    Check(result);
    // Covered by the settings checksum, so whatever it says of the header holds.
    if (p.reader.CheckHeaderFields(p.settings.HeaderCheck) == HeaderCheckState::Damaged)
        CorruptPackage(kErrorHeaderCheck);
    *automatic = env.automatic;
    p.stream.Adopt(String()); // read once; the memory goes back
}

bool ChooseLanguage(bool automatic) {
    OwnPackage& p = Own();
    LanguageStep step;
    step.automatic = automatic;
    step.localeLanguageName = LocaleLanguageName();
    step.context = &p;
    // Without hooks both callbacks stay null: the preselected language is taken unasked and no
    // title is set.
    if (p.hooks) {
        // A lambda that becomes a plain function pointer cannot capture p, so it goes through
        // Own() again.
        step.dialog = [](int32_t preselected, void*) {
            return Own().hooks->LanguageDialog(preselected);
        };
        step.setTitle = [](const String& text, void*) { Own().hooks->SetBackgroundTitle(text); };
    }
    // Calls the overload for LanguageStep, which does the choosing; this one only gathers its
    // input.
    return ChooseLanguage(step);
}

void BuildUninstallerImage() {
    OwnPackage& p = Own();
    // Both choices come from the settings, so DecodeSettings must have run before.
    Check(p.reader.BuildUninstallerImage(p.settings.Has(pf::kCheckStubChecksum),
                                         p.settings.DataBeyondImage != 0, &p.uninstaller));
}

// Workers inflate the blocks while this thread writes the files; one
// processor is left for the writing, and beyond three workers the writing is
// what limits.
int32_t DecodeThreads() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int32_t processors = int32_t(info.dwNumberOfProcessors);
    // One processor gives 0 workers, two give 1, four give 3, and sixteen still give 3.
    return processors <= 1 ? 0 : processors - 1 < 3 ? processors - 1 : 3;
}

void OpenDataArea() {
    OwnPackage& p = Own();
    p.reader.SetDecodeThreads(DecodeThreads());
    // Where the data lies and whether it is stored in compressed blocks are read from the
    // settings, so these must be decoded first.
    Check(p.reader.OpenDataArea(p.settings.DataBeyondImage != 0,
                                p.settings.Has(pf::kCompressedBlocks)));
}

void NextFileRecord(FileRecord* out) {
    Check(Own().reader.BeginFileRecord(out));
}

void ReadRecordData(uint8_t* dst, int32_t n) {
    Check(Own().reader.ReadRecordData(dst, n));
}

void EndRecordData() {
    Check(Own().reader.EndRecordData());
}

void FinishDataArea() {
    // The workers are stopped before the end of the data is judged.
    Own().reader.StopDecoding();
    Check(Own().reader.FinishDataArea());
}

InstallSettings& Settings() {
    // A modifiable reference to the one shared copy: a change made through it is seen by every
    // later reader, Message included.
    return Own().settings;
}

bool RedirectionFailed() {
    return Own().redirectionFailed;
}

void* RedirectionState() {
    return Own().redirection;
}

const PackageHeader& OwnPackageHeader() {
    return Own().reader.Header();
}

int32_t OwnRecordSize(int32_t index) {
    return Own().reader.RecordSize(index);
}

const UninstallerImage& OwnUninstallerImage() {
    return Own().uninstaller;
}

} // namespace vd
