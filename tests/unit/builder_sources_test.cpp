// File sources: folders taken recursively, globs, exclusions, a sorted order, stamps
// from the files, and the per-entry options that become each record's fields.
#include "builder_project_fixture.h"

#include "package/file_record.h"
#include "sources.h"

#include <cstring>

namespace vd::builder::testing {
namespace {

// Joins destination and name with a bar, which no Windows file name can hold, so one list
// comparison covers both fields and the order of the files. A file with no destination shows as
// "|a.txt".
std::vector<std::string> Names(const Project& p) {
    std::vector<std::string> names;
    for (auto& f : p.input.files)
        names.push_back(f.destination + "|" + f.name);
    return names;
}

// Beside the plain text files it holds a .pdb and a dot folder, which the exclusion cases below
// leave out again.
struct Tree : ScratchFolder {
    Tree() {
        // Written out of order: the result must not depend on it.
        Write("files/sub/deep/c.txt", "c");
        Write("files/sub/b.txt", "b");
        Write("files/a.txt", "a");
        Write("files/app.exe", "MZ");
        Write("files/app.pdb", "debug");
        Write("files/.git/config", "x");
    }
};

TEST(FileSources, FolderIsTakenRecursivelyInSortedOrder) {
    Tree tree;
    auto p = Load(tree, kMinimal + "[[files]]\nsource = \"files\"\n");
    // Byte order explains the list: '.' sorts before letters, so .git comes first and a.txt
    // precedes app.exe. Names are relative to the source folder and use backslashes.
    EXPECT_EQ(Names(p), (std::vector<std::string>{"|.git\\config", "|a.txt", "|app.exe", "|app.pdb",
                                                  "|sub\\b.txt", "|sub\\deep\\c.txt"}));
    // The source stays the real path on disk, while the name beside it is the relative Windows
    // form.
    EXPECT_EQ(p.input.files[4].source, tree.path() / "files/sub/b.txt");
}

struct GlobCase {
    const char* pattern;
    const char* exclude; // TOML array text
    std::vector<std::string> names;
};

TEST(FileSources, GlobsAndExclusionsSelect) {
    const GlobCase cases[] = {
        {"files/*.txt", "[]", {"|a.txt"}},
        {"files/**/*.txt", "[]", {"|a.txt", "|sub\\b.txt", "|sub\\deep\\c.txt"}},
        {"files/s?b/*", "[]", {"|sub\\b.txt"}}, // relative to the part before the first wildcard
        {"files/*/deep/*", "[]", {"|sub\\deep\\c.txt"}},
        {"files\\app.*", "[]", {"|app.exe", "|app.pdb"}},
        {"files",
         "[\"*.pdb\", \".git\"]",
         {"|a.txt", "|app.exe", "|sub\\b.txt", "|sub\\deep\\c.txt"}},
        {"files/**", "[\"sub/**\", \".*\"]", {"|a.txt", "|app.exe", "|app.pdb"}},
    };
    Tree tree;
    for (auto& c : cases) {
        // The pattern goes into a TOML literal string, in single quotes, where a backslash is an
        // ordinary character. In double quotes the "\a" of "files\app.*" would be read as an
        // escape.
        auto p = Load(tree, kMinimal + "[[files]]\nsource = '" + c.pattern +
                                "'\nexclude = " + c.exclude + "\n");
        EXPECT_EQ(Names(p), c.names) << c.pattern << " without " << c.exclude;
    }
}

TEST(FileSources, GlobMatchRules) {
    struct Match {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Match cases[] = {
        {"*.txt", "a.txt", true},    {"*.txt", "sub/a.txt", false},
        {"**/*.txt", "a.txt", true}, {"**/*.txt", "x/y/a.txt", true},
        {"a/**/b", "a/b", true},     {"a/**/b", "a/x/y/b", true},
        {"a/**", "a", true},         {"?.txt", "ab.txt", false},
        {"?.txt", "é.txt", true},    {"*a*b*", "xaxxbx", true},
        {"*a*b", "xaxxbx", false},   {"**/**/**/x", "x", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(GlobMatch(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
}

TEST(FileSources, StampsComeFromTheFilesInUtc) {
    Tree tree;
    tree.SetTime("files/a.txt", 1700000000); // 2023-11-14 22:13:20 UTC
    auto p = Load(tree, kMinimal + "[[files]]\nsource = 'files/a.txt'\n");
    // A reference is fine here because p lives on; the later stamps are copied out of temporary
    // projects instead.
    auto& stamp = p.input.files[0].stamp;
    EXPECT_EQ((std::vector<int>{stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                                stamp.second}),
              (std::vector<int>{2023, 11, 14, 22, 13, 20}));
    // SOURCE_DATE_EPOCH sets later stamps back, as reproducible builds ask.
    auto options = Quiet();
    // The variable is supplied through the options, so the test leaves the environment of its own
    // process alone. 86400 seconds is one day after the epoch, which gives 1970-01-02 00:00 for a
    // file stamped in 2023.
    options.environment = [](const std::string& n) {
        return n == "SOURCE_DATE_EPOCH" ? std::optional<std::string>("86400") : std::nullopt;
    };
    auto clamped =
        Load(tree, kMinimal + "[[files]]\nsource = 'files/a.txt'\n", options).input.files[0].stamp;
    EXPECT_EQ((std::vector<int>{clamped.year, clamped.month, clamped.day, clamped.hour}),
              (std::vector<int>{1970, 1, 2, 0}));
    auto none = Load(tree, kMinimal + "[[files]]\nsource = 'files/a.txt'\nstamp = \"none\"\n")
                    .input.files[0]
                    .stamp;
    // A month of 0 marks a missing date and a negative hour a missing time. The fixed stamp below
    // has a date but no time, so its hour is -1.
    EXPECT_EQ(none.month, 0);
    EXPECT_LT(none.hour, 0);
    auto fixed = Load(tree, kMinimal + "[[files]]\nsource = 'files/a.txt'\nstamp = 2001-02-03\n")
                     .input.files[0]
                     .stamp;
    EXPECT_EQ((std::vector<int>{fixed.year, fixed.month, fixed.day, fixed.hour}),
              (std::vector<int>{2001, 2, 3, -1}));
}

TEST(FileSources, DestinationsKeepSubfoldersOrRename) {
    Tree tree;
    struct Case {
        const char* source;
        const char* destination;
        std::vector<std::string> names;
    };
    // A folder or pattern treats the destination as a folder and repeats the subfolder in both
    // fields: deep/c.txt gives "docs\deep\" and "deep\c.txt". For a single file, a trailing slash
    // means a folder, a bare name replaces the file's own name, and a path with a file name stays
    // whole in the destination.
    const Case cases[] = {
        {"files/sub", "docs", {"docs\\|b.txt", "docs\\deep\\|deep\\c.txt"}},
        {"files/sub/**/*.txt",
         "%CommonDir%\\Docs\\",
         {"%CommonDir%\\Docs\\|b.txt", "%CommonDir%\\Docs\\deep\\|deep\\c.txt"}},
        {"files/a.txt", "renamed.txt", {"|renamed.txt"}},
        {"files/a.txt", "docs/", {"docs\\|a.txt"}},
        {"files/a.txt", "docs\\notes.txt", {"docs\\notes.txt|a.txt"}},
    };
    for (auto& c : cases) {
        auto p = Load(tree, kMinimal + "[[files]]\nsource = '" + c.source + "'\ndestination = '" +
                                c.destination + "'\n");
        EXPECT_EQ(Names(p), c.names) << c.source << " -> " << c.destination;
    }
}

TEST(FileSources, EntryOptionsBecomeRecordFields) {
    Tree tree;
    // The entries are not in alphabetical order, yet the checks below find them as written:
    // app.exe is record 0 and a.txt record 1. Sorting applies within one source, not across
    // entries.
    auto p = Load(tree, kMinimal + R"(
[[files]]
source = 'files/app.exe'
overwrite = "unless-existing-newer"
keep_on_uninstall = true
attributes = ["read-only", "hidden"]
desktop_shortcut = true
start_menu_shortcut = true
shortcut_icon = 'app.ico'
shortcut_arguments = "--start"
shortcut_working_folder = '%InstallDir%'
[[files]]
source = 'files/a.txt'
kind = "autostart"
to_uninstall_folder = true
[[files]]
source = 'files/sub/b.txt'
kind = "msi"
msi_ui_level = "full"
remove_msi_on_uninstall = false
[[files]]
source = 'files/sub/deep/c.txt'
kind = "versioned"
version = "2.0.1"
attributes = []
)");
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(p.input.files.size(), 4u);
    auto& app = p.input.files[0];
    EXPECT_EQ(app.kind, 0u);
    EXPECT_EQ(app.flags,
              16u | kRecordNeverRemove | kRecordDesktopShortcut | kRecordStartMenuShortcut);
    // Read-only is 1 and hidden is 2 among the Windows file attributes, together 3.
    EXPECT_EQ(app.attributes, 0x3u);
    EXPECT_EQ(app.info, "app"); // the caption: the file name without extension
    EXPECT_EQ(app.iconPath, "app.ico");
    EXPECT_EQ(app.arguments, "--start");
    EXPECT_EQ(app.workingFolder, "%InstallDir%");
    auto& autostart = p.input.files[1];
    EXPECT_EQ(autostart.kind, 5u);
    EXPECT_EQ(autostart.flags, kRecordInUninstallDir);
    EXPECT_EQ(autostart.info, "a");
    // An entry without the attributes key keeps those of the file, whereas the empty list of the
    // last entry means none and gives 0. The two must stay distinct.
    EXPECT_EQ(autostart.attributes, kKeepAttributes);
    auto& msi = p.input.files[2];
    EXPECT_EQ(msi.kind, 11u);
    EXPECT_EQ(msi.flags, 0u);
    // 5 is the Windows Installer's own number for its full user interface.
    EXPECT_EQ(msi.msiLevel, 5u);
    auto& versioned = p.input.files[3];
    EXPECT_EQ(versioned.info, "2.0.1");
    EXPECT_EQ(versioned.attributes, 0u);
}

TEST(FileSources, ALaterEntryTakesOverAFileInItsPlace) {
    Tree tree;
    // The first entry gives a.txt, app.exe, sub\b.txt and sub\deep\c.txt. APP.EXE takes slot 1
    // because targets are compared without regard to case, and its new spelling wins. The last
    // source is a.txt again, but under another folder, so it is added at the end.
    auto p = Load(tree, kMinimal + R"(
[[files]]
source = 'files'
exclude = [".git", "*.pdb"]
[[files]]
source = 'files/app.exe'
destination = 'APP.EXE'
start_menu_shortcut = true
shortcut = "App"
[[files]]
source = 'files/a.txt'
destination = 'copy\'
)");
    // The shortcut entry replaced the folder's app.exe where it stood; the copy is a new file.
    EXPECT_EQ(Names(p), (std::vector<std::string>{"|a.txt", "|APP.EXE", "|sub\\b.txt",
                                                  "|sub\\deep\\c.txt", "copy\\|a.txt"}));
    EXPECT_EQ(p.input.files[1].info, "App");
    // The flags come from the later entry alone.
    EXPECT_EQ(p.input.files[1].flags, kRecordStartMenuShortcut);
}

TEST(FileSources, RefuseWhatWindowsCannotHoldOrTheFuzzerMustNotReach) {
    ScratchFolder folder;
    folder.Write("many/one.exe", "1");
    folder.Write("many/two.exe", "2");
#ifndef _WIN32
    // Windows itself holds no such name (there it names a file's second stream).
    folder.Write("files/a:b.txt", "x");
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files\"\n").substr(0, 5), "4:10:");
    EXPECT_NE(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"files\"\n")
                  .find("holds a character Windows"),
              std::string::npos);
#endif
    EXPECT_EQ(
        ErrorOf(folder,
                kMinimal +
                    "[[files]]\nsource = \"many\"\nstart_menu_shortcut = true\nshortcut = \"X\"\n"),
        "6:1: \"shortcut\" names one link, but this source gives 2 files");
    auto inside = Quiet();
    // With this set, a relative path that climbs out and an absolute path each get their own
    // message. The test creates neither target.
    inside.stayInside = true;
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"../x\"\n", inside),
              "4:10: \"../x\" must stay inside the project folder");
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[[files]]\nsource = \"/etc/**\"\n", inside),
              "4:10: \"/etc/**\" must be a path inside the project folder");
}

TEST(FileSources, WindowsNameRules) {
    struct Name {
        const char* relative;
        bool fine;
    };
    // Device names are refused in either case, with an extension and as a folder in the middle of
    // a path; com10 is not a device name. A final dot or space, a bar and a control character are
    // refused too, while letters outside ASCII are fine.
    const Name names[] = {{"a.txt", true},     {"sub/dir/a.txt", true}, {"con", false},
                          {"Aux.txt", false},  {"com1.log", false},     {"com10.log", true},
                          {"a.", false},       {"a ", false},           {"a|b", false},
                          {"x/LPT9/y", false}, {"tab\there", false},    {"ünï.txt", true}};
    for (auto& n : names)
        EXPECT_EQ(WindowsNameProblem(n.relative).empty(), n.fine) << n.relative;
}

// A minimal PE32 image whose resource section holds one version resource.
std::string VersionBlock(const std::u16string& key, const std::string& value, std::uint16_t type,
                         std::uint16_t valueLength, const std::string& children) {
    // Room for the length, value length and type, filled in last because the length is known only
    // then.
    std::string b(6, '\0');
    for (char16_t c : key + u'\0')
        b += static_cast<char>(c & 0xFF), b += static_cast<char>(c >> 8);
    // The value must start on a four-byte boundary. For VS_VERSION_INFO, 6 bytes of header and 32
    // of key make 38, padded to 40.
    while (b.size() % 4)
        b += '\0';
    b += value;
    // Children start aligned as well, so the padding each child counts from its own start also
    // holds inside the parent.
    while (b.size() % 4)
        b += '\0';
    b += children;
    std::uint16_t length = static_cast<std::uint16_t>(b.size());
    std::memcpy(b.data(), &length, 2);
    std::memcpy(b.data() + 2, &valueLength, 2);
    std::memcpy(b.data() + 4, &type, 2);
    return b;
}

std::string Utf16Z(const std::u16string& s) {
    std::string out;
    for (char16_t c : s + u'\0')
        out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    return out;
}

std::string PeWithVersion(bool withStrings) {
    // The 52-byte fixed version information: signature, structure version, then the file version
    // in two halves. 0x00050006 and 0x00070008 read as 5.6.7.8.
    std::uint32_t fixed[13] = {0xFEEF04BD, 0x10000, 0x00050006, 0x00070008};
    std::string children;
    if (withStrings) {
        // Text values count their length in UTF-16 units with the final zero: 17 characters and 1
        // make 18. The binary value further down counts bytes, 52.
        auto value = VersionBlock(u"FileVersion", Utf16Z(u"1, 2, 3, 4 (beta)"), 1, 18, "");
        auto table = VersionBlock(u"040904b0", "", 1, 0, value);
        children = VersionBlock(u"StringFileInfo", "", 1, 0, table);
    }
    std::string version = VersionBlock(
        u"VS_VERSION_INFO", std::string(reinterpret_cast<char*>(fixed), 52), 0, 52, children);
    auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        std::memcpy(s.data() + at, &v, 4);
    };
    auto put16 = [](std::string& s, std::size_t at, std::uint16_t v) {
        std::memcpy(s.data() + at, &v, 2);
    };
    // Three directory levels of 16 bytes, each with one 8-byte entry, take 0x48 bytes; the 16-byte
    // data entry after them ends at 0x58, where the version block begins.
    std::string rsrc(0x58, '\0');
    // Resource type 16 is the version resource. The high bit in an entry's second field marks an
    // offset to a further directory; the language entry lacks it and so leads to the data entry.
    put16(rsrc, 14, 1), put32(rsrc, 16, 16), put32(rsrc, 20, 0x80000018);           // type 16
    put16(rsrc, 0x18 + 14, 1), put32(rsrc, 0x28, 1), put32(rsrc, 0x2C, 0x80000030); // name 1
    put16(rsrc, 0x30 + 14, 1), put32(rsrc, 0x40, 0x409), put32(rsrc, 0x44, 0x48);   // language
    // A data entry holds an address in the loaded image, not an offset in the section, hence the
    // section's address 0x1000 is added.
    put32(rsrc, 0x48, 0x1000 + 0x58), put32(rsrc, 0x4C, static_cast<std::uint32_t>(version.size()));
    rsrc += version;
    std::string pe(0x200, '\0');
    pe[0] = 'M', pe[1] = 'Z';
    put32(pe, 0x3C, 0x40);
    std::memcpy(pe.data() + 0x40, "PE\0\0", 4);
    put16(pe, 0x44, 0x14C), put16(pe, 0x46, 1), put16(pe, 0x54, 224);
    put16(pe, 0x58, 0x10B);
    put32(pe, 0x58 + 92, 16);
    // Entry 2 of the data directories, 8 bytes each, is the resource directory; it must give the
    // same address as the section header below.
    put32(pe, 0x58 + 96 + 16, 0x1000),
        put32(pe, 0x58 + 96 + 20, static_cast<std::uint32_t>(rsrc.size()));
    // The section table follows the 224-byte optional header. Its single 40-byte entry ends at
    // 0x160, inside the 0x200 bytes of headers.
    std::size_t section = 0x58 + 224;
    std::memcpy(pe.data() + section, ".rsrc", 5);
    put32(pe, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    put32(pe, section + 12, 0x1000);
    put32(pe, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    // The section's file offset equals the size of the headers, as the resources are appended
    // right behind them.
    put32(pe, section + 20, 0x200);
    return pe + rsrc;
}

// A font with just a table directory and a "name" table holding its full name.
std::string FontNamed(const std::u16string& name, const char* tag) {
    std::string f;
    auto be16 = [&](std::uint16_t v) {
        f += static_cast<char>(v >> 8), f += static_cast<char>(v & 0xFF);
    };
    auto be32 = [&](std::uint32_t v) {
        be16(static_cast<std::uint16_t>(v >> 16)), be16(static_cast<std::uint16_t>(v));
    };
    // The length is given because the TrueType tag starts with a zero byte and would otherwise be
    // taken as empty.
    f.append(tag, 4);
    be16(1), be16(0), be16(0), be16(0);
    // The table starts at 28: 12 bytes of font header and one 16-byte directory record.
    f += "name", be32(0), be32(28), be32(0);
    // The text starts 18 bytes into the table, after 6 bytes of header and one 12-byte record.
    be16(0), be16(1), be16(18); // format, count, string offset
    // Windows platform, Unicode, US English, name 4, which is the full font name. The length is in
    // bytes, two for each UTF-16 unit.
    be16(3), be16(1), be16(0x409), be16(4), be16(static_cast<std::uint16_t>(name.size() * 2)),
        be16(0);
    for (char16_t c : name)
        be16(c);
    return f;
}

TEST(FileSources, VersionsAndFontNamesAreReadFromTheFiles) {
    ScratchFolder folder;
    folder.Write("lib/strings.dll", PeWithVersion(true));
    folder.Write("lib/fixed.dll", PeWithVersion(false));
    folder.Write("lib/plain.dll", "MZ not really");
    folder.Write("fonts/sans.ttf", FontNamed(u"Example Sans Bold", "\x00\x01\x00\x00"));
    folder.Write("fonts/serif.otf", FontNamed(u"Exämple Serif", "OTTO"));
    auto p = Load(folder, kMinimal + "[[files]]\nsource = 'lib'\nkind = \"system\"\n"
                                     "[[files]]\nsource = 'fonts'\nkind = \"font\"\n");
    ASSERT_EQ(p.input.files.size(), 5u);
    // Without a string table the fixed numbers are used. strings.dll carries the same numbers, but
    // its FileVersion text wins.
    EXPECT_EQ(p.input.files[0].info, "5.6.7.8");       // fixed.dll: the fixed numbers
    // A file that merely starts with MZ gives an empty version, not an error; an unreadable font
    // below does stop the load.
    EXPECT_EQ(p.input.files[1].info, "");              // plain.dll: none
    EXPECT_EQ(p.input.files[2].info, "1.2.3.4(beta)"); // as the installer reads it
    // The suffix follows the first four bytes of the font: the version number 1.0 gives TrueType,
    // "OTTO" gives OpenType.
    EXPECT_EQ(p.input.files[3].info, "Example Sans Bold (TrueType)");
    EXPECT_EQ(p.input.files[4].info, "Exämple Serif (OpenType)");
    folder.Write("bad/x.fon", "not a font");
    auto error = ErrorOf(folder, kMinimal + "[[files]]\nsource = 'bad'\nkind = \"font\"\n");
    EXPECT_TRUE(error.starts_with("4:10: cannot read the font name of")) << error;
    EXPECT_TRUE(error.ends_with("; give it as font_name")) << error;
}

} // namespace
} // namespace vd::builder::testing
