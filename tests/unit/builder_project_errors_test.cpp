// A bad project file is refused with the place of the fault and a message that says
// what to change, never with a crash or a silently ignored setting.
#include "builder_project_fixture.h"

namespace vd::builder::testing {
namespace {

// One project text and the error it must give. The name becomes part of the gtest name, so it may
// hold only letters, digits and underscores and must be unique within its array.
struct BadProject {
    const char* name;
    std::string text;
    // Two forms are special: "loaded" means the text must be accepted, and an ending of "..."
    // means that only the text before it is compared.
    std::string error; // "line:col: message"
};

// gtest finds this function by argument lookup and prints a parameter with it; otherwise a failing
// case would show the raw bytes of the struct.
void PrintTo(const BadProject& bad, std::ostream* out) {
    *out << bad.name;
}

// This class hides the exception vd::builder::ProjectErrors within this namespace, so the catch
// further down gives the full name. The namespace is itself called testing, so gtest's own has to
// be written ::testing.
class ProjectErrors : public ::testing::TestWithParam<BadProject> {};

TEST_P(ProjectErrors, ReportsPlaceAndText) {
    ScratchFolder folder;
    // Cases that need an existing file use this one. It holds only "MZ", so it can be a source in
    // [[files]] and also a file of the wrong kind where a bitmap or an icon is wanted.
    folder.Write("files/app.exe", "MZ");
    // A message ending in "..." names a scratch path; its start is compared.
    const std::string& want = GetParam().error;
    std::string got = ErrorOf(folder, GetParam().text);
    // If the reported text is shorter than the prefix, substr returns what there is and the
    // comparison fails without an exception.
    if (want.ends_with("..."))
        EXPECT_EQ(got.substr(0, want.size() - 3), want.substr(0, want.size() - 3)) << got;
    else
        EXPECT_EQ(got, want);
}

const std::string P = kMinimal; // lines 1 and 2

// Lines and columns count from 1, and a parse error points at the character where reading failed:
// "[product" has eight characters, so the missing bracket is reported at 1:9. An unknown key is
// reported at its name, which in a header comes after the bracket, hence 3:2 for [wizzard].
// NoProduct has no character to point at and gets 0:0.
const BadProject kSyntaxAndKeys[] = {
    {"Unclosed", "[product\nname = \"App\"\n",
     "1:9: error while parsing table header: expected ']', saw '\\n'"},
    {"InvalidUtf8", "[product]\nname = \"\xff\"\n", "2:8: encountered invalid utf-8 sequence"},
    {"TooManyDots",
     "[product]\nname = \"App\"\n[a" +
         [] {
             std::string s;
             for (int i = 0; i < 5000; ++i)
                 s += ".a";
             return s;
         }() +
         "]\n",
     "3:8195: too many dotted keys or decimal points (more than 4096)"},
    {"NonAsciiBareKey", P + "[wizard]\nßtitle = 1\n",
     "4:1: characters beyond ASCII belong in quoted strings or comments"},
    // The parser once met "©" here in a state where it tests for Unicode blanks.
    {"NonAsciiAfterSign", P + "[background]\ncopyright =+\"\u00a9 x\"\n",
     "4:12: error while parsing value: could not determine value type"},
    {"NonAsciiInComment", P + "# Grüße\n[wizard]\ntitle = \"Grüße\"\n", "loaded"},
    {"UnknownKey", P + "[wizard]\ncolour = 1\n", "4:1: unknown key \"colour\" in [wizard]"},
    {"Misspelt", P + "[wizard]\ngreting = true\n",
     "4:1: unknown key \"greting\" in [wizard] (did you mean \"greeting\"?)"},
    {"UnknownSection", P + "[wizzard]\n",
     "3:2: unknown key \"wizzard\" in the top level (did you mean \"wizard\"?)"},
    {"MisspeltRequired", P + "[[files]]\nsorce = \"files\"\n",
     "4:1: unknown key \"sorce\" in [[files]] (did you mean \"source\"?)"},
    {"NoProduct", "[install]\npause = 1\n",
     "0:0: the project needs a product name: [product] name = \"...\""},
};
// The last argument names each test after its case instead of its index, so that one can be picked
// by filter, as in SyntaxAndKeys/ProjectErrors.ReportsPlaceAndText/Unclosed.
INSTANTIATE_TEST_SUITE_P(SyntaxAndKeys, ProjectErrors, ::testing::ValuesIn(kSyntaxAndKeys),
                         [](auto& info) { return std::string(info.param.name); });

// A value of the wrong type or out of range is reported where the value starts, not the key: in
// "pause = 1.5" that is column 9. Several cases sit one step past a limit, such as 10000 for 9999,
// 101 for 100 and 256 bytes for 255, so they fail if it is raised. NotCodePage has two letters
// that code page 1252 lacks, Ł and ź, and the message names the first.
const BadProject kTypesAndRanges[] = {
    {"NameNotString", "[product]\nname = 5\n", "2:8: \"name\" must be a string, not an integer"},
    {"BoolAsText", P + "[wizard]\ngreeting = \"yes\"\n",
     "4:12: \"greeting\" must be true or false, not a string"},
    {"FloatForInteger", P + "[install]\npause = 1.5\n",
     "4:9: \"pause\" must be an integer, not a decimal number"},
    {"PauseTooLong", P + "[install]\npause = 10000\n", "4:9: \"pause\" must be from 0 to 9999"},
    {"ImageSize", P + "[background]\nimage_size = 101\n",
     "4:14: \"image_size\" must be from 0 to 100"},
    {"TitleSize", P + "[background]\ntitle_size = 0\n",
     "4:14: \"title_size\" must be from 0.1 to 20"},
    {"Choice", P + "bitness = \"128-bit\"\n",
     "3:11: \"128-bit\" is not a valid bitness; use \"any\", \"64-bit\" or \"32-bit\""},
    {"Color", P + "[background]\ntop_color = \"blue\"\n",
     "4:13: \"top_color\" must be a colour written \"#RRGGBB\""},
    {"TooManyLicenses",
     P +
         [] {
             std::string s;
             for (int i = 0; i < 21; ++i)
                 s += "[[licenses]]\ntext = \"x\"\n";
             return s;
         }(),
     "43:1: too many [[licenses]] entries (at most 20)"},
    {"NotCodePage", P + "[background]\ntitle = \"Łódź\"\n",
     "4:9: \"title\" holds U+0141 (\"Ł\"), which code page 1252 has no place for"},
    {"NulCharacter", P + "[background]\ntitle = \"a\\u0000b\"\n",
     "4:9: \"title\" must not contain a NUL character"},
    {"ShortVersionField",
     P + "[existing]\nno_downgrade_below = \"" + std::string(256, '1') + "\"\n",
     "4:22: \"no_downgrade_below\" is too long (256 bytes stored; at most 255)"},
};
INSTANTIATE_TEST_SUITE_P(TypesAndRanges, ProjectErrors, ::testing::ValuesIn(kTypesAndRanges),
                         [](auto& info) { return std::string(info.param.name); });

// An entry that lacks something is reported at its header, hence 3:1, and a bad value at the
// value. Backslashes are escaped for C++ and again for TOML's double-quoted strings, so four of
// them stand for one in the setting; TOML's single-quoted strings, as in RegistryDword, need only
// the C++ pair. UnsetPasswordVariable passes only while SETUP_PASSWORD is absent from the
// environment of the test run.
const BadProject kRules[] = {
    {"SlashInName", "[product]\nname = \"A/B\"\n",
     "2:8: \"name\" must not contain \\ / : * ? \" < > |"},
    {"MasterFolder", P + "[install]\nfolder = \"<master>\"\n",
     "4:10: the folder \"<master>\" is the master product's, so it needs a [master] table"},
    {"SharedRights", P + "[install]\ngrant_shared_folder_rights = true\n",
     "4:30: \"grant_shared_folder_rights\" takes effect only with grant_folder_rights = true"},
    {"BothPasswords", P + "[install]\npassword = \"a\"\npassword_env = \"B\"\n",
     "5:1: give \"password\" or \"password_env\", not both"},
    {"UnsetPasswordVariable", P + "[install]\npassword_env = \"SETUP_PASSWORD\"\n",
     "4:16: the environment variable SETUP_PASSWORD that should hold the password is not set"},
    {"LongPassword", P + "[install]\npassword = \"" + std::string(65, 'p') + "\"\n",
     "4:12: the password is longer than the 64 characters its page accepts"},
    {"ContradictoryUninstall",
     P + "[existing]\nmust_uninstall = false\nmust_uninstall_below = \"2\"\n",
     "5:24: \"must_uninstall_below\" needs must_uninstall = true"},
    {"StartMenuFolder", P + "[start_menu]\nfolder = \"\\\\Tools\"\n",
     "4:10: a Start menu folder must not contain / \" < > | * ? : ; nor begin with \\ or hold "
     "\\\\"},
    {"UninstallerName", P + "[uninstall]\nprogram = \"bin\\\\u.exe\"\n",
     "4:11: \"program\" must be a plain file name, such as \"uninstall.exe\""},
    {"RegistryRoot", P + "[[registry]]\nkey = \"HKXX\\\\Software\"\n",
     "4:7: \"HKXX\\Software\" must begin with a registry root: HKLM, HKCU, HKCR, HKU, HKCC, HKDD "
     "or "
     "HKAU (every user)"},
    {"RegistryDword",
     P + "[[registry]]\nkey = 'HKCU\\S'\nname = \"n\"\ntype = \"dword\"\ndata = \"x\"\n",
     "7:8: a dword is a decimal number, such as 42"},
    {"RegistryTypeWithoutName", P + "[[registry]]\nkey = 'HKCU\\S'\ntype = \"dword\"\n",
     "5:1: \"type\" needs a value \"name\" (\"\" for the default value)"},
    {"BatchNumber", P + "[batch]\nexit = 5\n",
     "4:8: \"exit\" must be a script (a string) or a table with script or file"},
    {"FilesNotArray", P + "[files]\nsource = \"files\"\n",
     "3:1: \"files\" must be an array of tables ([[files]]), not a table"},
    {"FirewallNeither", P + "[[firewall]]\nname = \"x\"\n",
     "3:1: a [[firewall]] entry needs either a \"port\" or a \"program\""},
    {"FirewallSemicolon", P + "[[firewall]]\nport = 80\nname = \"a;b\"\n",
     "5:8: \"name\" must not contain \";\" or line breaks"},
    {"FirewallPort", P + "[[firewall]]\nport = 70000\nname = \"x\"\n",
     "4:8: \"port\" must be from 1 to 65535"},
    {"ShortcutNoLink", P + "[[shortcuts]]\ntarget = \"a.exe\"\nstart_menu = false\n",
     "3:1: this shortcut makes no link: set desktop, start_menu, startup or folder"},
    {"DeletionNeedsDate", P + "[[deletions]]\npath = \"*.tmp\"\ncondition = \"modified-on\"\n",
     "3:1: this condition needs a date \"value\", such as 2024-05-01"},
    {"DeletionListEnd", P + "[[deletions]]\npath = \"~~THE END~~\"\n",
     "4:8: this path is reserved; it ends the list"},
    {"CloseNothing", P + "[[close_programs]]\nname = \"App\"\n",
     "3:1: a [[close_programs]] entry needs a window_class or a window_title"},
    {"CloseAskWithoutName", P + "[[close_programs]]\nwindow_class = \"AppWnd\"\n",
     "3:1: asking the user to close a program needs its \"name\""},
    {"UninstallDword",
     P + "[[uninstall_values]]\nname = \"N\"\ntype = \"dword\"\nvalue = \"ten\"\n",
     "6:9: a dword value is a number"},
    {"AssociationLanguage",
     P + "[[associations]]\nextension = \".x\"\ncommand = \"a\"\nlanguage = \"Deutsch\"\n",
     "6:12: \"Deutsch\" is not one of the installer's languages"},
    {"LicenseBoth", P + "[[licenses]]\ntext = \"a\"\nfile = \"b\"\n",
     "3:1: a [[licenses]] entry needs either a \"file\" or a \"text\""},
    {"BitmapNotBmp", P + "[background]\nimage = \"files/app.exe\"\n",
     "4:9: the background image must be a Windows bitmap (.bmp)"},
    {"IconNotIco", P + "icon = \"files/app.exe\"\n", "3:8: \"icon\" must name an icon file (.ico)"},
    {"MissingIcon", P + "icon = \"nothing.ico\"\n", "3:8: no such file: \"..."},
};
INSTANTIATE_TEST_SUITE_P(Rules, ProjectErrors, ::testing::ValuesIn(kRules),
                         [](auto& info) { return std::string(info.param.name); });

// Message numbers run from 0 to 113, so 114 is the first that does not exist. Placeholders must
// agree in number, kind and order: message 19 has %s, %c, %s, so a text without the %c is refused.
// SigningPassword, SigningVariableName and SigningTimestamp name files/app.exe as the certificate
// because it exists; a missing file would be an error of its own.
const BadProject kFilesAndMessages[] = {
    {"NoSuchSource", P + "[[files]]\nsource = \"missing\"\n",
     "4:10: no such file or folder: \"..."},
    {"GlobMatchesNothing", P + "[[files]]\nsource = \"files/*.dll\"\n",
     "4:10: \"files/*.dll\" matches no files"},
    {"KindKey", P + "[[files]]\nsource = \"files\"\nfont_name = \"F\"\n",
     "5:1: \"font_name\" applies only to font files, not to program files"},
    {"Kind", P + "[[files]]\nsource = \"files\"\nkind = \"library\"\n",
     "5:8: \"library\" is not a file kind; use program, shared, font, autostart, system, "
     "com-server, type-library, versioned, driver, msi or control-panel"},
    {"UninstallFolderAndDestination",
     P + "[[files]]\nsource = \"files\"\nto_uninstall_folder = true\ndestination = \"bin\"\n",
     "5:1: \"to_uninstall_folder\" cannot be combined with a destination"},
    {"MessageNumber", P + "[messages.en]\n114 = \"x\"\n",
     "4:1: the installer has no message 114 (its messages are 0 to 113)"},
    {"MessageKey", P + "[messages.en]\ntitle = \"x\"\n",
     "4:1: message keys are numbers; \"title\" is not one"},
    {"Placeholders", P + "[messages.en]\n19 = \"Need %s on %s\"\n",
     "4:6: message 19 must keep the placeholders of the default text in the same order (%s, %c, "
     "%s); it has %s, %s (write %% for a percent sign)"},
    {"PlaceholderInPlainText", P + "[messages.en]\n54 = \"Copying %s\"\n",
     "4:6: message 54 is shown as written, so \"%s\" would not be filled in (write %% for a "
     "percent sign)"},
    {"MessagesForUnusedLanguage", P + "[messages.de]\n1 = \"Hallo\"\n",
     "3:11: [messages.de] is for a language the installer does not carry; add \"de\" to "
     "[languages] use"},
    {"UnknownLanguage", P + "[languages]\nuse = [\"en\", \"xx\"]\n",
     "4:7: no language \"xx\"; there are en, de, fr and those of [languages] files"},
    {"LanguageTwice", P + "[languages]\nuse = [\"de\", \"de\"]\n", "4:7: \"de\" is listed twice"},
    {"SigningPassword", P + "[signing]\ncertificate = \"files/app.exe\"\npassword = \"s3cret\"\n",
     "5:1: the key's password does not belong in the project file; name the environment "
     "variable that holds it with password_env"},
    {"SigningWithoutCertificate", P + "[signing]\npassword_env = \"PW\"\n",
     "3:1: [signing] needs a certificate (a .p12/.pfx file, or a PEM certificate with its key)"},
    {"SigningCertificateMissing", P + "[signing]\ncertificate = \"code.p12\"\n",
     "4:15: no such file: \"..."},
    {"SigningVariableName",
     P + "[signing]\ncertificate = \"files/app.exe\"\npassword_env = \"$PW\"\n",
     "5:16: \"$PW\" is no environment variable name (letters, digits and _)"},
    {"SigningTimestamp",
     P + "[signing]\ncertificate = \"files/app.exe\"\ntimestamp = \"tsa.example\"\n",
     "5:13: \"timestamp\" must be an http:// or https:// address"},
};
INSTANTIATE_TEST_SUITE_P(FilesAndMessages, ProjectErrors, ::testing::ValuesIn(kFilesAndMessages),
                         [](auto& info) { return std::string(info.param.name); });

// One run reports the errors that do not depend on each other: the first of each table
// and of each list entry, and every unknown key. What later checks build on (the
// product's name) stops the run.
TEST(ManyErrors, IndependentOnesAreReportedTogether) {
    struct Case {
        const char* name;
        std::string text;
        // These stand in the order of reporting, which need not be the order of lines: the unknown
        // top-level key at 1:1 comes after the errors of the tables.
        std::vector<std::string> errors;
    };
    const std::string P = kMinimal;
    const Case cases[] = {
        {"KeysAndValuesInSeveralTables",
         "colour = 1\n" + P +
             "size = 2\n[install]\nmode = \"fast\"\npause = -1\n[wizard]\n"
             "titel = \"x\"\ngreting = true\n",
         {"4:1: unknown key \"size\" in [product]",
          "6:8: \"fast\" is not a valid mode; use \"command-line\", \"automatic\" or "
          "\"interactive\"",
          "9:1: unknown key \"titel\" in [wizard] (did you mean \"title\"?)",
          "10:1: unknown key \"greting\" in [wizard] (did you mean \"greeting\"?)",
          "1:1: unknown key \"colour\" in the top level"}},
        {"EachEntryOfAList",
         P + "[[shortcuts]]\nname = \"a\"\n[[shortcuts]]\ntarget = \"x\"\nshow = \"big\"\n"
             "[[files]]\nsource = \"none.txt\"\n",
         {"3:1: a [[shortcuts]] entry needs a \"target\"",
          "7:8: \"big\" is not a valid show; use \"normal\", \"minimized\" or \"maximized\"",
          "9:10: no such file or folder: ..."}},
        {"NoProductNameStopsTheRun",
         "[product]\nnme = \"A\"\n[install]\nmode = 1\n",
         {"2:1: unknown key \"nme\" in [product] (did you mean \"name\"?)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        auto got = ErrorsOf(folder, c.text);
        // This is an assertion because the loop below uses one index for both lists and must not
        // run past the shorter one.
        ASSERT_EQ(got.size(), c.errors.size()) << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::string& want = c.errors[i];
            if (want.ends_with("..."))
                EXPECT_EQ(got[i].substr(0, want.size() - 3), want.substr(0, want.size() - 3));
            else
                EXPECT_EQ(got[i], want);
        }
    }
}

TEST(ManyErrors, AreCountedBeyondTheirLimit) {
    ScratchFolder folder;
    std::string text = kMinimal;
    // An empty [[shortcuts]] entry gives one error, for its missing target, so the text holds five
    // more errors than are kept.
    for (std::size_t i = 0; i < Diagnostics::kMaxErrors + 5; ++i)
        text += "[[shortcuts]]\n";
    try {
        Load(folder, text);
        FAIL() << "loaded";
    } catch (const vd::builder::ProjectErrors& e) {
        // The list stops at the limit and the rest are only counted, so the two numbers together
        // give the true total.
        EXPECT_EQ(e.all().size(), Diagnostics::kMaxErrors);
        EXPECT_EQ(e.omitted(), 5u);
    }
}

// Errors name the file as the user wrote it, compiler style.
TEST(ProjectErrorText, IsCompilerStyle) {
    EXPECT_EQ(FormatError({"x/project.toml", 12, 5}, "unknown key \"colour\" in [wizard]"),
              "x/project.toml:12:5: error: unknown key \"colour\" in [wizard]");
    EXPECT_EQ(FormatError({"project.toml", 0, 0}, "cannot open file"),
              "project.toml: error: cannot open file");
}

} // namespace
} // namespace vd::builder::testing
