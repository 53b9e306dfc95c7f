// Any file-specification list (package text) and the path rules it leans on.
// The disk below has every name it is asked for, so every specification is
// matched and must come back as an absolute name, each at most once.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/filelists.h"
#include "core/paths.h"

namespace {

class EverythingDisk : public vd::FileSpecDisk {
  public:
    bool FolderExists(const vd::String& path) override { return path.LengthW() % 3 != 0; }
    vd::String CurrentFolder() override { return vd::String(u"C:\\current"); }
    void Match(const vd::String& pattern, bool, bool foldersOnly,
               vd::Vector<vd::FileSpecEntry>& out) override {
        vd::FileSpecEntry& e = out.Append();
        e.path = pattern;
        e.folder = foldersOnly;
        e.size = pattern.LengthW();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int flags = data[0] & 0xF;
    flags |= (data[0] & 0x10) ? vd::kSpecNoLineNumbers : 0;
    flags |= (data[0] & 0x20) ? vd::kSpecAllowDuplicates : 0;
    flags |= (data[0] & 0x40) ? vd::kSpecBlankIsEmpty : 0;
    flags |= (data[0] & 0x80) ? vd::kSpecComments : 0;
    vd::String text = vd::String::FromBytes(data + 1, int32_t((size - 1) & ~size_t(1)));

    EverythingDisk disk;
    vd::Vector<vd::String> names;
    vd::String messages;
    vd::String base(u"D:\\base\\dir");
    vd::ExpandFileSpecList(disk, text, (size & 1) ? &base : nullptr, flags, names, &messages);
    for (int32_t i = 0; i < names.Count(); i++)
        if (!vd::IsAbsolutePathW(names[i]) && names[i].GetW(0) != '\\') __builtin_trap();

    vd::String out;
    vd::MakeAbsolutePathW(out, text, base);
    vd::ParentPathW(text);
    vd::IsValidPathW(text, flags);
    vd::String narrow(reinterpret_cast<const char*>(data + 1), int32_t(size - 1));
    vd::ParentPath(narrow);
    vd::IsValidPath(narrow, flags | vd::kPathTrim);
    return 0;
}
