#pragma once
// Where each value of the package comes from in the project file: the keys
// behind every settings field (by its name in settings_fields.h) and every
// flag bit (by its name in settings.cpp). Inspect and diff show them next to
// the engine's names; the engine itself carries none of this.
//
// A key is written as in project-file.md: "section.key" ("product.name"), a
// table of its own for batch options ("batch.pre_install.quiet"), or a bare
// section for a list that a whole [[section]] array fills ("shortcuts").
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vd::builder {

// A settings field, a field of a record or list entry ("Shortcuts.target",
// "DialogStyles.greeting"), or a list ("Shortcuts").
struct SettingKeys {
    std::string_view field;
    std::string_view keys; // space-separated; empty: nothing in a project sets it
};

// How a flag bit follows its key.
enum class FlagSense : unsigned char {
    Same,    // set when the boolean is true
    Inverse, // set when the boolean is false ("no_greeting" <- greeting = false)
    Given,   // set when the key is given at all ("background_bitmap" <- image)
};

struct FlagKey {
    std::string_view bit; // kProductFlagNames / kProductFlags2Names
    std::string_view key; // empty: the installer's own (set while it runs)
    FlagSense sense;
    std::string_view choice = {}; // Given: the key's value that sets the bit, when it is a choice
};

std::span<const SettingKeys> SettingKeyTable();
std::span<const FlagKey> FlagKeyTable();

// The keys of a field; empty for an unknown field or one no key sets.
std::vector<std::string> KeysOfSetting(std::string_view field);
// The row of a named flag bit, or null.
const FlagKey* KeyOfFlag(std::string_view bit);
// What the project's value was, from the bit: the bit itself, or its inverse.
bool ProjectValue(const FlagKey& key, bool bitSet);

// "[product] name", "[batch.pre_install] quiet", "[[shortcuts]]".
std::string KeyText(std::string_view key);
// Several keys, ", " between them.
std::string KeysText(const std::vector<std::string>& keys);

} // namespace vd::builder
