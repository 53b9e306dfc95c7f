#pragma once
// The uninstall road's run state: the options, the values of the product's
// uninstall entry, the loaded Uninstall.DAT, the failures collected on the way
// and the road's plug-ins. The road creates it at its start and passes it by
// reference; nothing else holds it.
#include <stdint.h>

#include "app/commandline.h"
#include "app/notification.h"
#include "app/prompt.h"
#include "core/registry.h"
#include "core/string.h"
#include "operations/batch_points.h"
#include "operations/pending_renames.h"
#include "operations/progress.h"
#include "operations/variables.h"
#include "package/own_package.h"
#include "package/settings.h"
#include "records/uninstall_data.h"

namespace vd {

// What the installation wrote into the uninstall entry. UTF-16 unless marked.
struct UninstallEntry {
    String keyName;     // the name below ...\Uninstall (from /u:)
    String productName; // DisplayName, else keyName
    String installDir;  // InstallLocation
    String uninstallSubdir;
    String uninstallDir; // installDir joined with uninstallSubdir
    String version;      // DisplayVersion
    String fonts;        // ProductFonts, narrow as stored
    String notifyUrl;
    String supportOffer;
    String sharedDir;
    String startMenu;
    String productRegistry;
    String sharedFiles; // narrow as stored
    uint64_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t bitness = 0;
    uint32_t shortcutMode = 0;

    bool Has(int bit) const { return (flags >> bit) & 1; }
    bool Has2(int bit) const { return (flags2 >> bit) & 1; }
    bool Is64Bit() const { return bitness == 1; }
};

// Product flag bits the uninstaller reads.
namespace uf {
constexpr int kAskEachFont = 4;
constexpr int kAutomatic = 9;
constexpr int kRemoveWholeFolder = 10;
constexpr int kSearchPathAdded = 12;
constexpr int kBackgroundPicture = 15;
constexpr int kAskEachSharedFile = 17;
constexpr int kQuietBatch1 = 26;
constexpr int kQuietBatch2 = 27;
constexpr int kNoBackgroundWindow = 29;
constexpr int kErrorBoxesWhenAutomatic = 35;
constexpr int kFullScreenBackground = 40;
constexpr int kRestartNeeded = 45;
constexpr int kNoFileNames = 49;
constexpr int kProgressDialog = 51;
constexpr int kKeepInstallLog = 54;
constexpr int kCompletionMessage2 = 18; // of ProductFlags2
constexpr int kDetailedExitCodes = 20; // of ProductFlags2
constexpr int kButtonIcons = 10;       // of ProductFlags2
} // namespace uf

// The windows the road shows outside automatic mode: the progress dialog of
// the removal, which owns the message boxes while it is open.
class UninstallWindows {
  public:
    virtual ~UninstallWindows() = default;
    // UTF-16 texts; the view to report progress to, null when none opened.
    virtual ProgressView* OpenProgress(const String& caption, const String& header1,
                                       const String& header2, const String& prompt) = 0;
    virtual void CloseProgress() = 0;
};

struct UninstallRun {
    UninstallRun(const CommandLineOptions& options, Prompt& prompt, UninstallWindows& windows,
                 BatchRunner& batches, NotificationRoutes& routes)
        : options(options), prompt(prompt), windows(windows), batches(batches), routes(routes),
          messages(Settings()) {}
    UninstallRun(const UninstallRun&) = delete;
    UninstallRun& operator=(const UninstallRun&) = delete;

    const CommandLineOptions& options; // as parsed; uninstallName names the product
    Prompt& prompt;
    UninstallWindows& windows;
    BatchRunner& batches;
    NotificationRoutes& routes;

    UninstallEntry entry;
    VariableState variables; // the entry's folders and names, for %variables%
    RegistryKey entryKey;    // open for reading and writing while the removal runs
    UninstallData data;
    // The process's settings (package/own_package.h), which the uninstaller
    // never decodes: they hold only Uninstall.DAT's [Strings] as the message
    // table Message(n) serves.
    InstallSettings& messages;
    ProgressReport progress;
    // What could not be undone (UTF-16, CR LF lines); empty: full success.
    String errors;
    PathSet deletedFiles;   // lower-cased full paths of the files deleted
    Vector<String> folders; // the removal list's folders, UTF-16
    bool automatic = false; // /a or pf::kUninstallAutomatic: no windows
    bool restartNeeded = false;
    // The user went for the support offer instead of the removal.
    bool supportTaken = false;

    // Error boxes before the removal: not in automatic mode unless the product asks.
    bool ErrorsQuiet() const { return automatic && !entry.Has(uf::kErrorBoxesWhenAutomatic); }
    RegFlags ProductView() const { return entry.Is64Bit() ? kRegView64 : RegFlags(); }
};

} // namespace vd
