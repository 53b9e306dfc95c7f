// The map from the package's settings and flag bits to the project keys that
// set them (project_keys.h): complete against the field tables, true to the
// loader, and in project-file.md.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "builder_project_fixture.h"
#include "package/settings.h"
#include "project_keys.h"

namespace vd::builder {
namespace {

// Every FIELD, TEXT and LIST row of the field tables, records' fields as
// "List.field".
std::set<std::string> FieldNames() {
    std::set<std::string> names;
    std::string list;
// Each field table is a macro that hands its rows to the macros it is given, so the names come
// from the tables themselves and a new row turns up here unasked. These macros pick up names and
// list by name where they expand: the locals here, the parameters inside the lambdas below.
#define VD_NAME_FIELD(name, type, init, encoding, when, show) names.insert(list + #name);
#define VD_NAME_TEXT(name, form, encoding, when, show) names.insert(list + #name);
#define VD_NAME_LIST(name, entry, max, error, end, show) names.insert(#name);
    // The string list is empty at this point, so these rows keep their bare names, such as
    // ProductFlags.
    VD_SETTINGS_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_IGNORE_LIMIT, VD_NAME_LIST)
    const std::pair<const char*, void (*)(std::set<std::string>&, const std::string&)> records[] = {
        {"DialogStyles.",
         [](auto& names, const std::string& list) {
             // The lambdas capture nothing, which lets them convert to the function pointer in
             // records. Their parameter list carries the prefix into the macros, so a row called
             // target would go in as Shortcuts.target under that entry.
             VD_DIALOG_STYLES_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
        {"DeletionList.",
         [](auto& names, const std::string& list) {
             VD_FILE_DELETION_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
        {"FileAssociations.",
         [](auto& names, const std::string& list) {
             VD_FILE_ASSOCIATION_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
        {"Shortcuts.",
         [](auto& names, const std::string& list) {
             VD_SHORTCUT_ENTRY_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
        {"UninstallValues.",
         [](auto& names, const std::string& list) {
             VD_UNINSTALL_VALUE_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
        {"AutoCloseList.",
         [](auto& names, const std::string& list) {
             VD_AUTO_CLOSE_ENTRY_FIELDS(VD_NAME_FIELD, VD_NAME_TEXT)
         }},
    };
    for (const auto& [prefix, add] : records)
        add(names, prefix);
    return names;
}

// The names of both flag words go into one set, because a row of FlagKeyTable gives its bit by
// name alone and does not say which word holds it.
std::set<std::string> FlagBitNames() {
    std::set<std::string> names;
    for (int i = 0; i < kProductFlagNameCount; ++i)
        names.insert(kProductFlagNames[i].name);
    for (int i = 0; i < kProductFlags2NameCount; ++i)
        names.insert(kProductFlags2Names[i].name);
    return names;
}

// "section.key" for every row of project-file.md's key tables (and the batch
// scripts' table), as the round-trip test reads them.
std::set<std::string> DocumentedKeys() {
    // If the file cannot be opened the loop never runs and the set stays empty; the size check in
    // EveryKeyIsDocumented catches that.
    std::ifstream doc(std::string(VD_SOURCE_DIR) + "/docs/project-file.md");
    std::set<std::string> keys;
    std::vector<std::string> sections;
    std::string line, header;
    bool inTable = false;
    // Matches [name] and [[name]] but no dotted name, so a heading's [batch.something] adds no
    // section.
    const std::regex sectionName(R"(\[\[?([a-z_]+)\]?\])"), quoted("`([^`]+)`");
    while (std::getline(doc, line)) {
        // A heading may name several sections, and every undotted key below it then counts for
        // each of them. A deeper heading such as "### " does not match here: it ends the table but
        // keeps the sections.
        if (line.rfind("## ", 0) == 0) {
            sections.clear();
            for (std::sregex_iterator m(line.begin(), line.end(), sectionName), end; m != end; ++m)
                sections.push_back((*m)[1]);
            inTable = false;
        } else if (!line.empty() && line[0] == '|') {
            // The text between the first two bars: "| `name` | text |" has its second bar at index
            // 9, so 8 characters are taken from index 1.
            std::string first = line.substr(1, line.find('|', 1) - 1);
            // The first row of a run of "|" lines is the header, trimmed so that its words can be
            // compared. Tables headed otherwise are walked through without adding keys, and the
            // dashes below a header are skipped.
            if (!inTable) {
                header = first.substr(first.find_first_not_of(' '));
                header = header.substr(0, header.find_last_not_of(' ') + 1);
                inTable = true;
            } else if ((header == "Key" || header == "Script") &&
                       first.find_first_not_of("-: ") != std::string::npos) {
                for (std::sregex_iterator m(first.begin(), first.end(), quoted), end; m != end;
                     ++m) {
                    std::string name = (*m)[1];
                    // A dotted name is already complete. Any other gets the section in front, so
                    // `folder` under [install] becomes install.folder.
                    if (name.find('.') != std::string::npos)
                        keys.insert(name);
                    else
                        for (const std::string& s : sections)
                            keys.insert(s + "." + name);
                }
            }
        } else {
            // Ending the table at any other line makes the next "|" line a header again.
            inTable = false;
        }
    }
    return keys;
}

TEST(BuilderProjectKeys, EveryFieldAndFlagBitHasARow) {
    std::set<std::string> rows;
    // The set comparison below would hide a row that is there twice, so the result of insert is
    // checked as well.
    for (const SettingKeys& row : SettingKeyTable())
        EXPECT_TRUE(rows.insert(std::string(row.field)).second) << "twice: " << row.field;
    // Equality works both ways: a field without a row fails, and so does a row whose field is
    // gone.
    EXPECT_EQ(rows, FieldNames());
    std::set<std::string> bits;
    for (const FlagKey& row : FlagKeyTable())
        EXPECT_TRUE(bits.insert(std::string(row.bit)).second) << "twice: " << row.bit;
    EXPECT_EQ(bits, FlagBitNames());

    // What no key sets: the flag word itself, the unused block, the record of
    // styles (its fields have keys) and the installer's own restart bit.
    std::set<std::string> withoutKey;
    for (const SettingKeys& row : SettingKeyTable())
        if (KeysOfSetting(row.field).empty()) withoutKey.insert(std::string(row.field));
    for (const FlagKey& row : FlagKeyTable())
        if (row.key.empty()) withoutKey.insert(std::string(row.bit));
    EXPECT_EQ(withoutKey,
              (std::set<std::string>{"ProductFlags", "HeaderCheck", "Styles", "restart_needed"}));
}

TEST(BuilderProjectKeys, EveryKeyIsDocumented) {
    const std::set<std::string> documented = DocumentedKeys();
    // An assertion rather than an expectation, since with few or no documented keys each check
    // below would fail and bury the cause.
    ASSERT_GT(documented.size(), 200u) << "the key tables of project-file.md moved";
    auto isDocumented = [&](const std::string& key) {
        std::size_t dot = key.find('.');
        // In the sorted set the first entry not below "shortcuts." is a key of that section if the
        // section has any, so one lookup answers for the whole prefix.
        if (dot == std::string::npos) // a [[section]]: any key of it
            return documented.lower_bound(key + ".") != documented.end() &&
                   documented.lower_bound(key + ".")->rfind(key + ".", 0) == 0;
        std::size_t second = key.find('.', dot + 1);
        // The document lists script names and their options separately, so batch.pre_install.quiet
        // needs both batch.pre_install and batch.quiet.
        if (second != std::string::npos && key.rfind("batch.", 0) == 0) // [batch.SCRIPT] key
            return documented.count(key.substr(0, second)) &&
                   documented.count("batch." + key.substr(second + 1));
        return documented.count(key) != 0;
    };
    std::vector<std::string> keys;
    for (const SettingKeys& row : SettingKeyTable())
        for (const std::string& key : KeysOfSetting(row.field))
            keys.push_back(key);
    for (const FlagKey& row : FlagKeyTable())
        if (!row.key.empty()) keys.emplace_back(row.key);
    for (const std::string& key : keys)
        EXPECT_TRUE(isDocumented(key)) << key;
    EXPECT_EQ(KeyText("product.name"), "[product] name");
    EXPECT_EQ(KeyText("batch.pre_install.quiet"), "[batch.pre_install] quiet");
    EXPECT_EQ(KeyText("shortcuts"), "[[shortcuts]]");
}

// Each boolean, set both ways in a project, moves its bit as the map says.
TEST(BuilderProjectKeys, FlagKeysAreTheLoadersOwn) {
    testing::ScratchFolder folder;
    // Looks the name up in the first flag word, then in the second. The shift binds tighter than
    // the &, so the bit is moved down before it is masked.
    auto bitOf = [](const Project& p, std::string_view name) {
        for (int i = 0; i < kProductFlagNameCount; ++i)
            if (kProductFlagNames[i].name == name)
                return (p.input.settings.ProductFlags >> kProductFlagNames[i].bit & 1) != 0;
        std::uint32_t flags2 = p.input.settings.ProductFlags2;
        if (p.input.options.encrypt) flags2 |= pf2::kCipher.mask; // the writer's to set
        for (int i = 0; i < kProductFlags2NameCount; ++i)
            if (kProductFlags2Names[i].name == name)
                return (flags2 >> kProductFlags2Names[i].bit & 1) != 0;
        // An unknown name fails the test here instead of passing for a clear bit.
        ADD_FAILURE() << "no bit " << name;
        return false;
    };
    for (const FlagKey& row : FlagKeyTable()) {
        if (row.key.empty() || row.sense == FlagSense::Given) continue;
        std::string key(row.key);
        // Split at the last dot, as a table name may hold one: batch.pre_install.quiet gives the
        // table batch.pre_install and the key quiet.
        std::size_t dot = key.rfind('.');
        std::string table = key.substr(0, dot), name = key.substr(dot + 1);
        std::string extra = table.rfind("batch.", 0) == 0 ? "script = \"echo\"\n" : "";
        if (name == "grant_shared_folder_rights") extra += "grant_folder_rights = true\n";
        // With one value only, a key the loader ignored could pass because the default happens to
        // agree; with both, one of the two must fail.
        for (bool value : {false, true}) {
            SCOPED_TRACE(key + " = " + (value ? "true" : "false"));
            std::string text = testing::kMinimal + "[" + table + "]\n" + extra + name + " = " +
                               (value ? "true" : "false") + "\n";
            Project p = testing::Load(folder, text);
            EXPECT_EQ(bitOf(p, row.bit), row.sense == FlagSense::Same ? value : !value) << row.bit;
            // The way back: from the bit found in the package, ProjectValue has to give the value
            // written in the project.
            EXPECT_EQ(ProjectValue(row, bitOf(p, row.bit)), value);
        }
    }
}

} // namespace
} // namespace vd::builder
