// Fuzz target: the project file loader. Any input must end in a loaded project or a
// ProjectError with a place; a crash, a hang or another exception is a bug. Sources
// resolve inside a small scratch folder the target makes once.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "project.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Made on first use, removed when the fuzzer exits.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::random_device random;
        dir = fs::temp_directory_path() / ("vd-fuzz-project-" + std::to_string(random()));
        Put(dir / "files/readme.txt", "hello");
        Put(dir / "files/sub/app.exe", "MZ");
        Put(dir / "app.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, 'i'));
        Put(dir / "bg.bmp", "BM" + std::string(60, 'b'));
        Put(dir / "lang/es.toml",
            "code = \"es\"\nlanguage = \"Español\"\n[messages]\n21 = \"Error\"\n");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& Folder() {
    static const Scratch scratch;
    return scratch.dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vd::builder::LoadOptions options;
    options.stayInside = true;
    options.passwordIterations = 1;
    options.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "SETUP_PASSWORD") return "secret";
        return std::nullopt;
    };
    try {
        vd::builder::LoadProjectText(std::string_view(reinterpret_cast<const char*>(data), size),
                                     "fuzz.toml", Folder(), options);
    } catch (const vd::builder::ProjectError&) {
    }
    return 0;
}
