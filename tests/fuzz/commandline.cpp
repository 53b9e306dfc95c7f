// Any command line, as the UTF-16 text the system would hand over.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "app/commandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> line(size / 2);
    if (!line.empty()) memcpy(line.data(), data, line.size() * 2);
    vd::CommandLineOptions options;
    vd::CommandLineResult r = vd::ParseCommandLine(line.data(), int32_t(line.size()), options);
    if (!r.Ok()) {
        vd::String usage = vd::FormatUsage(r.message, u"setup.exe");
        if (usage.LengthW() > vd::kUsageTextLimit) __builtin_trap();
    } else if (options.uninstall && options.uninstallName.IsEmpty()) {
        __builtin_trap(); // the uninstall road always has a name
    }
    return 0;
}
