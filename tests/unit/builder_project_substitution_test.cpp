// "${NAME}" and "${env:NAME}" in a project's values: what they become, what is refused,
// and that the usual checks see the substituted value at its key.
#include "builder_project_fixture.h"

#include "project_substitution.h"

namespace vd::builder::testing {
namespace {

// Checks substitution at two levels: Substitute on a single text with a map and a lookup function
// handed in, then whole project texts run through Load, where defines and environment arrive by
// way of the options. Both tests answer environment names from lambdas, so the results do not hang
// on the variables of the machine that runs them. At project level a failure must also carry the
// line and column of the value that holds it.
TEST(Substitution, OfOneText) {
    const std::map<std::string, std::string> defines = {
        {"VERSION", "1.2.3"}, {"EMPTY", ""}, {"LOOP", "${VERSION}"}};
    // An empty optional means "not set", which leads to an error; a define that is set but empty,
    // such as EMPTY, simply yields no text.
    Lookup environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "CI_TAG") return "v7";
        return std::nullopt;
    };
    struct Case {
        const char* text;
        const char* result; // or the error
    };
    // "$${" stands for a literal "${", and a "$" before anything else is kept. So "$$${VERSION}"
    // keeps its first "$", turns the next three characters into "${" and copies "VERSION}", which
    // gives "$${VERSION}".
    const Case cases[] = {
        {"plain", "plain"},
        {"App ${VERSION}", "App 1.2.3"},
        {"${VERSION}${VERSION}", "1.2.31.2.3"},
        {"[${EMPTY}]", "[]"},
        {"${env:CI_TAG}-${VERSION}", "v7-1.2.3"},
        {"${LOOP}", "${VERSION}"}, // a value is not searched again
        {"$${VERSION}", "${VERSION}"},
        {"$$${VERSION}", "$${VERSION}"},
        {"$ {VERSION} $VERSION 100%", "$ {VERSION} $VERSION 100%"},
        {"${NOPE}", "\"${NOPE}\" is not defined; give it with --define NOPE=VALUE"},
        {"${env:NOPE}", "\"${env:NOPE}\": the environment variable NOPE is not set"},
        {"${version}", "\"${version}\" is not defined; give it with --define version=VALUE"},
        {"${VERSION", "\"${\" has no closing \"}\"; write \"$${\" for a literal \"${\""},
        {"${1X}", "\"${1X}\" names nothing to put in: use ${NAME} or ${env:NAME} with letters, "
                  "digits and _, or \"$${\" for a literal \"${\""},
        {"${}", "\"${}\" names nothing to put in: use ${NAME} or ${env:NAME} with letters, "
                "digits and _, or \"$${\" for a literal \"${\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string got;
        // An error's text lands in the same string as a result, so one comparison serves both
        // kinds of row.
        try {
            got = Substitute(c.text, defines, environment);
        } catch (const SubstitutionError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST(Substitution, TakesEveryStringValueAndReportsEachFailureAtItsValue) {
    ScratchFolder folder;
    // The name on disk is the substituted one: "files/app-${V}.exe" finds this file only once V
    // has become 7.
    folder.Write("files/app-7.exe", "MZ");
    auto options = Quiet();
    options.defines = {{"NAME", "App"}, {"V", "7"}, {"MODE", "silent"}};
    options.environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "BUILD" ? std::optional<std::string>("42") : std::nullopt;
    };
    // The version mixes a define with an environment value, 7 and 42, so both kinds must work
    // within one string.
    std::string good = "[product]\nname = \"${NAME}\"\nversion = \"${V}.${env:BUILD}\"\n"
                       "[[files]]\nsource = \"files/app-${V}.exe\"\n";
    Project p = Load(folder, good, options);
    EXPECT_EQ(Wide(p.input.settings.ProductName), "App");
    EXPECT_EQ(Bytes(p.input.settings.DisplayVersion), "7.42");
    ASSERT_EQ(p.input.files.size(), 1u);
    EXPECT_EQ(p.input.files[0].name, "app-7.exe");

    // Every value that cannot be substituted, in one run; then nothing else is checked.
    EXPECT_EQ(
        ErrorsOf(folder,
                 "[product]\nname = \"${WHO}\"\n[wizard]\ntitle = [\"${env:T}\"]\n"
                 "colour = 1\n",
                 options),
        (std::vector<std::string>{"2:8: \"${WHO}\" is not defined; give it with --define WHO=VALUE",
                                  "4:10: \"${env:T}\": the environment variable T is not set"}));
    // The usual checks see the substituted value, at its key.
    EXPECT_EQ(ErrorOf(folder, kMinimal + "[install]\nmode = \"${MODE}\"\n", options),
              "4:8: \"silent\" is not a valid mode; use \"command-line\", \"automatic\" or "
              "\"interactive\"");
}

} // namespace
} // namespace vd::builder::testing
