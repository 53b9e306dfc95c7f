// The names of the message numbers (package/messages.h) against the English table
// and against the engine's own calls: every name's number is in the table, and every
// number the engine passes to a message function has a name. The engine's sources
// are read as text, the way scripts/name-messages reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"
#include "package/messages.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = VD_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Name -> number, as messages.h declares them.
std::map<std::string, int> DeclaredNames() {
    const std::string header = ReadText(kRoot / "engine/package/messages.h");
    const std::regex entry(R"(\b(k\w+) = (\d+),)");
    std::map<std::string, int> names;
    for (std::sregex_iterator i(header.begin(), header.end(), entry), end; i != end; ++i)
        names[(*i)[1]] = std::stoi((*i)[2]);
    return names;
}

struct Use {
    std::string where; // file:line
    int number;
};

struct Uses {
    std::vector<Use> numbers;
    int calls = 0; // also those that name their message already
};

// The first argument of each call of a message function in `text`: a number written
// out, or a `constexpr int` constant of the same file (both branches of a ?: count).
void FindUses(const std::string& text, const std::string& file, Uses& uses) {
    static const std::regex constant(R"(constexpr\s+int(?:32_t)?\s+(k\w+)\s*=\s*(\d+);)");
    static const std::regex call(
        R"(\b(Message|Status|StatusText|FilledMessage|InstallerMessage|ShowPages|Problem)\()");
    static const std::regex token(R"((::)?\b(\d+|k\w+)\b)");
    std::map<std::string, int> constants;
    for (std::sregex_iterator i(text.begin(), text.end(), constant), end; i != end; ++i)
        constants[(*i)[1]] = std::stoi((*i)[2]);
    for (std::sregex_iterator i(text.begin(), text.end(), call), end; i != end; ++i) {
        uses.calls++;
        size_t at = size_t(i->position() + i->length());
        int depth = 0;
        size_t stop = at;
        for (; stop < text.size(); ++stop) {
            char c = text[stop];
            if (c == '(') depth++;
            if ((c == ')' || c == ',') && depth == 0) break;
            if (c == ')') depth--;
        }
        const std::string argument = text.substr(at, stop - at);
        const std::string where =
            file + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
        for (std::sregex_iterator t(argument.begin(), argument.end(), token), end; t != end; ++t) {
            if ((*t)[1].matched) continue; // Msg::kName
            const std::string word = (*t)[2];
            if (std::isdigit(static_cast<unsigned char>(word[0])))
                uses.numbers.push_back({where, std::stoi(word)});
            else if (constants.count(word))
                uses.numbers.push_back({where, constants[word]});
        }
    }
}

Uses EngineUses() {
    Uses uses;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "engine")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        FindUses(ReadText(entry.path()), fs::relative(entry.path(), kRoot).string(), uses);
    }
    return uses;
}

TEST(MessageNames, EachNamesANumberOfTheEnglishTable) {
    const auto names = DeclaredNames();
    ASSERT_GE(names.size(), 30u) << "messages.h was not read";
    // The text is what the compiler sees.
    EXPECT_EQ(names.at("kCancelled"), int(vd::Msg::kCancelled));
    EXPECT_EQ(names.at("kPreparingInstallFolder"), int(vd::Msg::kPreparingInstallFolder));
    const auto& english = vd::builder::BuiltInLanguages().at(0);
    std::set<int> numbers;
    for (const auto& [name, number] : names) {
        EXPECT_TRUE(english.texts.count(number)) << name << " = " << number;
        EXPECT_TRUE(numbers.insert(number).second) << number << " has two names";
    }
}

TEST(MessageNames, CoverEveryNumberTheEngineShows) {
    std::set<int> named;
    for (const auto& [name, number] : DeclaredNames())
        named.insert(number);
    const Uses uses = EngineUses();
    EXPECT_GE(uses.calls, 30) << "the engine's calls were not found";
    for (const Use& use : uses.numbers)
        EXPECT_TRUE(named.count(use.number))
            << use.where << ": message " << use.number << " has no name in Msg";
}

TEST(MessageNames, FindUsesReadsTheCallForms) {
    Uses uses;
    FindUses("constexpr int kA = 22;\nconstexpr int kB = 23;\n"
             "Status(8); Message(Msg::kCancelled); FilledMessage(x ? kA : kB, Message(40));\n"
             "String Message(int32_t n); StatusText(message);",
             "f", uses);
    std::vector<int> numbers;
    for (const Use& use : uses.numbers)
        numbers.push_back(use.number);
    EXPECT_EQ(numbers, (std::vector<int>{8, 22, 23, 40}));
    EXPECT_EQ(uses.numbers.at(0).where, "f:3");
    EXPECT_EQ(uses.calls, 6);
}

} // namespace
