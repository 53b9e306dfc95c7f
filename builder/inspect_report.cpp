/*
 * Implements the two output forms, indented text and JSON, as subclasses that receive the same
 * sequence of calls. Each value, group or list passes its name through one private helper, Line
 * for text and Key for JSON, and that helper takes the pending project keys, so keys given with
 * NextKeys reach exactly one name. The text form keeps an indentation depth and a pending item
 * dash, and the JSON form keeps a stack of open wrappers. Both rely on each Begin call being
 * matched by its End call in nested order.
 */
#include "inspect_report.h"

#include <cstdio>

#include "json.h"
#include "project_keys.h"

namespace vd::builder {
namespace {

// `digits` is a minimum width filled with zeros, not a limit: 0x1a with 8 digits gives
// "0x0000001a". The longest result, 16 digits with the prefix and the final zero, needs 19 bytes
// of the buffer.
std::string HexText(std::uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Indented "name: value" lines; texts quoted and escaped so each value stays
// on one line.
class TextReport : public Report {
  public:
    explicit TextReport(std::ostream& out) : out_(out) {}

    void BeginGroup(std::string_view name) override {
        Line(name) << "\n";
        ++depth_;
    }
    void EndGroup() override { --depth_; }
    void BeginList(std::string_view name, std::size_t count) override {
        Line(name) << " (" << count << ")\n";
        ++depth_;
    }
    // Nothing is printed yet: the dash has to share a line with the item's first value, so Line
    // writes it.
    void BeginItem() override { itemStart_ = true; }
    // The usual flag line comes first, then one deeper line for each bit that is set and has a
    // key. Bits that are clear or have no key are skipped here, while the JSON form lists every
    // bit it is given.
    void KeyedFlags(std::string_view name, std::uint64_t v, int digits,
                    const std::vector<std::string>& names,
                    const std::vector<FlagBit>& bits) override {
        Flags(name, v, digits, names);
        ++depth_;
        for (const FlagBit& bit : bits) {
            if (!bit.set || bit.key.empty()) continue;
            Indent() << bit.name << "  " << KeyText(bit.key);
            // A set bit can still print "= false", since `value` is what the project says and
            // `set` is what the word holds.
            if (bit.boolean)
                out_ << (bit.value ? " = true" : " = false");
            else if (!bit.choice.empty())
                out_ << " = \"" << bit.choice << "\"";
            else
                out_ << " (given)";
            out_ << "\n";
        }
        --depth_;
    }
    // If the mark is still up, no value was written and depth_ was not raised, so the empty item
    // prints as "- {}". Otherwise Line raised the depth for this item and it is lowered again
    // here. An inner list leaves the mark down, so an outer item still takes the second path.
    void EndItem() override {
        if (itemStart_) Indent() << "- {}\n";
        if (!itemStart_) depth_ -= 1;
        itemStart_ = false;
    }
    void EndList() override { --depth_; }

    void Text(std::string_view name, std::string_view utf8) override {
        Line(name) << " " << JsonQuote(utf8) << "\n";
    }
    void Int(std::string_view name, std::int64_t v) override { Line(name) << " " << v << "\n"; }
    void Int64(std::string_view name, std::int64_t v) override { Int(name, v); }
    void Hex(std::string_view name, std::uint64_t v, int digits) override {
        Line(name) << " " << HexText(v, digits) << "\n";
    }
    void Double(std::string_view name, double v) override { Line(name) << " " << v << "\n"; }
    void Bool(std::string_view name, bool v) override {
        Line(name) << " " << (v ? "yes" : "no") << "\n";
    }
    void Flags(std::string_view name, std::uint64_t v, int digits,
               const std::vector<std::string>& names) override {
        std::ostream& o = Line(name) << " " << HexText(v, digits);
        for (const auto& n : names)
            o << " " << n;
        o << "\n";
    }
    void Bytes(std::string_view name, std::size_t size) override {
        Line(name) << " " << size << " bytes\n";
    }
    void Blob(std::string_view name, std::size_t size, const std::string& sha256) override {
        std::ostream& o = Line(name) << " " << size << " bytes";
        // An empty blob shows only "0 bytes"; the JSON form writes the hash for any size.
        if (size) o << ", sha256 " << sha256;
        o << "\n";
    }
    // Items have no names, so they write their dashes directly instead of going through BeginItem
    // and Line. BeginList has already consumed any pending keys.
    void TextList(std::string_view name, const std::vector<std::string>& items) override {
        BeginList(name, items.size());
        for (const auto& item : items)
            Indent() << "- " << JsonQuote(item) << "\n";
        EndList();
    }
    bool WantsAllTexts() const override { return false; }

  private:
    std::ostream& Indent() { return out_ << std::string(2 * depth_, ' '); }
    // The first value of a list item carries the item's dash. A setting's
    // keys stand between its name and its value.
    std::ostream& Line(std::string_view name) {
        // Taken on every path, even when there is nothing to show, so that old keys cannot stick
        // to a later value.
        std::optional<std::vector<std::string>> keys = TakeKeys();
        if (itemStart_) {
            itemStart_ = false;
            // The dash stands at the list's depth and the rest of the item one level deeper, which
            // lines the names up. At depth 3 the first value prints as six spaces and "- width:
            // 16", the next as eight spaces and "height: 16".
            Indent() << "- ";
            ++depth_;
        } else {
            Indent();
        }
        // With keys the name is followed by them and has no colon. An empty key list prints like a
        // plain value, so only the JSON form tells the two apart.
        if (keys && !keys->empty()) return out_ << name << "  " << KeysText(*keys) << " ";
        return out_ << name << ":";
    }

    std::ostream& out_;
    int depth_ = 0;
    // True from BeginItem until the item's first Line call, or until EndItem when the item stays
    // empty.
    bool itemStart_ = false;
};

// Writes one root object, opened by the constructor and closed by the destructor, so the output
// stream must outlive the report. Single values remember in a local variable whether Key opened a
// wrapper; groups and lists need the wrapped_ stack, because other values come between their begin
// and end.
class JsonReport : public Report {
  public:
    explicit JsonReport(std::ostream& out) : json_(out) { json_.BeginObject(); }
    ~JsonReport() override { json_.EndObject(); }

    void BeginGroup(std::string_view name) override {
        wrapped_.push_back(Key(name));
        json_.BeginObject();
    }
    void EndGroup() override {
        json_.EndObject();
        Unwrap();
    }
    void BeginList(std::string_view name, std::size_t) override {
        wrapped_.push_back(Key(name));
        json_.BeginArray();
    }
    // Items are unnamed array elements, so they never call Key and put nothing on wrapped_.
    void BeginItem() override { json_.BeginObject(); }
    void EndItem() override { json_.EndObject(); }
    void EndList() override {
        json_.EndArray();
        Unwrap();
    }

    void Text(std::string_view name, std::string_view utf8) override {
        bool wrapped = Key(name);
        json_.String(utf8);
        if (wrapped) json_.EndObject();
    }
    void Int(std::string_view name, std::int64_t v) override {
        bool wrapped = Key(name);
        json_.Int(v);
        if (wrapped) json_.EndObject();
    }
    void Int64(std::string_view name, std::int64_t v) override {
        bool wrapped = Key(name);
        json_.String(std::to_string(v));
        if (wrapped) json_.EndObject();
    }
    void Hex(std::string_view name, std::uint64_t v, int) override {
        bool wrapped = Key(name);
        json_.UInt(v);
        if (wrapped) json_.EndObject();
    }
    void Double(std::string_view name, double v) override {
        bool wrapped = Key(name);
        json_.Double(v);
        if (wrapped) json_.EndObject();
    }
    void Bool(std::string_view name, bool v) override {
        bool wrapped = Key(name);
        json_.Bool(v);
        if (wrapped) json_.EndObject();
    }
    // FlagObject leaves its object open so that "bits" can join "value" and "names" in it. The
    // closing order is the array, the flag object, then the wrapper if Key opened one.
    void KeyedFlags(std::string_view name, std::uint64_t v, int digits,
                    const std::vector<std::string>& names,
                    const std::vector<FlagBit>& bits) override {
        bool wrapped = Key(name);
        FlagObject(v, digits, names);
        json_.Key("bits");
        json_.BeginArray();
        for (const FlagBit& bit : bits) {
            json_.BeginObject();
            json_.Key("name");
            json_.String(bit.name);
            json_.Key("set");
            json_.Bool(bit.set);
            json_.Key("key");
            json_.String(bit.key);
            json_.Key("value");
            json_.Bool(bit.value);
            json_.EndObject();
        }
        json_.EndArray();
        json_.EndObject();
        if (wrapped) json_.EndObject();
    }
    void Flags(std::string_view name, std::uint64_t v, int digits,
               const std::vector<std::string>& names) override {
        bool wrapped = Key(name);
        FlagObject(v, digits, names);
        json_.EndObject();
        if (wrapped) json_.EndObject();
    }
    // The members every flag word has, its object left open; a 64-bit word's
    // value is a decimal string.
    void FlagObject(std::uint64_t v, int digits, const std::vector<std::string>& names) {
        json_.BeginObject();
        json_.Key("value");
        // More than 8 digits marks a 64-bit word: 16 digits give a string, 8 digits a JSON number.
        if (digits > 8)
            json_.String(std::to_string(v));
        else
            json_.UInt(v);
        json_.Key("names");
        json_.BeginArray();
        for (const auto& n : names)
            json_.String(n);
        json_.EndArray();
    }
    void Bytes(std::string_view name, std::size_t size) override {
        bool wrapped = Key(name);
        json_.BeginObject();
        json_.Key("size");
        json_.UInt(size);
        json_.EndObject();
        if (wrapped) json_.EndObject();
    }
    void Blob(std::string_view name, std::size_t size, const std::string& sha256) override {
        bool wrapped = Key(name);
        json_.BeginObject();
        json_.Key("size");
        json_.UInt(size);
        json_.Key("sha256");
        json_.String(sha256);
        json_.EndObject();
        if (wrapped) json_.EndObject();
    }
    void TextList(std::string_view name, const std::vector<std::string>& items) override {
        bool wrapped = Key(name);
        json_.BeginArray();
        for (const auto& item : items)
            json_.String(item);
        json_.EndArray();
        if (wrapped) json_.EndObject();
    }
    bool WantsAllTexts() const override { return true; }

  private:
    // The member's name; for a setting also the opening of its wrapper
    // {"key": [...], "value": ...}, which the caller closes after the value.
    bool Key(std::string_view name) {
        json_.Key(name);
        std::optional<std::vector<std::string>> keys = TakeKeys();
        // No keys at all means a plain value, but an empty list still gets a wrapper with "key":
        // []. With a key, the crash record's maker becomes "maker": {"key":
        // ["crash_report.maker"], "value": "..."}.
        if (!keys) return false;
        json_.BeginObject();
        json_.Key("key");
        json_.BeginArray();
        for (const std::string& key : *keys)
            json_.String(key);
        json_.EndArray();
        json_.Key("value");
        return true;
    }
    // Call this only after the group's or list's own closing, since the wrapper is the outer
    // object. Each call removes the one entry that the matching begin pushed.
    void Unwrap() {
        if (wrapped_.back()) json_.EndObject();
        wrapped_.pop_back();
    }

    JsonWriter json_;
    std::vector<bool> wrapped_; // per open group or list: inside a wrapper
};

} // namespace

std::unique_ptr<Report> MakeTextReport(std::ostream& out) {
    return std::make_unique<TextReport>(out);
}

std::unique_ptr<Report> MakeJsonReport(std::ostream& out) {
    return std::make_unique<JsonReport>(out);
}

} // namespace vd::builder
