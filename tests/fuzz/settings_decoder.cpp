// Fuzzes the settings decoder with arbitrary settings streams, with and
// without the engine's rules.
#include <stddef.h>
#include <stdint.h>

#include "package/checksum.h"
#include "package/languages.h"
#include "package/settings_decoder.h"

namespace {

void Expand(vd::String& text, void*) {
    text.ReplaceAllW(u"%X%", u"C:\\x");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // The first byte picks the mode and whether the checksum matches, so the
    // fuzzer gets past the checksum (after ProgressAlign) as often as not.
    const uint8_t mode = data[0];
    ++data;
    --size;
    vd::PackageStream stream(vd::String::FromBytes(data, int32_t(size)));
    const uint32_t key = (mode & 1) ? vd::PackageChecksum(data, size) : 0x12345678u;
    vd::SettingsEnvironment env;
    env.windowsFolder = vd::String(u"C:\\Windows");
    env.programFiles32 = vd::String(u"C:\\Program Files (x86)");
    env.programFiles64 = vd::String(u"C:\\Program Files");
    env.expandVariables = Expand;
    vd::InstallSettings settings;
    const int error = vd::DecodeSettings(stream, 0, key, &settings, (mode & 2) ? &env : nullptr);
    if (error == 0) {
        vd::SetMessageSource(&settings, env.windowsFolder);
        for (int32_t n = -1; n <= settings.Messages.messageCount; ++n)
            vd::Message(n);
        vd::PreselectLanguage(settings.Messages, vd::String(u"Deutsch (Schweiz)"));
        vd::SetMessageSource(nullptr, vd::String());
    }
    return 0;
}
