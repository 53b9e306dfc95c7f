// The message tables that ship with the builder are complete and agree with each
// other; a project picks its languages and rewords messages without breaking them.
#include "builder_project_fixture.h"

#include "messages.h"

namespace vd::builder::testing {
namespace {

std::string TextOf(const MessageTable& t, int n, int language) {
    auto text = t.Text(n, language);
    return text ? Wide(*text) : "<none>";
}

TEST(BuiltInMessages, AreCompleteInEveryLanguage) {
    auto& tables = BuiltInLanguages();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].code, "en"); // English leads: it is the reference
    const std::map<std::string, std::string> names = {
        {"en", "English"}, {"de", "Deutsch"}, {"fr", "Français"}};
    for (auto& table : tables) {
        EXPECT_EQ(table.name, names.at(table.code));
        for (int n = 0; n < kMessageCount; ++n) {
            auto text = table.texts.find(n);
            // The iterator is dereferenced below, so a missing message has to stop the test here.
            ASSERT_NE(text, table.texts.end()) << table.code << " lacks message " << n;
            // 60 is unused; 63 and 64 are extra licence and read-me texts a project may add.
            EXPECT_EQ(text->second.empty(), n == 60 || n == 63 || n == 64)
                << table.code << " " << n;
        }
    }
}

TEST(BuiltInMessages, TranslationsKeepTheEnglishPlaceholders) {
    auto& english = *FindBuiltInLanguage("en");
    for (auto& table : BuiltInLanguages())
        for (auto& [n, text] : table.texts) {
            // PlaceholderProblem describes what is wrong and returns an empty text when the
            // placeholders agree.
            EXPECT_EQ(PlaceholderProblem(english.texts.at(n), text), "") << table.code << " " << n;
            // A tag must appear in both texts or in neither; how often it appears is not compared.
            for (const char* tag : {"<a>", "<file>"})
                EXPECT_EQ(text.find(tag) == std::string::npos,
                          english.texts.at(n).find(tag) == std::string::npos)
                    << table.code << " " << n << " " << tag;
        }
    // The formatted messages carry the arguments the installer passes.
    EXPECT_EQ(Placeholders(english.texts.at(19)), (std::vector<std::string>{"%s", "%c", "%s"}));
    EXPECT_EQ(Placeholders(english.texts.at(112)), (std::vector<std::string>{"%s", "%s"}));
    EXPECT_EQ(Placeholders(english.texts.at(13)), (std::vector<std::string>{"%d"}));
    EXPECT_EQ(Placeholders(english.texts.at(81)), (std::vector<std::string>{"%d"}));
}

TEST(MessagePlaceholders, FollowThePrintfRules) {
    struct Case {
        const char* reference;
        const char* text;
        bool fine;
    };
    // In "100% sure: %d" the space counts as a flag, so the text asks for a string and then a
    // number while the reference passes one number. Where the reference has no placeholders, a
    // stray percent sign such as the one in "100% done" is accepted, but a plain %s is still
    // refused.
    const Case cases[] = {
        {"Drive %c: is full", "Laufwerk %c: ist voll", true},
        {"%s needs %s", "%-10s needs %.3s", true}, // flags and widths consume nothing
        {"%s needs %s", "%s needs", false},
        {"%d", "%s", false},
        {"%d", "%ld", false},
        {"%s", "%*s", false}, // a star takes an argument of its own
        {"Error %d", "100%% sure: %d", true},
        {"Error %d", "100% sure: %d", false}, // "% s" is a conversion to the formatter
        {"Done.", "100% done", true},         // shown as written
        {"Done.", "Done: %s", false},
        {"Done.", "Done 100%%", true},
    };
    // Only whether there is a problem is compared here. The wording of a message is checked where
    // a language file is loaded.
    for (auto& c : cases)
        EXPECT_EQ(PlaceholderProblem(c.reference, c.text).empty(), c.fine)
            << c.reference << " / " << c.text;
}

TEST(ProjectMessages, ChooseLanguagesInOrderAndOverride) {
    ScratchFolder folder;
    auto p = Load(folder, kMinimal + R"(
[languages]
use = ["de", "en", "fr"]
[messages.de]
1 = "Willkommen bei <product>!"
[messages.fr]
19 = "Il faut %s ; le lecteur %c: n'a que %s."
)");
    auto& t = p.input.settings.Messages;
    ASSERT_EQ(t.LanguageCount(), 3);
    // The order is that of `use`, not that of the built-in list, and a language's position here is
    // the index that TextOf takes.
    EXPECT_EQ(Wide(t.languages[0]) + "," + Wide(t.languages[1]) + "," + Wide(t.languages[2]),
              "Deutsch,English,Français");
    EXPECT_EQ(p.languages, (std::vector<std::string>{"de", "en", "fr"}));
    EXPECT_EQ(t.messageCount, kMessageCount);
    // The table is full: one text for each message in each of the three languages, whether
    // reworded or not.
    EXPECT_EQ(t.texts.Count(), kMessageCount * 3);
    EXPECT_EQ(TextOf(t, 1, 0), "Willkommen bei <product>!");
    // Rewording message 1 in German leaves the English text as shipped.
    EXPECT_EQ(TextOf(t, 1, 1), FindBuiltInLanguage("en")->texts.at(1));
    EXPECT_EQ(TextOf(t, 19, 2), "Il faut %s ; le lecteur %c: n'a que %s.");
    EXPECT_EQ(TextOf(t, 21, 0), "Fehler");
    EXPECT_EQ(TextOf(t, 21, 2), "Erreur");
}

TEST(ProjectMessages, ALanguageFileAddsOrReplacesALanguage) {
    ScratchFolder folder;
    // The file gives two messages, so every other Spanish text has to come from somewhere else.
    folder.Write("lang/es.toml",
                 "code = \"es\"\nlanguage = \"Español\"\n[messages]\n21 = \"Error\"\n"
                 "49 = \"Cancelar\"\n");
    folder.Write("lang/de.toml",
                 "code = \"de\"\nlanguage = \"Deutsch (Schweiz)\"\n[messages]\n21 = \"Fehler!\"\n");
    auto p =
        Load(folder, kMinimal + "[languages]\nuse = [\"es\", \"de\"]\nfiles = [\"lang/es.toml\", "
                                "\"lang/de.toml\"]\n");
    auto& t = p.input.settings.Messages;
    EXPECT_EQ(Wide(t.languages[0]), "Español");
    EXPECT_EQ(Wide(t.languages[1]), "Deutsch (Schweiz)");
    EXPECT_EQ(TextOf(t, 49, 0), "Cancelar");
    // What a file leaves out is the English text, so no page is ever blank.
    EXPECT_EQ(TextOf(t, 48, 0), "&Next");
    // The file replaces the built-in German altogether. What it omits falls back to English, not
    // to the German text that ships with the builder.
    EXPECT_EQ(TextOf(t, 48, 1), "&Next");
    EXPECT_EQ(TextOf(t, 21, 1), "Fehler!");
    folder.Write("lang/bad.toml",
                 "code = \"xx\"\nlanguage = \"X\"\n[messages]\n13 = \"Broken %s\"\n");
    auto error = ErrorOf(folder, kMinimal + "[languages]\nfiles = [\"lang/bad.toml\"]\n");
    EXPECT_EQ(error, "4:6: message 13 must keep the placeholders of the default text in the same "
                     "order (%d); it has %s (write %% for a percent sign)");
}

} // namespace
} // namespace vd::builder::testing
