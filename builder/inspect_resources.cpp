#include "inspect_resources.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "branding.h"
#include "pe_resources.h"
#include "wizard_pictures.h"

namespace vd::builder {
namespace {

std::string Dotted(const std::array<std::uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

void ReportIcon(Report& r, const std::vector<Resource>& resources) {
    auto frames = ProgramIcon(resources);
    // Without a program icon the whole "icon" group is left out, rather than shown empty.
    if (!frames) return;
    r.BeginGroup("icon");
    r.BeginList("frames", frames->size());
    for (const IconFrame& f : *frames) {
        r.BeginItem();
        r.Int("width", f.Width());
        r.Int("height", f.Height());
        r.Int("bitCount", f.bitCount);
        r.Text("format", f.png ? "png" : "bitmap");
        r.Bytes("image", f.image.size());
        r.EndItem();
    }
    r.EndList();
    r.EndGroup();
}

void ReportVersion(Report& r, const std::vector<Resource>& resources) {
    // Both type and name must be numeric, the name being 1; the first match is taken.
    auto found = std::find_if(resources.begin(), resources.end(), [](const Resource& res) {
        return !res.type.IsName() && res.type.id == kRtVersion && !res.name.IsName() &&
               res.name.id == 1;
    });
    if (found == resources.end()) return;
    r.BeginGroup("version");
    // Caught here so that a bad version block does not disturb the icon already reported. The
    // block is parsed before any value is written, so the error stands alone in its group.
    try {
        VersionInfo v = ReadVersionResource(found->data);
        r.Text("fileVersion", Dotted(v.fileVersion));
        r.Text("productVersion", Dotted(v.productVersion));
        r.Text("table", v.table);
        r.BeginGroup("strings");
        for (const auto& [key, value] : v.strings)
            r.Text(key, value);
        r.EndGroup();
        std::vector<std::string> translations;
        for (std::uint32_t t : v.translations) {
            char text[24];
            // The low word is the language in hex and the high word the code page in decimal:
            // 0x04B00409 gives "0409 1200".
            std::snprintf(text, sizeof text, "%04X %u", t & 0xFFFF, t >> 16);
            translations.push_back(text);
        }
        r.TextList("translations", translations);
    } catch (const ResourceError& e) {
        r.Text("error", e.what());
    }
    r.EndGroup();
}

const Resource* FindPicture(const std::vector<Resource>& resources, int number) {
    for (const Resource& res : resources)
        if (!res.type.IsName() && res.type.id == kRtRcData && !res.name.IsName() &&
            res.name.id == number)
            return &res;
    return nullptr;
}

// The engine this builder carries, to tell a vendor's pictures from our own.
std::vector<Resource> OwnEngineResources(std::span<const std::uint8_t> engine) {
    try {
        if (!engine.empty()) return ReadResources(PeView(engine));
    } catch (const ResourceError&) {
    }
    return {};
}

void ReportPictures(Report& r, const std::vector<Resource>& resources,
                    std::span<const std::uint8_t> engine) {
    const std::vector<Resource> own = OwnEngineResources(engine);
    std::vector<std::pair<const WizardPictureKind*, const Resource*>> found;
    for (const WizardPictureKind& kind : WizardPictureKinds())
        if (const Resource* res = FindPicture(resources, kind.number)) found.emplace_back(&kind, res);
    r.BeginList("wizardPictures", found.size());
    for (auto [kind, res] : found) {
        r.BeginItem();
        r.Text("name", kind->key);
        // A picture that is not in the stored form shows as 0x0 of 0 bits.
        const StoredPictureInfo info = ReadStoredPicture(res->data).value_or(StoredPictureInfo{});
        r.Int("width", info.width);
        r.Int("height", info.height);
        r.Int("bitCount", info.bitCount);
        r.Bytes("stored", res->data.size());
        const Resource* ours = FindPicture(own, kind->number);
        r.Bool("replaced", !ours || ours->data != res->data);
        r.EndItem();
    }
    r.EndList();
}

} // namespace

void ReportResources(Report& r, std::span<const std::uint8_t> image,
                     std::span<const std::uint8_t> engine) {
    r.BeginGroup("resources");
    try {
        PeView pe(image);
        std::vector<Resource> resources = ReadResources(pe);
        ReportIcon(r, resources);
        ReportVersion(r, resources);
        ReportPictures(r, resources, engine);
    } catch (const ResourceError& e) {
        r.Text("error", e.what());
    }
    r.EndGroup();
}

} // namespace vd::builder
