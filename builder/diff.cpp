/*
 * Finds what differs between two installers and prints it as text or JSON. Both contents pass
 * through the report code that inspect uses, with FlatReport keeping each value as a path and a
 * text, and CompareLeaves matches these by path. Languages and files take another route and are
 * paired by CompareLanguages and CompareFiles. The three fill one InstallerDiff, which the
 * printers only read. DiffInstallerFiles runs the whole way from two file paths to the exit code.
 */
#include "diff.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "inspect_text.h"
#include "json.h"
#include "project_keys.h"

namespace vd::builder {
namespace {

// One value of inspect's report, by its path ("settings.Shortcuts[1].target").
struct Leaf {
    std::string path;
    // Carried along for the output only; leaves are compared by path and text.
    std::vector<std::string> keys;
    std::string text;
};

// A report that keeps every value under its path instead of printing it, so
// diff compares exactly what inspect shows. Languages and files are compared
// on their own (by name, not by place), so it leaves them out.
class FlatReport : public Report {
  public:
    std::vector<Leaf> leaves;

    void BeginGroup(std::string_view name) override { Open(name); }
    void EndGroup() override { Close(); }
    void BeginList(std::string_view name, std::size_t) override { Open(name); }
    // The enclosing list's counter gives the index, so the second item of a list gets "[1]". The
    // item then pushes a counter of its own, which lets lists nested in it start again at 0.
    void BeginItem() override {
        if (skip_) return;
        path_.push_back("[" + std::to_string(items_.back()++) + "]");
        items_.push_back(0);
    }
    void EndItem() override {
        if (skip_) return;
        path_.pop_back();
        items_.pop_back();
    }
    void EndList() override { Close(); }

    void Text(std::string_view name, std::string_view utf8) override { Add(name, JsonQuote(utf8)); }
    void Int(std::string_view name, std::int64_t v) override { Add(name, std::to_string(v)); }
    void Int64(std::string_view name, std::int64_t v) override { Int(name, v); }
    void Hex(std::string_view name, std::uint64_t v, int digits) override {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
        Add(name, buf);
    }
    void Double(std::string_view name, double v) override {
        char buf[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double, so two different values cannot look equal. It writes no terminating zero, hence
        // the end taken from r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        Add(name, std::string(buf, r.ptr));
    }
    void Bool(std::string_view name, bool v) override { Add(name, v ? "yes" : "no"); }
    void Flags(std::string_view name, std::uint64_t v, int digits,
               const std::vector<std::string>& names) override {
        std::string text;
        for (const auto& n : names)
            text += " " + n;
        Hex(name, v, digits);
        // Hex has just added the leaf, and the names go onto its text: value 5 with 8 digits and
        // names a and c gives "0x00000005 a c". While skipping, Hex added nothing and back() would
        // be an unrelated earlier leaf.
        if (!leaves.empty() && !skip_) leaves.back().text += text;
    }
    // Each named bit on its own, as the project's boolean where a key sets it.
    void KeyedFlags(std::string_view name, std::uint64_t, int, const std::vector<std::string>&,
                    const std::vector<FlagBit>& bits) override {
        // Keys set for the whole word are dropped here, since each bit below names its own.
        TakeKeys();
        for (const FlagBit& bit : bits) {
            NextKeys(bit.key.empty() ? std::vector<std::string>{}
                                     : std::vector<std::string>{bit.key});
            // One leaf per bit lets a diff name the bit that changed, not just two hex words. A
            // bit with a boolean key shows bit.value, in the project's terms; the others show
            // bit.set.
            Add(std::string(name) + "." + bit.name, !bit.key.empty() && bit.boolean
                                                        ? (bit.value ? "true" : "false")
                                                        : (bit.set ? "set" : "not set"));
        }
    }
    void Bytes(std::string_view name, std::size_t size) override {
        Add(name, std::to_string(size) + " bytes");
    }
    void Blob(std::string_view name, std::size_t size, const std::string& sha256) override {
        Add(name, std::to_string(size) + " bytes, sha256 " + sha256);
    }
    void TextList(std::string_view name, const std::vector<std::string>& items) override {
        // Taken once, then set again before each item, because Add uses up the pending keys and
        // only the first item would have them.
        std::optional<std::vector<std::string>> keys = TakeKeys();
        for (std::size_t i = 0; i < items.size(); ++i) {
            NextKeys(keys);
            Add(std::string(name) + "[" + std::to_string(i) + "]", JsonQuote(items[i]));
        }
        if (items.empty()) NextKeys(std::nullopt);
    }
    bool WantsAllTexts() const override { return false; }

  private:
    void Open(std::string_view name) {
        // Keys still pending when a group opens must not pass to the first value inside it.
        TakeKeys();
        // Only top-level groups of these names start a skip; one nested in another group is kept.
        // Once skipping, each further group or list just raises the count, so that Close can tell
        // where the skipped part ends.
        if (skip_ || (path_.empty() && (name == "languages" || name == "files"))) {
            ++skip_;
            return;
        }
        path_.emplace_back(name);
        items_.push_back(0);
    }
    void Close() {
        if (skip_) {
            --skip_;
            return;
        }
        path_.pop_back();
        items_.pop_back();
    }
    void Add(std::string_view name, std::string text) {
        // Done before the skip test, so a skipped value still uses up its keys and cannot leave
        // them to the next value that is kept.
        std::optional<std::vector<std::string>> keys = TakeKeys();
        if (skip_) return;
        std::string path;
        // Indexes join without a dot and names with one: the parts "settings", "Shortcuts", "[1]"
        // and the name "target" give "settings.Shortcuts[1].target".
        for (const std::string& part : path_)
            path += part[0] == '[' || path.empty() ? part : "." + part;
        path += (path.empty() ? "" : ".") + std::string(name);
        leaves.push_back({path, keys.value_or(std::vector<std::string>{}), std::move(text)});
    }

    std::vector<std::string> path_;
    // One counter for the top level and one for each entry of path_, so it stays one longer than
    // path_; Open, BeginItem and their closing calls must change both together.
    std::vector<int> items_ = {0};
    // Depth inside a skipped group, 0 when values are kept. Items do not count towards it, which
    // is why BeginItem and EndItem return early without touching it.
    int skip_ = 0;
};

std::vector<Leaf> Flatten(const InstallerContents& c) {
    FlatReport r;
    ReportInstaller(r, c);
    // A member is not moved on return by itself; without std::move the whole list would be copied.
    return std::move(r.leaves);
}

// Values of a and b by path, in a's order and then b's new ones.
void CompareLeaves(const std::vector<Leaf>& a, const std::vector<Leaf>& b, InstallerDiff& d) {
    // Points into b, which must outlive the map. If a path occurs twice in b, the later leaf is
    // the one compared.
    std::map<std::string, const Leaf*> inB;
    for (const Leaf& leaf : b)
        inB[leaf.path] = &leaf;
    std::map<std::string, bool> seen;
    auto put = [&](const Leaf& any, std::optional<std::string> before,
                   std::optional<std::string> after) {
        std::string_view path = any.path;
        std::size_t dot = path.find('.');
        std::string_view group = path.substr(0, dot);
        // "settings.Shortcuts[1].target" has its dot at 8, which gives the group "settings" and
        // the name "Shortcuts[1].target". Without a dot, npos + 1 wraps to 0 and the name is the
        // whole path.
        ValueChange change{std::string(path.substr(dot + 1)), any.keys, before, after};
        // The build derives the header check from the header, whose fields are compared.
        if (group == "settings" && change.name == "HeaderCheck") return;
        // Groups are matched by the names the report gives them, and a group not listed here is
        // dropped without notice. A new group in the report needs a branch here to show up in a
        // diff.
        if (group == "settings")
            d.settings.push_back(change);
        else if (group == "crashReport")
            d.crashReport.push_back(change);
        else if (group == "section" || group == "header") {
            // Two groups share this list, so the full path is kept to tell "section.rawSize" from
            // a value of "header".
            change.name = std::string(path);
            d.header.push_back(change);
        }
    };
    for (const Leaf& leaf : a) {
        seen[leaf.path] = true;
        auto other = inB.find(leaf.path);
        if (other == inB.end())
            put(leaf, leaf.text, std::nullopt);
        else if (other->second->text != leaf.text)
            put(leaf, leaf.text, other->second->text);
    }
    for (const Leaf& leaf : b)
        if (!seen.count(leaf.path)) put(leaf, std::nullopt, leaf.text);
}

// Languages pair by name, not index, so a mere change in their order is no difference. The index
// may differ on each side, hence i for a and j for b in the Text calls below.
void CompareLanguages(const MessageTable& a, const MessageTable& b, InstallerDiff& d) {
    auto find = [](const MessageTable& m, const std::string& name) {
        for (std::int32_t i = 0; i < m.LanguageCount(); ++i)
            if (Wide(m.languages[i]) == name) return i;
        return std::int32_t(-1);
    };
    for (std::int32_t i = 0; i < a.LanguageCount(); ++i) {
        std::string name = Wide(a.languages[i]);
        std::int32_t j = find(b, name);
        if (j < 0) {
            d.languagesRemoved.push_back(name);
            continue;
        }
        LanguageChange change{name, a.messageCount, b.messageCount, {}};
        // Runs to the larger count so that messages on one side only are seen too. With 10 and 12
        // messages n goes from 0 to 11, and a null text from either table lists the number as
        // changed.
        for (std::int32_t n = 0; n < std::max(a.messageCount, b.messageCount); ++n) {
            const String* x = a.Text(n, i);
            const String* y = b.Text(n, j);
            if (!x || !y || Wide(*x) != Wide(*y)) change.messages.push_back(n);
        }
        if (!change.messages.empty()) d.languagesChanged.push_back(change);
    }
    for (std::int32_t j = 0; j < b.LanguageCount(); ++j)
        if (find(a, Wide(b.languages[j])) < 0) d.languagesAdded.push_back(Wide(b.languages[j]));
}

// Compares the printed forms, so a field counts as changed exactly when its two texts differ. Name
// and destination are absent because CompareFiles pairs only records that agree in both. File
// contents are seen through size and dataChecksum alone. The order of the table is the order of
// the output.
std::vector<ValueChange> FileFields(const RecordSummary& a, const RecordSummary& b) {
    auto hex = [](std::uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", v);
        return std::string(buf);
    };
    struct Field {
        const char* name;
        std::string before, after;
    } fields[] = {
        {"kind", FileKindName(a.kind), FileKindName(b.kind)},
        {"flags", hex(a.flags), hex(b.flags)},
        {"size", std::to_string(a.size), std::to_string(b.size)},
        {"stamp", StampText(a.stamp), StampText(b.stamp)},
        {"attributes", hex(a.attributes), hex(b.attributes)},
        {"info", JsonQuote(a.info), JsonQuote(b.info)},
        {"iconPath", JsonQuote(a.iconPath), JsonQuote(b.iconPath)},
        {"arguments", JsonQuote(a.arguments), JsonQuote(b.arguments)},
        {"workingFolder", JsonQuote(a.workingFolder), JsonQuote(b.workingFolder)},
        {"msiLevel", std::to_string(a.msiLevel), std::to_string(b.msiLevel)},
        {"dataChecksum", hex(a.dataChecksum), hex(b.dataChecksum)},
    };
    std::vector<ValueChange> changes;
    for (const Field& f : fields)
        if (f.before != f.after) changes.push_back({f.name, {}, f.before, f.after});
    return changes;
}

// Files match by where they install: destination and name; several with the
// same place pair up in order.
void CompareFiles(const std::vector<RecordSummary>& a, const std::vector<RecordSummary>& b,
                  InstallerDiff& d) {
    // The newline keeps the two parts apart: without it, destination "ab" with name "c" would
    // equal "a" with "bc".
    auto place = [](const RecordSummary& r) { return r.destination + '\n' + r.name; };
    std::map<std::string, std::vector<std::size_t>> inB;
    // Walks b backwards so that back() is the lowest index left. Records 2 and 5 with the same
    // place are stored as 5, 2; the first match takes 2 and the next takes 5.
    for (std::size_t i = b.size(); i-- > 0;)
        inB[place(b[i])].push_back(i);
    std::vector<bool> matched(b.size());
    for (const RecordSummary& r : a) {
        // For a place that b lacks, operator[] adds an empty list, which the next test treats the
        // same as a list already used up.
        auto& candidates = inB[place(r)];
        if (candidates.empty()) {
            d.filesRemoved.push_back(r);
            continue;
        }
        std::size_t j = candidates.back();
        candidates.pop_back();
        matched[j] = true;
        std::vector<ValueChange> fields = FileFields(r, b[j]);
        if (!fields.empty()) d.filesChanged.push_back({r.name, r.destination, std::move(fields)});
    }
    for (std::size_t j = 0; j < b.size(); ++j)
        if (!matched[j]) d.filesAdded.push_back(b[j]);
}

// Texts are shown in quotes, so "(none)" without them cannot be mistaken for a value that reads
// (none).
std::string Shown(const std::optional<std::string>& v) {
    return v ? *v : "(none)";
}

std::string FileName(const std::string& name, const std::string& destination) {
    return destination.empty() ? name : name + " (to " + destination + ")";
}

void PrintChanges(std::ostream& out, const char* title, const std::vector<ValueChange>& changes) {
    if (changes.empty()) return;
    out << title << ":\n";
    for (const ValueChange& c : changes) {
        out << "  " << c.name;
        if (!c.keys.empty()) out << "  " << KeysText(c.keys);
        out << ": " << Shown(c.before) << " -> " << Shown(c.after) << "\n";
    }
}

// The key is already written when this runs, so an absent value must still write something; null
// also keeps it apart from an empty text.
void JsonOptional(JsonWriter& j, const std::optional<std::string>& v) {
    if (v)
        j.String(*v);
    else
        j.Null();
}

// withKeys is false for the fields of a file, whose keys FileFields leaves empty; their objects
// then have no "key" member at all.
void JsonChanges(JsonWriter& j, const char* name, const std::vector<ValueChange>& changes,
                 bool withKeys) {
    j.Key(name);
    j.BeginArray();
    for (const ValueChange& c : changes) {
        j.BeginObject();
        j.Key("name");
        j.String(c.name);
        if (withKeys) {
            j.Key("key");
            j.BeginArray();
            for (const std::string& k : c.keys)
                j.String(k);
            j.EndArray();
        }
        j.Key("old");
        JsonOptional(j, c.before);
        j.Key("new");
        JsonOptional(j, c.after);
        j.EndObject();
    }
    j.EndArray();
}

void JsonFiles(JsonWriter& j, const char* name, const std::vector<RecordSummary>& files) {
    j.Key(name);
    j.BeginArray();
    for (const RecordSummary& f : files) {
        j.BeginObject();
        j.Key("name");
        j.String(f.name);
        j.Key("destination");
        j.String(f.destination);
        // Written as a string of digits, not a JSON number, so readers have to parse it.
        j.Key("size");
        j.String(std::to_string(f.size));
        j.EndObject();
    }
    j.EndArray();
}

void JsonNames(JsonWriter& j, const char* name, const std::vector<std::string>& names) {
    j.Key(name);
    j.BeginArray();
    for (const std::string& n : names)
        j.String(n);
    j.EndArray();
}

} // namespace

// Decides both the "same" member of the JSON and the exit code, so a list added to InstallerDiff
// must be tested here too, or its changes would count as no difference.
bool InstallerDiff::Same() const {
    return header.empty() && settings.empty() && languagesAdded.empty() &&
           languagesRemoved.empty() && languagesChanged.empty() && filesAdded.empty() &&
           filesRemoved.empty() && filesChanged.empty() && crashReport.empty();
}

InstallerDiff DiffInstallers(const InstallerContents& a, const InstallerContents& b) {
    InstallerDiff d;
    // The two temporary lists live until this call ends, which is long enough because
    // CompareLeaves copies what it keeps into d.
    CompareLeaves(Flatten(a), Flatten(b), d);
    CompareLanguages(a.settings.Messages, b.settings.Messages, d);
    CompareFiles(a.records, b.records, d);
    return d;
}

void PrintDiffText(const InstallerDiff& d, std::ostream& out) {
    PrintChanges(out, "header", d.header);
    PrintChanges(out, "settings", d.settings);
    if (!d.languagesAdded.empty() || !d.languagesRemoved.empty() || !d.languagesChanged.empty()) {
        out << "languages:\n";
        for (const std::string& name : d.languagesAdded)
            out << "  + " << name << "\n";
        for (const std::string& name : d.languagesRemoved)
            out << "  - " << name << "\n";
        // A language going from 10 to 12 messages prints as "~ name: 10 -> 12 messages; messages
        // 10, 11 changed"; with equal counts and one number it is "~ name: message 3 changed".
        for (const LanguageChange& l : d.languagesChanged) {
            out << "  ~ " << l.name << ":";
            if (l.countBefore != l.countAfter)
                out << " " << l.countBefore << " -> " << l.countAfter << " messages;";
            out << " message" << (l.messages.size() == 1 ? "" : "s");
            for (std::size_t i = 0; i < l.messages.size(); ++i)
                out << (i ? ", " : " ") << l.messages[i];
            out << " changed\n";
        }
    }
    if (!d.filesAdded.empty() || !d.filesRemoved.empty() || !d.filesChanged.empty()) {
        out << "files:\n";
        for (const RecordSummary& f : d.filesAdded)
            out << "  + " << FileName(f.name, f.destination) << " (" << f.size << " bytes)\n";
        for (const RecordSummary& f : d.filesRemoved)
            out << "  - " << FileName(f.name, f.destination) << " (" << f.size << " bytes)\n";
        for (const FileChange& f : d.filesChanged) {
            out << "  ~ " << FileName(f.name, f.destination) << ":";
            for (std::size_t i = 0; i < f.fields.size(); ++i)
                out << (i ? ", " : " ") << f.fields[i].name << " " << Shown(f.fields[i].before)
                    << " -> " << Shown(f.fields[i].after);
            out << "\n";
        }
    }
    PrintChanges(out, "crashReport", d.crashReport);
}

// Unlike the text form, this writes every list even when it is empty, so a reader finds the same
// members each time.
void PrintDiffJson(const InstallerDiff& d, std::ostream& out) {
    JsonWriter j(out);
    j.BeginObject();
    j.Key("same");
    j.Bool(d.Same());
    JsonChanges(j, "header", d.header, true);
    JsonChanges(j, "settings", d.settings, true);
    j.Key("languages");
    j.BeginObject();
    JsonNames(j, "added", d.languagesAdded);
    JsonNames(j, "removed", d.languagesRemoved);
    j.Key("changed");
    j.BeginArray();
    for (const LanguageChange& l : d.languagesChanged) {
        j.BeginObject();
        j.Key("name");
        j.String(l.name);
        j.Key("oldCount");
        j.Int(l.countBefore);
        j.Key("newCount");
        j.Int(l.countAfter);
        j.Key("messages");
        j.BeginArray();
        for (int n : l.messages)
            j.Int(n);
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Key("files");
    j.BeginObject();
    JsonFiles(j, "added", d.filesAdded);
    JsonFiles(j, "removed", d.filesRemoved);
    j.Key("changed");
    j.BeginArray();
    for (const FileChange& f : d.filesChanged) {
        j.BeginObject();
        j.Key("name");
        j.String(f.name);
        j.Key("destination");
        j.String(f.destination);
        JsonChanges(j, "changes", f.fields, false);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    JsonChanges(j, "crashReport", d.crashReport, true);
    j.EndObject();
}

int DiffInstallerFiles(const std::filesystem::path& a, const std::filesystem::path& b, bool json,
                       std::ostream& out, std::ostream& err) {
    InstallerContents contents[2];
    const std::filesystem::path* paths[] = {&a, &b};
    // Stops at the first file that fails, so with two bad files only a is reported and b is not
    // opened.
    for (int i = 0; i < 2; ++i) {
        std::string failure = ReadInstallerFile(*paths[i], contents[i]);
        if (failure.empty()) continue;
        const std::string path = paths[i]->string();
        // ReadInstallerFile names the path in all its failures but "corrupt package (error N)".
        // With two files that would not say which one is meant, so the path is put in front here,
        // and only when it is not there yet.
        if (failure.rfind("cannot read ", 0) != 0 && failure.rfind(path + ": ", 0) != 0)
            failure = path + ": " + failure;
        err << "veldrane: error: " << failure << "\n";
        return 2;
    }
    InstallerDiff d = DiffInstallers(contents[0], contents[1]);
    if (json)
        PrintDiffJson(d, out);
    else
        PrintDiffText(d, out);
    // The code follows the differences found, not whether printing to out succeeded.
    return d.Same() ? 0 : 1;
}

} // namespace vd::builder
