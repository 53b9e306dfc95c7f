#pragma once
// %Name% variables in package texts: a fixed table of 43 tokens, applied in
// table order to the whole text, then the system's environment expansion.
//
// Rules (portable, tested on the host):
// - Each token replaces every occurrence left to right without overlap; the
//   search goes on after the replaced token, so an inserted value is never
//   searched again for the same token. Later tokens do see values inserted by
//   earlier ones.
// - Tokens match without regard to ASCII letter case, except %OldVersionMajor%
//   and %OldVersionMinor%, which match only as spelt.
// - Values are looked up afresh at each call, through a VariableSource.
// - The environment step may fail or overflow; the text of the token step is
//   kept then.
#include <stdint.h>

#include "core/string.h"
#include "core/sysfolders.h"

namespace vd {

struct InstallSettings;

// The tokens, in the order they are applied.
enum class Variable : uint8_t {
    AppDataAllDir,
    AppDataDir,
    Bits,
    BootDrive,
    CommonDir,
    CommonDir32,
    CommonDir64,
    DesktopAllDir,
    DesktopDir,
    DeviceDir,
    DocumentAllDir,
    DocumentDir,
    FavoritesAllDir,
    FavoritesDir,
    FontDir,
    Inetpub,
    InstallDir,
    InstallDrive,
    InstallerDir,
    InstallerDrive,
    InstallerFilename,
    InstallerFilepath,
    MediaDir,
    OldVersion,
    OldVersionMajor,
    OldVersionMinor,
    ProductName,
    ProgramsDir,
    ProgramsDir32,
    ProgramsDir64,
    SharedDir,
    SMProgramsAllDir,
    SMProgramsDir,
    StartMenuAllDir,
    StartMenuChosen,
    StartMenuDir,
    StartupAllDir,
    StartupDir,
    SystemDir,
    Temp,
    UninstallDir,
    Version,
    WinDir,
    Count
};
constexpr int kVariableCount = int(Variable::Count);

struct VariableToken {
    const char* text; // "%AppDataAllDir%"
    bool exactCase;
};
extern const VariableToken kVariableTokens[kVariableCount];

// The installation's side of the values (all UTF-16), kept current by the road
// that owns them (the install road's in its InstallRun).
struct VariableState {
    String installDir;
    String productName;
    String version;
    String oldVersion; // DisplayVersion of the installation being replaced; may be empty
    String sharedDir;
    String startMenuGroup;
    String uninstallSubdir;
    bool allUsersShortcuts = false; // shortcut mode 1
    bool is64BitInstall = false;    // package bitness 1
};

// Product name, version, uninstall sub-folder, shortcut mode and bitness.
void FillVariableStateFromSettings(VariableState& state, const InstallSettings& settings);

// The installation folder joined with the uninstall sub-folder (the folder
// itself when there is none).
String UninstallFolderOf(const VariableState& state);

// Where the values come from. Each call of the expander asks again.
class VariableSource {
  public:
    virtual ~VariableSource() = default;
    virtual const VariableState& Installation() = 0;
    // UTF-16 full path of the running installer.
    virtual String InstallerPath() = 0;
    // The system-folder lookups: never empty, no trailing backslash but a root's.
    virtual String Folder(SpecialFolder folder) = 0;
    virtual String ProgramFiles(int view) = 0; // FolderView
    virtual String CommonFiles(int view) = 0;
    virtual bool Is64BitWindows() = 0;
    virtual char BootDriveLetter() = 0;
    // As the system returns them (the temporary folder may be empty or end in a
    // backslash). `ansi`: the ANSI functions' text; otherwise UTF-16.
    virtual String SystemFolder(bool ansi) = 0;
    virtual String WindowsFolder(bool ansi) = 0;
    virtual String TempFolder(bool ansi) = 0;
    // ExpandEnvironmentStrings on UTF-16 text, or on ANSI text when `ansi`.
    virtual bool ExpandEnvironment(const String& text, String& out, bool ansi) = 0;
};

// The value of one token: UTF-16, or the narrow value (folders in the narrow
// text form, names and versions as code page 1252 copies, the system, Windows
// and temporary folders in the ANSI code page).
String VariableValue(VariableSource& source, Variable v);
String VariableValueNarrow(VariableSource& source, Variable v);

// UTF-16 text in place.
void ExpandVariablesWith(VariableSource& source, String& text);
// Narrow text in place. The tokens are replaced byte for byte with the narrow
// values; when that mixes encodings (an ANSI name inside "|" + UTF-8 text, a
// "|" value in the middle of a text, a name the copy lost characters of), the
// result is the UTF-16 expansion in the narrow text form instead, so the text
// always reads back as what the UTF-16 form gives.
void ExpandVariablesNarrowWith(VariableSource& source, String& text);

// Windows: this machine's values with the installation's `state`.
class MachineVariables final : public VariableSource {
  public:
    explicit MachineVariables(const VariableState& state) : state_(state) {}
    const VariableState& Installation() override { return state_; }
    String InstallerPath() override;
    String Folder(SpecialFolder folder) override;
    String ProgramFiles(int view) override;
    String CommonFiles(int view) override;
    bool Is64BitWindows() override;
    char BootDriveLetter() override;
    String SystemFolder(bool ansi) override;
    String WindowsFolder(bool ansi) override;
    String TempFolder(bool ansi) override;
    bool ExpandEnvironment(const String& text, String& out, bool ansi) override;

  private:
    const VariableState& state_;
};

// The expansions with MachineVariables of `state` (Windows).
void ExpandVariables(const VariableState& state, String& text);
void ExpandVariablesNarrow(const VariableState& state, String& text);

} // namespace vd
