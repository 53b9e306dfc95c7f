// `veldrane diff`: the comparison of two packages built in memory, one change
// of each kind, and an installer against itself.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "builder_writer_fixture.h"
#include "builder_writer_package.h"
#include "diff.h"

namespace vd::builder {
namespace {

BuildInput FullInput() {
    BuildInput in;
    in.settings = test::FullSettings();
    in.files = test::FilesOfEveryKind();
    in.options.blockSize = 4096;
    return in;
}

// Both installers are built on the same engine, so a difference can come only from the inputs.
// Each one is written and then read back before the comparison, which means the diff sees what the
// package holds and not the BuildInput itself.
InstallerDiff Compare(const BuildInput& a, const BuildInput& b) {
    const auto engine = test::MakeTestEngine();
    const std::vector<std::uint8_t> exes[] = {BuildInstaller(a, engine), BuildInstaller(b, engine)};
    InstallerContents contents[2];
    for (int i = 0; i < 2; ++i) {
        MemoryImage image(exes[i].data(), exes[i].size());
        ReadFailure f = ReadInstaller(image, contents[i]);
        EXPECT_FALSE(f.Failed()) << f.error << " " << f.text;
    }
    return DiffInstallers(contents[0], contents[1]);
}

// The result points into `changes`, so it is valid only while that list lives. It is null when no
// change has that name.
const ValueChange* Find(const std::vector<ValueChange>& changes, const std::string& name) {
    for (const ValueChange& c : changes)
        if (c.name == name) return &c;
    return nullptr;
}

TEST(BuilderDiff, AnInstallerIsTheSameAsItself) {
    InstallerDiff d = Compare(FullInput(), FullInput());
    EXPECT_TRUE(d.Same());
    std::ostringstream text, json;
    PrintDiffText(d, text);
    PrintDiffJson(d, json);
    // Equal installers print nothing as text, while the JSON is still a complete object that says
    // so.
    EXPECT_EQ(text.str(), "");
    EXPECT_NE(json.str().find("\"same\": true"), std::string::npos);
}

TEST(BuilderDiff, ListsEveryKindOfChange) {
    const BuildInput a = FullInput();
    BuildInput b = FullInput();
    b.settings.DisplayVersion = String("9.9");
    // The bit is negative and the project key positive: clearing no_greeting is listed below as
    // greeting going from false to true.
    b.settings.Set(pf::kNoGreeting, false);
    b.settings.Shortcuts[0].target = String("elsewhere.exe");
    MessageTable& m = b.settings.Messages;
    // Texts are stored message by message, with one entry per language in each. With two
    // languages, message 7 of the second one is entry 7 * 2 + 1 = 15.
    m.texts[7 * m.LanguageCount() + 1] = String(u"reworded"); // message 7 of "English"
    const std::string removed = b.files[2].name;
    // Erasing entry 2 moves every later file down by one, so the indices used below are those of
    // the shortened list. The new file goes to the end and shifts nothing.
    b.files.erase(b.files.begin() + 2);
    // The copy is taken before files[0] gets its extra byte.
    PackageFile added = b.files[0];
    added.name = "added.txt";
    added.contents = {'n', 'e', 'w'};
    b.files.push_back(added);
    b.files[0].contents.push_back('!'); // "file0": size and data
    b.files[3].stamp.year += 1;         // the former files[4]
    b.files[4].attributes = 0x01;       // files[5]
    b.files[5].info = "2.0";            // files[6]

    InstallerDiff d = Compare(a, b);
    EXPECT_FALSE(d.Same());
    struct Expected {
        const char* name;
        std::vector<std::string> keys;
        const char *before, *after;
    } settings[] = {
        {"DisplayVersion", {"product.version"}, "\"", "\"9.9\""},
        {"ProductFlags.no_greeting", {"wizard.greeting"}, "false", "true"},
        {"Shortcuts[0].target", {"shortcuts.target"}, "\"", "\"elsewhere.exe\""},
    };
    for (const Expected& e : settings) {
        SCOPED_TRACE(e.name);
        const ValueChange* c = Find(d.settings, e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->keys, e.keys);
        ASSERT_TRUE(c->before && c->after);
        // The old texts come from the fixture, so for these the test asks only that the value
        // begins with a quote. The new value is compared in full.
        EXPECT_EQ(c->before->rfind(e.before, 0), 0u) << *c->before;
        EXPECT_EQ(*c->after, e.after);
    }
    // The loop finds the three expected changes; the equal count proves that there is no fourth.
    EXPECT_EQ(d.settings.size(), std::size(settings));
    // Changed file contents also change the checksum over the data, which is reported under the
    // header and not under the settings.
    EXPECT_NE(Find(d.header, "header.dataChecksum"), nullptr);

    ASSERT_EQ(d.languagesChanged.size(), 1u);
    EXPECT_EQ(d.languagesChanged[0].name, "English");
    EXPECT_EQ(d.languagesChanged[0].messages, std::vector<int>{7});
    EXPECT_TRUE(d.languagesAdded.empty() && d.languagesRemoved.empty());

    ASSERT_EQ(d.filesAdded.size(), 1u);
    EXPECT_EQ(d.filesAdded[0].name, "added.txt");
    ASSERT_EQ(d.filesRemoved.size(), 1u);
    EXPECT_EQ(d.filesRemoved[0].name, removed);
    // Grouping by name makes the check independent of the order of the files, while the order of
    // the fields within one file still counts.
    std::map<std::string, std::vector<std::string>> changed;
    for (const FileChange& f : d.filesChanged)
        for (const ValueChange& c : f.fields)
            changed[f.name].push_back(c.name);
    EXPECT_EQ(changed, (std::map<std::string, std::vector<std::string>>{
                           {b.files[0].name, {"size", "dataChecksum"}},
                           {b.files[3].name, {"stamp"}},
                           {b.files[4].name, {"attributes"}},
                           {b.files[5].name, {"info"}},
                       }));

    std::ostringstream text;
    PrintDiffText(d, text);
    // The first line is cut off after the opening quote because the old version text belongs to
    // the fixture. The others include the line break, so nothing may follow them on the line.
    for (const char* line : {"  DisplayVersion  [product] version: \"",
                             "  ProductFlags.no_greeting  [wizard] greeting: false -> true\n",
                             "  ~ English: message 7 changed\n", "  + added.txt (3 bytes)\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
}

} // namespace
} // namespace vd::builder
