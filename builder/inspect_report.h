#pragma once
// The two forms of inspect's output behind one interface, so the text and the
// JSON say the same things: named values inside nested groups and lists.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vd::builder {

class Report {
  public:
    virtual ~Report() = default;
    // A named group of values (a JSON object).
    virtual void BeginGroup(std::string_view name) = 0;
    virtual void EndGroup() = 0;
    // A named list of unnamed groups (a JSON array of objects).
    virtual void BeginList(std::string_view name, std::size_t count) = 0;
    virtual void BeginItem() = 0;
    virtual void EndItem() = 0;
    virtual void EndList() = 0;

    virtual void Text(std::string_view name, std::string_view utf8) = 0;
    virtual void Int(std::string_view name, std::int64_t v) = 0;
    // A 64-bit quantity: JSON gives it as a decimal string, since readers that
    // hold numbers as doubles would lose its low digits.
    virtual void Int64(std::string_view name, std::int64_t v) = 0;
    virtual void Hex(std::string_view name, std::uint64_t v, int digits) = 0;
    virtual void Double(std::string_view name, double v) = 0;
    virtual void Bool(std::string_view name, bool v) = 0;
    // A flag word with the names of its set bits.
    virtual void Flags(std::string_view name, std::uint64_t v, int digits,
                       const std::vector<std::string>& names) = 0;
    // Binary data: its size only.
    virtual void Bytes(std::string_view name, std::size_t size) = 0;
    // Binary data: its size and its SHA-256 (64 lower-case hex digits).
    virtual void Blob(std::string_view name, std::size_t size, const std::string& sha256) = 0;
    virtual void TextList(std::string_view name, const std::vector<std::string>& items) = 0;
    // Whether long tables (every message text) belong in this form.
    virtual bool WantsAllTexts() const = 0;

    // The project keys behind the next value, group or list (a setting); an
    // empty list for a setting that no key sets. Text shows them after the
    // name, JSON wraps the value as {"key": [...], "value": ...}.
    // std::nullopt takes back keys given for a value that is not shown.
    void NextKeys(std::optional<std::vector<std::string>> keys) { nextKeys_ = std::move(keys); }
    // A named bit of a flag word: its state and the project's boolean behind it.
    struct FlagBit {
        std::string name, key; // key empty: none
        bool set = false, value = false;
        bool boolean = true; // false: the key is no boolean; the bit says it was given
        std::string choice;  // not boolean: the value of the key that sets the bit, if one does
    };
    // A flag word with every named bit and its key.
    virtual void KeyedFlags(std::string_view name, std::uint64_t v, int digits,
                            const std::vector<std::string>& names,
                            const std::vector<FlagBit>& bits) = 0;

  protected:
    // The keys given for the value being written, once.
    std::optional<std::vector<std::string>> TakeKeys() {
        auto keys = std::move(nextKeys_);
        nextKeys_.reset();
        return keys;
    }

  private:
    std::optional<std::vector<std::string>> nextKeys_;
};

std::unique_ptr<Report> MakeTextReport(std::ostream& out);
// Writes one JSON object; complete once the report is destroyed.
std::unique_ptr<Report> MakeJsonReport(std::ostream& out);

} // namespace vd::builder
