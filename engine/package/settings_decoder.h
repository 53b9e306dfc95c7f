#pragma once
// Decoding the settings stream into InstallSettings.
//
// With an environment the engine's rules are applied while decoding: the
// mode byte, the /n: product name, the defaults of empty fields, the
// installation folder's resolution, the placeholders of WindowTitle and the
// line breaks of the messages; the hooks run at their points. Without one
// (null) the settings come back exactly as the package holds them, which is
// what the builder's inspect and round-trip tests want. The settings checksum
// is verified either way, after ProgressAlign (the fields are read in the
// order and with the steps of settings_fields.h).

#include <stdint.h>

#include "core/string.h"
#include "package/package_stream.h"
#include "package/settings.h"

namespace vd {

struct SettingsEnvironment {
    // The command line: /a (the mode byte may change it) and /n: (utf16).
    bool automatic = false;
    String productNameOverride;

    // The machine. Folders are utf16 without a trailing backslash.
    bool buttonIconsSupported = true; // NT family above 5.2, or 5.2 of a server edition
    String windowsFolder;
    String programFiles32;
    String programFiles64;

    void* context = nullptr;
    // After ProgressAlign, unless pf::kNoBackgroundWindow: the background window.
    // `automatic` is the mode as the package has decided it by then.
    void (*createBackground)(const InstallSettings& settings, bool automatic,
                             void* context) = nullptr;
    // After Bitness when it is 1: file-system redirection off.
    void (*disableRedirection)(void* context) = nullptr;
    // %...% variables in a utf16 text, expanded in place; null leaves them.
    void (*expandVariables)(String& text, void* context) = nullptr;
};

// Reads the whole stream. productFlags2 and settingsKey come from the package
// header. Returns 0 or a corrupt-package error number (19, 24, 25, 26, 30,
// 31, 32, 36, 37, 38, 39, 41, 48, 90).
int DecodeSettings(PackageStream& stream, uint32_t productFlags2, uint32_t settingsKey,
                   InstallSettings* out, SettingsEnvironment* env);

// 0 when the whole decoded buffer sums to settingsKey, else 25.
int VerifySettingsChecksum(const PackageStream& stream, uint32_t settingsKey);

// Every "<product>", "<description>" and "<os>" replaced, in that order.
void ReplacePlaceholdersW(String& text, const String& productName, const String& description,
                          const String& windowsFolder);
void ReplacePlaceholders(String& text, const String& productName, const String& description,
                         const String& windowsFolder);

// LF, CR and LF CR become CR LF; CR LF stays (utf16).
void NormalizeLineBreaksW(String& text);

} // namespace vd
