// [languages] and [messages.CODE]: which message tables the package carries, in
// which order, and the project's own wording for any message.
#include "messages.h"
#include "project_context.h"

#include <algorithm>

namespace vd::builder {

namespace {

// Adds the project's own language files to the available tables. ReadLanguages calls this before
// ReadChoice, so that "use" can name a language that only a file defines.
void ReadLanguageFiles(LoadContext& cx, TableReader& r, std::vector<LanguageTable>& available) {
    auto files = r.TextList("files");
    if (!files) return;
    std::vector<std::string> added;
    for (auto& name : *files) {
        std::filesystem::path path;
        try {
            path = ResolveSourceFile(cx.project.folder, name, cx.sources);
            cx.project.namedFiles.push_back(path);
        } catch (const SourceError& e) {
            r.FailValue("files", e.what());
        }
        // The built-in English table is passed for every file, even when an earlier file has
        // replaced "en" in the available list.
        auto table =
            ReadLanguageFile(TomlDocument::ParseFile(path, name), FindBuiltInLanguage("en"));
        // Compares the codes found inside the files, not the file names, and only with files
        // already read. One file for "en" passes although a built-in table has that code; a second
        // one fails.
        if (std::find(added.begin(), added.end(), table.code) != added.end())
            r.FailValue("files", "two language files define the language \"" + table.code + "\"");
        added.push_back(table.code);
        // A project's own file may replace a built-in table of the same code.
        auto same = std::find_if(available.begin(), available.end(),
                                 [&](const LanguageTable& t) { return t.code == table.code; });
        if (same != available.end())
            *same = std::move(table);
        else
            available.push_back(std::move(table));
    }
}

std::vector<std::string> ReadChoice(TableReader& r, const std::vector<LanguageTable>& available) {
    // A missing key means English alone, whereas a list written out as empty is refused below.
    auto use = r.TextList("use").value_or(std::vector<std::string>{"en"});
    if (use.empty()) r.FailValue("use", "the installer needs at least one language");
    if (use.size() > static_cast<std::size_t>(kMaxLanguages))
        r.FailValue("use", "at most " + std::to_string(kMaxLanguages) + " languages fit a package");
    for (std::size_t i = 0; i < use.size(); ++i) {
        bool known = std::any_of(available.begin(), available.end(),
                                 [&](const LanguageTable& t) { return t.code == use[i]; });
        if (!known) {
            std::string codes;
            for (auto& t : available)
                codes += (codes.empty() ? "" : ", ") + t.code;
            r.FailValue("use", "no language \"" + use[i] + "\"; there are " + codes +
                                   " and those of [languages] files");
        }
        // Searches only the entries before this one. For "en", "de", "en" the third entry finds
        // the first; the first entry has an empty range and cannot match itself.
        if (std::find(use.begin(), use.begin() + static_cast<std::ptrdiff_t>(i), use[i]) !=
            use.begin() + static_cast<std::ptrdiff_t>(i))
            r.FailValue("use", "\"" + use[i] + "\" is listed twice");
    }
    return use;
}

} // namespace

void ReadLanguages(LoadContext& cx, TableReader& root) {
    std::vector<LanguageTable> available = BuiltInLanguages();
    std::vector<std::string> use;
    WithSection(root, "languages", [&](TableReader& r) {
        ReadLanguageFiles(cx, r, available);
        use = ReadChoice(r, available);
    });
    // Returns a reference, so overrides change the table in the list itself. The result of the
    // search is used untested: pass only codes from "use", which ReadChoice has looked up in this
    // list.
    auto find = [&](const std::string& code) -> LanguageTable& {
        return *std::find_if(available.begin(), available.end(),
                             [&](const LanguageTable& t) { return t.code == code; });
    };
    if (auto messages = root.Table("messages", "[messages]")) {
        messages->ForEachKey([&](const toml::key& key, const toml::node& node) {
            std::string code(key.str());
            // Has to come before find(code) is used below. It also refuses a language that is
            // available but not chosen, whose wording would never reach the package.
            if (std::find(use.begin(), use.end(), code) == use.end())
                throw ProjectError(messages->PlaceOf(key.source()),
                                   "[messages." + code +
                                       "] is for a language the installer does "
                                       "not carry; add \"" +
                                       code + "\" to [languages] use");
            auto table = node.as_table();
            if (!table)
                messages->FailAt(node, "[messages." + code + "] must be a table of messages");
            TableReader overrides(*table, "[messages." + code + "]", root.file(),
                                  root.diagnostics());
            ApplyMessageOverrides(overrides, find(code), *FindBuiltInLanguage("en"));
        });
    }
    // Copies the tables only now, after the overrides, and in the order of "use" rather than that
    // of the available list. The codes and names stored below follow the same order.
    std::vector<LanguageTable> chosen;
    for (auto& code : use)
        chosen.push_back(find(code));
    cx.settings.Messages = BuildMessageTable(chosen);
    cx.project.languages = use;
    for (auto& table : chosen)
        cx.languageNames.push_back(table.name);
}

} // namespace vd::builder
