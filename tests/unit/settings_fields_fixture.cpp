#include "settings_fields_fixture.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace settingstest {
// The table names the engine's constants and types without their namespace.
using namespace vd;

namespace {

// ---- distinct values ----------------------------------------------------------------------

template <class T> void Fill(T& v, int n) {
    // A quarter is exact in binary, so the value compares equal even after passing through a
    // float.
    if constexpr (std::is_floating_point_v<T>)
        v = n + 0.25;
    else
        v = static_cast<T>(n);
}
void Fill(vd::DateTime& v, int n) {
    // The remainders keep each part in range, and days stop at 28 so that any month accepts them.
    // For n = 1 this gives 2001-02-02 01:01:07.
    v = {2000 + n, 1 + n % 12, 1 + n % 28, n % 24, n % 60, (n * 7) % 60};
}
void Fill(vd::HeaderCheckBlock& v, int n) {
    for (std::size_t i = 0; i < sizeof v; ++i)
        v[i] = static_cast<std::uint8_t>(n + i);
}
void Fill(vd::MessageTable&, int) {} // the model's own

void FillText(String& v, const char* form, const char* name, int n) {
    const std::string text = std::string(name) + " " + std::to_string(n);
    if (!std::strcmp(name, "FirewallRules")) {
        v = String((text + ";Rule \xE9;1;0").c_str()); // the decoder checks its form
    } else if (!std::strcmp(form, "Cp1252")) {
        v = String((text + " \xE9").c_str()); // é
    } else if (!std::strcmp(form, "Utf8")) {
        v = String((text + " \xC3\xA9").c_str());
    } else if (!std::strcmp(form, "Utf16")) {
        std::u16string wide(text.begin(), text.end());
        v = String((wide + u" \u4E2D").c_str());
    } else {
        std::string bytes = text + std::string("\0\xFF\x01", 3) + text;
        v = String::FromBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
}

#define VD_FILL_FIELD(name, type, init, encoding, when, show) Fill(e.name, ++n);
#define VD_FILL_TEXT(name, form, encoding, when, show) FillText(e.name, #form, #name, ++n);

void Fill(vd::DialogStyles& e, int n) {
    VD_DIALOG_STYLES_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}
void Fill(vd::FileDeletion& e, int n) {
    VD_FILE_DELETION_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}
void Fill(vd::FileAssociation& e, int n) {
    VD_FILE_ASSOCIATION_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}
void Fill(vd::ShortcutEntry& e, int n) {
    VD_SHORTCUT_ENTRY_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}
void Fill(vd::UninstallValue& e, int n) {
    VD_UNINSTALL_VALUE_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}
void Fill(vd::AutoCloseEntry& e, int n) {
    VD_AUTO_CLOSE_ENTRY_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT)
}

// The record overloads of Fill must stand above this template: argument lookup searches only vd,
// so later ones in this namespace would not be found. Clearing first keeps the count at two. For n
// = 5, records start from 500 and 600, while strings end their label in 5 and 6.
template <class T> void FillList(vd::Vector<T>& list, const char* name, int n) {
    list.Clear();
    for (int i = 0; i < 2; ++i) {
        if constexpr (std::is_same_v<T, String>)
            FillText(list.Append(), "Raw", name, n + i);
        else
            Fill(list.Append(), 100 * (n + i));
    }
}

// ---- comparison ---------------------------------------------------------------------------

template <class T> bool Same(const T& a, const T& b) {
    return a == b;
}
bool Same(const vd::HeaderCheckBlock& a, const vd::HeaderCheckBlock& b) {
    // The block is an array, so == would compare addresses instead of bytes.
    return std::memcmp(a, b, sizeof a) == 0;
}

// `name` when a and b differ, else "". Records name their differing member.
template <class T> std::string Differ(const T& a, const T& b, const std::string& name) {
    return Same(a, b) ? "" : name;
}

#define VD_DIFFER_FIELD(name, type, init, encoding, when, show)                                    \
    if (std::string d = Differ(a.name, b.name, prefix + #name); !d.empty()) return d;
#define VD_DIFFER_TEXT(name, form, encoding, when, show)                                           \
    if (!Same(a.name, b.name)) return prefix + #name;
// The prefix builds nested paths: a difference in `icon` under the name "Shortcuts[1]" returns
// "Shortcuts[1].icon".
#define VD_DIFFER_RECORD(Type, FIELDS)                                                             \
    std::string Differ(const Type& a, const Type& b, const std::string& name) {                    \
        const std::string prefix = name + ".";                                                     \
        FIELDS(VD_DIFFER_FIELD, VD_DIFFER_TEXT)                                                    \
        return "";                                                                                 \
    }
VD_DIFFER_RECORD(vd::DialogStyles, VD_DIALOG_STYLES_FIELDS)
VD_DIFFER_RECORD(vd::FileDeletion, VD_FILE_DELETION_FIELDS)
VD_DIFFER_RECORD(vd::FileAssociation, VD_FILE_ASSOCIATION_FIELDS)
VD_DIFFER_RECORD(vd::ShortcutEntry, VD_SHORTCUT_ENTRY_FIELDS)
VD_DIFFER_RECORD(vd::UninstallValue, VD_UNINSTALL_VALUE_FIELDS)
VD_DIFFER_RECORD(vd::AutoCloseEntry, VD_AUTO_CLOSE_ENTRY_FIELDS)

template <class T>
std::string DifferList(const vd::Vector<T>& a, const vd::Vector<T>& b, const std::string& name) {
    // Equal counts are required before the loop, since it indexes b by a's count.
    if (a.Count() != b.Count()) return name + " count";
    for (std::int32_t i = 0; i < a.Count(); ++i)
        if (std::string d = Differ(a[i], b[i], name + "[" + std::to_string(i) + "]"); !d.empty())
            return d;
    return "";
}

std::string Differ(const vd::MessageTable& a, const vd::MessageTable& b, const std::string&) {
    if (a.messageCount != b.messageCount) return "Messages.messageCount";
    std::string d = DifferList(a.languages, b.languages, "Messages.languages");
    return d.empty() ? DifferList(a.texts, b.texts, "Messages.texts") : d;
}

} // namespace

vd::InstallSettings MinimalSettings(int messages) {
    vd::InstallSettings s;
    s.ProductName = String(u"Demo");
    s.Messages.languages.Append(String(u"English"));
    s.Messages.messageCount = messages;
    // Adds as many texts as messageCount states, for the one language. Digits repeat after ten, so
    // text 10 is "m0" again.
    for (int i = 0; i < messages; ++i)
        s.Messages.texts.Append(String((u"m" + std::u16string(1, u'0' + i % 10)).c_str()));
    return s;
}

void FillEveryField(vd::InstallSettings& s) {
    // The fill macros write to `e`, so the settings need that name here as well.
    vd::InstallSettings& e = s;
    int n = 0;
#define VD_FILL_LIMIT(name, max, error) e.name = max;
#define VD_FILL_LIST(name, entry, max, error, end, show) FillList(e.name, #name, ++n);
    VD_SETTINGS_FIELDS(VD_FILL_FIELD, VD_FILL_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_FILL_LIMIT, VD_FILL_LIST)
    s.Set(vd::pf::kMasterRequired, true);
    // Both flags are set after the table has run, so that no field write can undo them.
    s.Set(vd::pf::kUninstallSupport, true);
}

std::string FirstDifference(const vd::InstallSettings& a, const vd::InstallSettings& b) {
    // Top-level fields have no parent; the macros still expect a prefix.
    const std::string prefix;
    if (a.ProductFlags2 != b.ProductFlags2) return "ProductFlags2";
#define VD_DIFFER_LIST(name, entry, max, error, end, show)                                         \
    if (std::string d = DifferList(a.name, b.name, #name); !d.empty()) return d;
    VD_SETTINGS_FIELDS(VD_DIFFER_FIELD, VD_DIFFER_TEXT, VD_IGNORE_DERIVED, VD_IGNORE_STEP,
                       VD_IGNORE_LIMIT, VD_DIFFER_LIST)
    return "";
}

} // namespace settingstest
