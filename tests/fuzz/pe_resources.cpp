// Fuzzes what inspect reads from an installer's program part: the resource tree,
// the program icon's group and the version resource. The input is taken three
// ways: as a resource section at RVA 0x1000, as a version resource, and as a
// whole image; none may crash, hang or read outside the input.
#include <stddef.h>
#include <stdint.h>

#include <span>

#include "branding.h"
#include "pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vd::builder;
    std::span<const uint8_t> input(data, size);
    auto look = [](const std::vector<Resource>& resources) {
        (void)ProgramIcon(resources);
        for (const Resource& r : resources)
            if (!r.type.IsName() && r.type.id == kRtVersion) try {
                    (void)ReadVersionResource(r.data);
                } catch (const ResourceError&) {
                }
    };
    try {
        look(ReadResourceSection(input, 0x1000));
    } catch (const ResourceError&) {
    }
    try {
        (void)ReadVersionResource(input);
    } catch (const ResourceError&) {
    }
    try {
        look(ReadResources(PeView(input)));
    } catch (const ResourceError&) {
    }
    return 0;
}
