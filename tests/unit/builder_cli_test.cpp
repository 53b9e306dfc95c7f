// The command line: exit codes, messages, `new`, and the progress line.
#include "builder_project_fixture.h"

#include "cli.h"
#include "core/build_info.h"
#include "new_project.h"
#include "progress.h"

#include <sstream>

namespace vd::builder::testing {
namespace {

// What one run of the command line left behind, with normal output and errors apart so that a test
// can tell which stream a text went to.
struct Run {
    int code;
    std::string out, err;
};

Run Cli(std::vector<std::string> args, std::span<const std::uint8_t> engine = {}) {
    // RunCli expects the program's name first, as in argv. The default empty engine acts as a
    // builder that carries none.
    args.insert(args.begin(), "veldrane");
    std::ostringstream out, err;
    int code = RunCli(args, engine, {out, err, false});
    return {code, out.str(), err.str()};
}

TEST(Cli, UsageMistakesExitWithTwo) {
    // Covers no command at all, an unknown command or option, too few or too many files, an option
    // without its value, an option given twice and an option that belongs to another command.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"compile", "x.toml"},
        {"build"},
        {"build", "a.toml", "b.toml"},
        {"build", "a.toml", "--fast"},
        {"build", "a.toml", "-o"},
        {"build", "a.toml", "-o", "x", "-o", "y"},
        {"inspect"},
        {"inspect", "setup.exe", "-o", "x"},
        {"new"},
        {"sign"},
        {"sign", "setup.exe"},
        {"sign", "setup.exe", "--certificate"},
        {"sign", "setup.exe", "--certificate", "a.p12", "--certificate", "b.p12"},
        {"sign", "setup.exe", "--certificate", "a.p12", "--password", "s3cret"},
        {"sign", "a.exe", "b.exe", "--certificate", "a.p12"},
    };
    for (auto& args : mistakes) {
        auto run = Cli(args);
        EXPECT_EQ(run.code, kExitUsage) << ::testing::PrintToString(args);
        EXPECT_TRUE(run.err.starts_with("veldrane: error: ")) << run.err;
        // One line of what is wrong, one that points to the help.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_NE(run.err.find(" --help\" for the usage\n"), std::string::npos) << run.err;
    }
}

TEST(Cli, HelpAndVersion) {
    auto help = Cli({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_NE(help.out.find("veldrane inspect SETUP.exe [--json]"), std::string::npos);
    auto version = Cli({"--version"});
    EXPECT_EQ(version.code, kExitOk);
    EXPECT_EQ(version.out, std::string("veldrane ") + VD_VERSION + "\n");
}

TEST(Cli, ProjectErrorsAreCompilerStyleAndExitWithOne) {
    ScratchFolder folder;
    // The error is at 4:1 because the minimal project takes two lines and [wizard] is the third.
    // The path is repeated just as it was given.
    auto file = folder.Write("project.toml", kMinimal + "[wizard]\ncolour = 1\n").string();
    auto run = Cli({"build", file});
    EXPECT_EQ(run.code, kExitError);
    EXPECT_EQ(run.err, file + ":4:1: error: unknown key \"colour\" in [wizard]\n");
    // Nothing was read, so the message has the path but no line and column.
    auto missing = Cli({"build", (folder.path() / "none.toml").string()});
    EXPECT_EQ(missing.code, kExitError);
    EXPECT_EQ(missing.err, (folder.path() / "none.toml").string() +
                               ": error: cannot open file: No such file or directory\n");
    auto ok = folder.Write("ok.toml", kMinimal).string();
    // Having no files is only a warning and the build goes on to the missing engine. That error
    // starts with the program's name because the project is not at fault.
    auto noEngine = Cli({"build", ok});
    EXPECT_EQ(noEngine.code, kExitError);
    EXPECT_EQ(
        noEngine.err,
        ok +
            ": warning: the project installs no files: add a [[files]] entry\n"
            "veldrane: error: this builder carries no engine; name one with --engine ENGINE.exe\n");
}

TEST(NewProject, LoadsAndInstallsItsFilesFolder) {
    ScratchFolder folder;
    auto dir = folder.path() / "hello";
    auto run = Cli({"new", dir.string()});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    auto project = LoadProject(dir / "project.toml", "project.toml", Quiet());
    // The product name comes from the folder's name, with a capital letter.
    EXPECT_EQ(Wide(project.input.settings.ProductName), "Hello");
    ASSERT_EQ(project.input.files.size(), 1u);
    EXPECT_EQ(project.input.files[0].name, "readme.txt");
    EXPECT_EQ(project.input.files[0].source, dir / "files" / "readme.txt");
    EXPECT_EQ(project.output, dir / "setup.exe");
    // Files added later under files/ are picked up, subfolders included.
    std::ofstream(dir / "files" / "more.txt") << "x";
    // The stream does not create folders, so this has to come before guide.txt is written. Each
    // temporary stream closes at the end of its statement, so the files are complete when the
    // project is loaded.
    std::filesystem::create_directories(dir / "files" / "docs");
    std::ofstream(dir / "files" / "docs" / "guide.txt") << "y";
    // readme.txt, more.txt and docs/guide.txt.
    EXPECT_EQ(LoadProject(dir / "project.toml", "project.toml", Quiet()).input.files.size(), 3u);
    // A second run leaves the project alone.
    auto again = Cli({"new", dir.string()});
    EXPECT_EQ(again.code, kExitError);
    EXPECT_NE(again.err.find("already exists"), std::string::npos);
}

TEST(NewProject, StarterTextLoadsWithEveryCommentedKeyEnabled) {
    // Uncommenting a suggested line must give a valid project, not a TOML error.
    std::string text = StarterProjectText("Demo");
    std::string enabled;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Takes "# " off lines that look like a key with a value. Those that name an icon, another
        // file or a password variable stay comments, since this test provides none of them. The
        // [[shortcuts]] heading has no " = " and needs its own branch, or its keys would land in
        // the table before it.
        if (line.starts_with("# ") && line.find(" = ") != std::string::npos &&
            line.find("password_env") == std::string::npos &&
            line.find("icon") == std::string::npos && line.find("file = ") == std::string::npos)
            line = line.substr(2);
        else if (line == "# [[shortcuts]]")
            line = "[[shortcuts]]";
        enabled += line + "\n";
    }
    ScratchFolder folder;
    folder.Write("files/readme.txt", "x");
    // ErrorOf answers "loaded" when there is no error; otherwise the comparison shows the message,
    // followed by the text that caused it.
    EXPECT_EQ(ErrorOf(folder, enabled), "loaded") << enabled;
}

TEST(Progress, LineFitsTheTerminal) {
    // For a width of 60 the line has 59 characters: 11 up to the bracket, a bar of 26 and 22 after
    // it. Half done fills 13 of the 26.
    EXPECT_EQ(TerminalProgress::Line("setup.exe", 50ull << 20, 100ull << 20, 60),
              "setup.exe [" + std::string(13, '#') + std::string(13, '.') +
                  "]  50%  50.0/100.0 MiB");
    EXPECT_EQ(TerminalProgress::Line("setup.exe", 0, 100ull << 20, 60).size(),
              59u); // one short of the edge
    // The name alone has 27 characters, so it cannot stay whole beside the figures. Only the
    // length is checked, not what gives way.
    auto narrow = TerminalProgress::Line("a-very-long-output-name.exe", 1, 2, 30);
    EXPECT_LT(narrow.size(), 30u);
}

} // namespace
} // namespace vd::builder::testing
