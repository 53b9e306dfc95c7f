// What Windows cannot take is refused while the project loads, with the limit: names of
// registry keys and values beyond 255 characters, installed paths beyond 259 with the
// default folder at its typical length, files beyond 1 GiB. What the build can go on
// with (a destination outside the installation folder, special files in a source folder)
// is a warning at the entry; a loop of links is an error.
#include "builder_project_fixture.h"

#include <cstring>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vd::builder::testing {
namespace {

// Loads small project texts from a scratch folder and checks either the error with its line and
// column or the exact list of warnings. The Limits cases run from a table through ErrorOf, with
// values on both sides of a limit where the exact boundary matters. The other tests build real
// files, FIFOs, sockets and links, because the loader looks at the file system. Expected positions
// depend on how many lines the text helpers put before the tested key, so a line added to one of
// them shifts the numbers.
std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

struct LimitCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string text; // after [product] name
    std::string want; // "loaded", or the start of "line:col: message"
    // Left out for cases that load; an empty limit skips the search for "at most".
    std::string limit = {};
};

// GoogleTest finds this by argument lookup and prints the short name instead of the whole case
// with its long texts.
void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, AreCheckedAtTheirKey) {
    ScratchFolder folder;
    // kFiles names this file as a source, so it must exist or the cases would fail for another
    // reason than their limit.
    folder.Write("files/app.exe", "MZ");
    const LimitCase& c = GetParam();
    std::string got = ErrorOf(folder, c.text);
    // Compares only the beginning, since messages repeat names and paths of hundreds of
    // characters. The full message is printed on failure.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << got;
    if (!c.limit.empty()) EXPECT_NE(got.find("at most " + c.limit), std::string::npos) << got;
}

// Must stay above kCases: both are set up at run time in the order they are written, and the
// table's texts are joined from this string.
const std::string kFiles = "[[files]]\nsource = \"files/app.exe\"\n";

std::string Named(const std::string& name, const std::string& rest = "") {
    return "[product]\nname = \"" + name + "\"\n" + rest + kFiles;
}

// "C:\Program Files (x86)\App\" is 27 characters and "\app.exe" 8, so a folder of
// 224 characters makes a path of exactly 259.
std::string WithDestination(const std::string& destination, const std::string& product = "") {
    // Without product lines the destination's quote is at 5:15. The single quotes make it a
    // literal TOML string in which backslashes stand for themselves. In the 64-bit case the folder
    // "C:\Program Files\App\" has 21 characters, so 21 + 230 + 8 is again exactly 259.
    return "[product]\nname = \"App\"\n" + product + kFiles + "destination = '" + destination +
           "'\n";
}

// The folder cases meet at one boundary: "C:\Program Files (x86)\" has 23 characters, so a name of
// 212 gives a folder of 235, which loads, and 213 gives 236, which does not.
// "C:\Users\Username\AppData\Roaming\" has 34, and 34 + 202 is 236 again. The 255 for registry
// keys applies to each level between backslashes, not to the whole key. A file type's leading "!"
// is not part of the name reported.
const LimitCase kCases[] = {
    {"ProductNameAsUninstallKey", Named(Repeat('N', 256)), "2:8: the product name is 256", "255"},
    {"ProductNameFillsTheDefaultFolder", Named(Repeat('N', 213)),
     "2:8: the installation folder \"C:\\Program Files (x86)\\NNN", "259"},
    {"LongestProductName", Named(Repeat('N', 212)), "loaded"},
    {"LongFolderWithAShortName", Named("App", "[install]\nfolder = '" + Repeat('f', 213) + "'\n"),
     "4:10: the installation folder", "259"},
    {"FolderVariableAtItsTypicalLength",
     Named("App", "[install]\nfolder = '%AppDataDir%\\" + Repeat('f', 202) + "'\n"),
     "4:10: the installation folder \"C:\\Users\\Username\\AppData\\Roaming\\fff", "259"},
    {"FolderInsideItself", Named("App", "[install]\nfolder = '%UninstallDir%\\App'\n"), "loaded"},
    {"UninstallKeyInsteadOfTheName",
     Named(Repeat('N', 300), "[install]\nfolder = 'App'\n[uninstall]\nkey = \"App\"\n"), "loaded"},
    {"UninstallKey", Named("App", "[uninstall]\nkey = \"" + Repeat('k', 256) + "\"\n"),
     "4:7: the registry key name \"kkk", "255"},
    {"PathOfExactly259", WithDestination(Repeat('d', 224) + "\\"), "loaded"},
    {"PathOf260", WithDestination(Repeat('d', 225) + "\\"),
     "5:15: the file would install as \"C:\\Program Files (x86)\\App\\ddd", "259"},
    {"PathInThe64BitFolder", WithDestination(Repeat('d', 230) + "\\", "bitness = \"64-bit\"\n"),
     "loaded"},
    {"AbsolutePath", WithDestination("C:\\" + Repeat('d', 3900) + "\\"),
     "5:15: the file would install as \"C:\\ddd", "259"},
    {"PathBelowAnUnknownVariable", WithDestination("%SharedDir%\\" + Repeat('d', 260) + "\\"),
     "5:15: the file would install as \"\\ddd", "259"},
    {"RegistryKeyLevel255",
     kMinimal + "[[registry]]\nkey = 'HKCU\\Software\\" + Repeat('k', 255) + "'\n", "loaded"},
    {"RegistryKeyLevel256",
     kMinimal + "[[registry]]\nkey = 'HKCU\\Software\\" + Repeat('k', 256) + "\\App'\n",
     "4:7: the registry key name \"kkk", "255"},
    {"RegistryValueName",
     kMinimal + "[[registry]]\nkey = 'HKCU\\Software\\App'\nname = \"" + Repeat('v', 256) + "\"\n",
     "5:8: the registry value name \"vvv", "255"},
    {"ProductRegistryKey", kMinimal + "registry_key = '" + Repeat('k', 256) + "'\n",
     "3:16: the registry key name", "255"},
    {"FolderRegistryValue",
     kMinimal + "[install]\nfolder_registry_value = 'HKLM\\Software\\App\\" + Repeat('v', 256) +
         "'\n",
     "4:25: the registry key name", "255"},
    {"UninstallValueName", kMinimal + "[[uninstall_values]]\nname = \"" + Repeat('v', 256) + "\"\n",
     "4:8: the registry value name", "255"},
    {"AssociationFileType",
     kMinimal + "[[associations]]\nextension = \".app\"\ncommand = 'app.exe'\nfile_type = \"!" +
         Repeat('t', 256) + "\"\n",
     "6:13: the registry key name \"ttt", "255"},
};
INSTANTIATE_TEST_SUITE_P(Windows, Limits, ::testing::ValuesIn(kCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST(FileLimits, AFileHoldsAtMostOneGibibyte) {
    ScratchFolder folder;
    // Sparse, so the test writes next to nothing.
    folder.Write("files/big.bin", "");
    // One byte more than 2^30, so 1,073,741,825 bytes must be refused. The source is the folder,
    // and the error still points at the source value in the project.
    fs::resize_file(folder.path() / "files/big.bin", (std::uintmax_t(1) << 30) + 1);
    std::string got = ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files\"\n");
    EXPECT_EQ(got.substr(0, 6), "4:10: ") << got;
    EXPECT_NE(got.find("is larger than 1 GiB, the most one file can hold"), std::string::npos)
        << got;
    // The same file one byte shorter loads, which shows that the limit itself is allowed.
    fs::resize_file(folder.path() / "files/big.bin", std::uintmax_t(1) << 30);
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files\"\n"), "loaded");
}

TEST(Warnings, DestinationsThatLeaveTheInstallationFolder) {
    struct Case {
        const char* destination;
        bool warns;
    };
    // What counts is where the path ends up, not whether it contains "..": "bin\..\..\" goes one
    // level in and two out, while "bin\..\app.exe" comes back to where it began. The variable is
    // matched without regard to case. Paths that start at another variable or a drive get no
    // warning.
    const Case cases[] = {
        {"..\\app.exe", true},
        {"..", true},
        {"bin\\..\\..\\", true},
        {"%InstallDir%\\..\\x\\", true},
        {"%installdir%\\..\\x\\", true},
        {"bin\\..\\app.exe", false},
        {".\\bin\\", false},
        {"%ProgramsDir%\\..\\x\\", false},
        {"C:\\..\\x\\", false},
        {"bin\\", false},
    };
    ScratchFolder folder;
    folder.Write("files/app.exe", "MZ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        Project p = Load(folder, kMinimal + kFiles + "destination = '" + c.destination + "'\n");
        // Stays empty for destinations inside the folder, so an unexpected warning fails the test
        // as well.
        std::vector<std::string> want;
        if (c.warns)
            want.push_back("project.toml:5:15: warning: the destination \"" +
                           std::string(c.destination) + "\" leaves the installation folder");
        EXPECT_EQ(Warnings(p), want);
        // The warning must not drop the file; it is still in the package.
        EXPECT_EQ(p.input.files.size(), 1u);
    }
}

// FIFOs, sockets and links made by anyone are things of POSIX file systems.
#ifndef _WIN32
TEST(Warnings, SpecialFilesInASourceAreLeftOutByName) {
    ScratchFolder folder;
    folder.Write("files/app.exe", "MZ");
    auto at = [&](const char* relative) { return (folder.path() / relative).string(); };
    ASSERT_EQ(::mkfifo(at("files/fifo").c_str(), 0600), 0);
    // Matches the exclude pattern below and must give no warning, although it is a FIFO like the
    // other one.
    ASSERT_EQ(::mkfifo(at("files/skip.pdb").c_str(), 0600), 0);
    // The target is relative to the link's own folder, where nothing of that name is created.
    fs::create_symlink("missing", folder.path() / "files/dangling");
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = at("files/socket");
    // The address holds the path in a fixed array, so a long temporary folder must end the test
    // here, before memcpy writes past it. The one byte more copied below is the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket's entry in the folder, and it remains after the descriptor is
    // closed, so the loader finds it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);

    Project p = Load(folder, kMinimal + "[[files]]\nsource = \"files\"\nexclude = [\"*.pdb\"]\n");
    ASSERT_EQ(p.input.files.size(), 1u);
    auto warning = [&](const char* relative, const char* kind) {
        return "project.toml:4:10: warning: \"" + (folder.path() / relative).generic_string() +
               "\" is " + kind + ", not a file; it is left out";
    };
    // The order is part of the check: by name, not in the order the entries were created.
    EXPECT_EQ(Warnings(p), (std::vector<std::string>{warning("files/dangling", "a link to nothing"),
                                                     warning("files/fifo", "a FIFO"),
                                                     warning("files/socket", "a socket")}));

    // Named alone, such a file is no source at all.
    std::string fifo = ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files/fifo\"\n");
    EXPECT_EQ(fifo, "4:10: \"" + (folder.path() / "files/fifo").generic_string() +
                        "\" is a FIFO, not a file or folder");
}

TEST(Errors, ALoopOfLinksIsReportedAsOne) {
    ScratchFolder folder;
    folder.Write("files/app.exe", "MZ");
    // The two links point at each other, so following either never reaches a file.
    fs::create_symlink("b", folder.path() / "files/a");
    fs::create_symlink("a", folder.path() / "files/b");
    const std::string want = "it is a loop of symbolic links";
    // Reaches the loop through a folder, by its own name and through a wildcard; each way must
    // report it at the source value.
    for (const char* source : {"files", "files/a", "files/*"}) {
        SCOPED_TRACE(source);
        std::string got = ErrorOf(folder, kMinimal + "[[files]]\nsource = \"" + source + "\"\n");
        EXPECT_EQ(got.substr(0, 6), "4:10: ") << got;
        EXPECT_NE(got.find(want), std::string::npos) << got;
    }
    // Left out by the pattern, the loop does not matter.
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files/*.exe\"\n"), "loaded");
    // An icon path is resolved apart from the file sources and must give the same explanation.
    std::string icon = ErrorOf(folder, kMinimal + "icon = \"files/a\"\n");
    EXPECT_NE(icon.find(want), std::string::npos) << icon;
}
#endif

} // namespace
} // namespace vd::builder::testing
