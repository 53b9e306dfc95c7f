#pragma once
// A small JSON writer: objects, arrays, strings, numbers, booleans and null,
// indented two spaces. Strings are taken as UTF-8; invalid sequences become
// U+FFFD so the output is always valid JSON.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vd::builder {

class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // Inside an object: the next value's name.
    void Key(std::string_view name);

    void String(std::string_view utf8);
    void Int(std::int64_t v);
    void UInt(std::uint64_t v);
    void Double(double v);
    void Bool(bool v);
    void Null();

  private:
    void BeforeValue();
    void Open(char c);
    void Close(char c);
    void Newline();

    std::ostream& out_;
    std::vector<bool> hasItems_; // per open container
    bool afterKey_ = false;
};

// `utf8` as a quoted JSON string.
std::string JsonQuote(std::string_view utf8);

} // namespace vd::builder
