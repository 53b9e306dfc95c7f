// What loads but likely does not do what was meant is a warning at its place: unknown
// %Variables%, targets no file installs, two files for one place, passwords in the
// project or asked for where nobody can answer, a package without files.
#include "builder_project_fixture.h"

namespace vd::builder::testing {
namespace {

struct Case {
    const char* name;
    std::string text; // after [product] and a [[files]] entry for app.exe (lines 1 to 4)
    // warnings in file order; "{dir}" stands for the project's folder
    std::vector<std::string> warnings;
};

const std::string kApp = kMinimal + "[[files]]\nsource = \"files/app.exe\"\n";

// Builds the expected text for an unknown variable; without a suggestion the "did you mean" part
// is left out, as for "Foo", which has no near match.
std::string Variable(const char* name, const char* suggestion = nullptr) {
    std::string text = "\"%" + std::string(name) +
                       "%\" is no variable of the installer nor of Windows' usual environment";
    if (suggestion) text += " (did you mean \"%" + std::string(suggestion) + "%\"?)";
    return text;
}

const Case kCases[] = {
    {"KnownVariablesInAnyCase",
     "[install]\nfolder = '%programfiles(x86)%\\%ProductName%'\n[[shortcuts]]\n"
     "target = '%InstallDir%\\app.exe'\narguments = '%1 \"%*\" %USERPROFILE% %temp% 100%'\n",
     {}},
    {"UnknownVariables",
     "[install]\nfolder = '%ProgramFile%\\App'\n[[shortcuts]]\ntarget = '%InstallDir%\\app.exe'\n"
     "working_folder = '%Foo%\\%oldversionmajor%'\n",
     {"6:10: " + Variable("ProgramFile", "ProgramFiles"), "9:18: " + Variable("Foo"),
      "9:18: " + Variable("oldversionmajor", "OldVersionMajor")}},
    {"UnknownVariableInADestination",
     "destination = '%InstalDir%\\bin\\'\n",
     {"5:15: " + Variable("InstalDir", "InstallDir")}},
    {"TargetsNoFileInstalls",
     "[finish]\nopen_program = '%InstallDir%\\App.exe'\nrun_program = '\"%InstallDir%\\run.exe\" "
     "/x'\n"
     "[[shortcuts]]\ntarget = '%InstallDir%\\missing.exe'\n[[shortcuts]]\n"
     "target = '%InstallDir%\\uninstall\\uninstall.exe'\n[[shortcuts]]\n"
     "target = '%InstallDir%\\%Version%\\x.exe'\n[[shortcuts]]\ntarget = '%SystemDir%\\cmd.exe'\n"
     "[[associations]]\nextension = '.a'\ncommand = '\"%InstallDir%\\app.exe\" \"%1\"'\n"
     "[[associations]]\nextension = '.b'\ncommand = '%InstallDir%\\b.exe %1'\n",
     {"7:15: the program to run \"%InstallDir%\\run.exe\" is no file the package installs",
      "9:10: the shortcut's target \"%InstallDir%\\missing.exe\" is no file the package installs",
      "21:11: the association's program \"%InstallDir%\\b.exe\" is no file the package installs"}},
    {"TwoSourcesForOnePlace",
     "[[files]]\nsource = 'other/app.exe'\ndestination = '%InstallDir%\\app.exe'\n"
     "[[files]]\nsource = 'files/app.exe'\nkind = 'program'\n",
     {"6:10: \"{dir}/other/app.exe\" installs where \"{dir}/files/app.exe\" (line 4) does; the "
      "later one is kept",
      "9:10: \"{dir}/files/app.exe\" installs where \"{dir}/other/app.exe\" (line 6) does; the "
      "later one is kept"}},
    {"PasswordInTheProject",
     "[install]\npassword = 'secret'\nmode = 'automatic'\n",
     {"6:12: the password is written in the project, where whoever reads the project reads it; "
      "name an environment variable with password_env",
      "7:8: an installation in automatic mode asks nothing, so it cannot ask for the password and "
      "stops before installing"}},
    {"PasswordFromTheEnvironment", "[install]\npassword_env = 'PW'\n", {}},
};

class ProjectWarnings : public ::testing::TestWithParam<Case> {};

TEST_P(ProjectWarnings, AreReportedAtTheirPlace) {
    ScratchFolder folder;
    folder.Write("files/app.exe", "MZ");
    // TwoSourcesForOnePlace needs a second existing file that can be sent to the same destination.
    folder.Write("other/app.exe", "MZ2");
    auto options = Quiet();
    // PW has to be set for PasswordFromTheEnvironment, whose point is that a password named this
    // way brings no warning.
    options.environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "PW" ? std::optional<std::string>("secret") : std::nullopt;
    };
    Project p = Load(folder, kApp + GetParam().text, options);
    // The expected texts are copied because the parameter is const and the folder's path is known
    // only now.
    std::vector<std::string> got, want = GetParam().warnings;
    // A warning may name the folder twice, as when two sources collide, so the search repeats
    // until no "{dir}" is left; 5 is the length of that marker.
    for (auto& w : want)
        for (auto at = w.find("{dir}"); at != std::string::npos; at = w.find("{dir}"))
            w.replace(at, 5, folder.path().generic_string());
    for (auto& w : p.warnings)
        got.push_back(std::to_string(w.place.line) + ":" + std::to_string(w.place.column) + ": " +
                      w.text);
    EXPECT_EQ(got, want);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectWarnings, ::testing::ValuesIn(kCases),
                         [](auto& info) { return std::string(info.param.name); });

// This warning concerns the project as a whole, so it carries the file's name but no line or
// column.
TEST(EmptyPackage, IsAWarning) {
    ScratchFolder folder;
    EXPECT_EQ(Warnings(Load(folder, kMinimal)),
              (std::vector<std::string>{
                  "project.toml: warning: the project installs no files: add a [[files]] entry"}));
}

} // namespace
} // namespace vd::builder::testing
