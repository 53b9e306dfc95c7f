// The lists of the project: registry entries, file associations, shortcuts,
// deletions, programs to close, firewall exceptions and uninstall values.
#include "project_context.h"

#include <algorithm>
#include <cstdio>

namespace vd::builder {

namespace {

// An empty text is not a number here, so a caller that tests this first never hands std::stoull an
// empty string. Signs and blanks fail too.
bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Registry entries are joined into one text with a line break after each, so a break inside a
// field would split one entry into two.
void NoLineBreaks(TableReader& r, std::string_view key, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        r.FailValue(key, "\"" + std::string(key) + "\" must stay on one line");
}

// A field of a registry-entry line: quoted when blanks, commas or quotes would
// otherwise change how the installer splits the line.
std::string RegistryField(const std::string& text) {
    bool quote = text.find_first_of(",\"") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                    text.front() == '\t' || text.back() == '\t'));
    if (!quote) return text;
    // Quotes inside are doubled so that they differ from the closing one: a"b,c becomes "a""b,c".
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? "\"\"" : std::string(1, c);
    return out + "\"";
}

// Gives the data as text, whether the project holds a TOML integer or a string. An integer is
// taken for types 4 and 11 only; a string is taken for any type, but must read as a number for
// those two.
std::string RegistryData(TableReader& r, int type) {
    const toml::node* data = r.Node("data");
    // A missing "data" passes for any type and gives an empty field, whereas an empty string
    // written for a dword or qword fails the digit checks below.
    if (!data) return "";
    if (auto number = data->as_integer()) {
        std::int64_t v = number->get();
        if (type == 4 && (v < INT32_MIN || v > UINT32_MAX))
            r.FailAt(*data, "a dword holds -2147483648 to 4294967295");
        if (type == 11 && v < 0) r.FailAt(*data, "a qword holds 0 to 18446744073709551615");
        if (type != 4 && type != 11) r.FailAt(*data, "\"data\" must be a string for this type");
        return std::to_string(v);
    }
    auto text = r.Text("data").value();
    NoLineBreaks(r, "data", text);
    // The qword check compares text instead of converting it: twenty digits can exceed 64 bits,
    // and at equal length the order of the strings is the order of the numbers. So
    // 18446744073709551616 is refused.
    bool digits = IsDigits(text);
    if (type == 4) {
        std::string body = text.starts_with("-") || text.starts_with("+") ? text.substr(1) : text;
        // The order matters: digits first, then at most ten of them, so std::stoull can neither
        // throw nor overflow before the range is compared. 4294967296 has ten digits and fails
        // only the last test.
        bool ok = IsDigits(body) && body.size() <= 10 && std::stoull(body) <= UINT32_MAX;
        if (!ok) r.FailValue("data", "a dword is a decimal number, such as 42");
    } else if (type == 11 && (!digits || text.size() > 20 ||
                              (text.size() == 20 && text > "18446744073709551615")))
        r.FailValue("data", "a qword is a decimal number from 0 to 18446744073709551615");
    return text;
}

// Without a "name" the line is the key alone; with one it has six fields: key, name, type, data,
// and 1 or 0 for install and uninstall. HKCU\Software\Vendor with the name Level, type dword and
// data 5 gives \HKCU\Software\Vendor,Level,4,5,1,1.
std::string RegistryLine(TableReader& r) {
    auto key = r.Text("key");
    if (!key) r.FailMissing("key", "a [[registry]] entry needs a \"key\"");
    NoLineBreaks(r, "key", *key);
    std::string path = RegistryPath(r, "key", *key, true);
    if (path.find('\\', 1) == std::string::npos || path.size() <= path.find('\\', 1) + 1)
        r.FailValue("key",
                    "\"key\" must name a key below its root, such as HKCU\\Software\\Vendor");
    if (!r.Has("name")) {
        for (auto k : {"type", "data", "install", "uninstall"})
            if (r.Has(k))
                r.FailKey(k, "\"" + std::string(k) +
                                 "\" needs a value \"name\" (\"\" for the default value)");
        return RegistryField(path);
    }
    auto name = r.Text("name").value();
    NoLineBreaks(r, "name", name);
    CheckRegistryName(r, "name", name, "value name");
    int type = 1;
    // A plain number is passed through, which allows types that have no word in the list below.
    // RegistryData still asks for string data unless the number is 4 or 11.
    if (r.Node("type") && r.Node("type")->is_integer())
        type = static_cast<int>(r.Integer("type", 1, 0, 0x7FFFFFFF));
    else
        type = r.Choice<int>(
            "type", 1,
            {{"string", 1}, {"expand-string", 2}, {"binary", 3}, {"dword", 4}, {"qword", 11}});
    std::string data = RegistryData(r, type);
    bool install = r.Bool("install", true), uninstall = r.Bool("uninstall", true);
    return RegistryField(path) + "," + RegistryField(name) + "," + std::to_string(type) + "," +
           RegistryField(data) + "," + (install ? "1" : "0") + "," + (uninstall ? "1" : "0");
}

// Extension, file type and verb are checked as registry key names on the text as written, then
// read again in the encoding that is stored. The language must match a name in cx.languageNames
// exactly, so the languages have to be read before this.
void ReadAssociation(LoadContext& cx, TableReader& r, FileAssociation& a) {
    auto extension = r.Text("extension");
    if (!extension || extension->empty() || *extension == ".")
        r.FailMissing("extension",
                      "an [[associations]] entry needs an \"extension\", such as \".txt\"");
    CheckRegistryName(r, "extension", *extension, "key name");
    a.extension = ReadCp1252(r, "extension");
    a.mode = r.Choice<std::uint32_t>("mode", 1, {{"default", 1}, {"open-with", 2}, {"none", 0}});
    if (auto type = r.Text("file_type"))
        CheckRegistryName(r, "file_type", type->starts_with('!') ? type->substr(1) : *type,
                          "key name");
    a.fileType = ReadCp1252(r, "file_type");
    a.description = ReadCp1252(r, "description");
    if (auto verb = r.Text("verb")) CheckRegistryName(r, "verb", *verb, "key name");
    a.verb = ReadCp1252(r, "verb", "open");
    a.verbLabel = ReadCp1252(r, "verb_label");
    auto command = r.Text("command");
    if (!command || command->empty())
        r.FailMissing("command", "an [[associations]] entry needs a \"command\"");
    // Noted with its place and a description, so that an error about it can still point at this
    // value. The command passes through LaunchedProgram first; a shortcut's target is noted as
    // written.
    cx.installedTargets.push_back(
        {r.PlaceOfValue("command"), LaunchedProgram(*command), "the association's program"});
    a.command = ReadNarrowPath(r, "command");
    a.icon = ReadNarrowPath(r, "icon");
    if (auto language = r.Text("language")) {
        auto& names = cx.languageNames;
        if (std::find(names.begin(), names.end(), *language) == names.end())
            r.FailValue("language",
                        "\"" + *language + "\" is not one of the installer's languages");
        a.language = Utf16String(*language);
    }
}

void ReadShortcut(LoadContext& cx, TableReader& r, ShortcutEntry& e) {
    auto target = r.Text("target");
    if (!target || target->empty())
        r.FailMissing("target", "a [[shortcuts]] entry needs a \"target\"");
    cx.installedTargets.push_back({r.PlaceOfValue("target"), *target, "the shortcut's target"});
    e.target = ReadNarrowPath(r, "target");
    auto name = r.Text("name", "");
    // The copy with forward slashes serves only for the check: Tools\Editor is tested as
    // Tools/Editor. The caption keeps the name as written, and an empty name is accepted.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (!name.empty() && !WindowsNameProblem(slashed).empty())
        r.FailValue("name", WindowsNameProblem(slashed));
    e.caption = NarrowString(name);
    e.icon = ReadNarrowPath(r, "icon");
    e.arguments = ReadNarrowPath(r, "arguments");
    e.workingFolder = ReadNarrowPath(r, "working_folder");
    e.desktop = r.Bool("desktop", false);
    e.startMenu = r.Bool("start_menu", true);
    e.startup = r.Bool("startup", false);
    e.folder = ReadNarrowPath(r, "folder");
    e.showMode =
        r.Choice<std::uint8_t>("show", 0, {{"normal", 0}, {"minimized", 1}, {"maximized", 2}});
    e.keep = r.Bool("keep", false);
    if (!e.desktop && !e.startMenu && !e.startup && e.folder.IsEmpty())
        r.FailTable("this shortcut makes no link: set desktop, start_menu, startup or folder");
}

// The condition decides what "value" must be: 1 to 3 take a date, 4 to 6 a size in bytes, and 0
// takes none and refuses one. Dates and sizes are both stored as text.
void ReadDeletion(TableReader& r, FileDeletion& d) {
    auto path = r.Text("path");
    if (!path || path->empty()) r.FailMissing("path", "a [[deletions]] entry needs a \"path\"");
    if (*path == kDeletionListEnd) r.FailValue("path", "this path is reserved; it ends the list");
    d.pattern = ReadNarrowPath(r, "path");
    d.condition = r.Choice<std::uint8_t>("condition", 0,
                                         {{"always", 0},
                                          {"modified-on", 1},
                                          {"modified-on-or-after", 2},
                                          {"modified-on-or-before", 3},
                                          {"size-is", 4},
                                          {"size-at-least", 5},
                                          {"size-at-most", 6}});
    if (d.condition >= 1 && d.condition <= 3) {
        auto stamp = r.Stamp("value");
        if (!stamp || !stamp->hasDate)
            r.FailTable("this condition needs a date \"value\", such as 2024-05-01");
        char text[32];
        if (stamp->hasTime)
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", stamp->year,
                          stamp->month, stamp->day, stamp->hour, stamp->minute, stamp->second);
        else
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", stamp->year, stamp->month,
                          stamp->day);
        d.conditionValue = NarrowString(text);
    } else if (d.condition >= 4) {
        auto size = r.OptionalInteger("value", 0, INT32_MAX);
        // Tests for a missing value, not for zero: a size of 0 is valid.
        if (!size) r.FailTable("this condition needs a size \"value\" in bytes");
        d.conditionValue = NarrowString(std::to_string(*size));
    } else if (r.Has("value")) {
        r.FailKey("value", "\"value\" needs a condition other than \"always\"");
    }
    auto when = r.Choice<std::uint8_t>("when", kDeleteDuringInstall,
                                       {{"install", kDeleteDuringInstall},
                                        {"uninstall", kDeleteDuringUninstall},
                                        {"both", kDeleteDuringInstall | kDeleteDuringUninstall}});
    auto restart = r.Choice<std::uint8_t>(
        "at_restart", 0,
        {{"never", 0}, {"always", kDeleteAtRestartOnly}, {"if-locked", kDeleteAtRestartWhenBusy}});
    // Both choices share one field, so the "when" bits and the restart bits must not overlap.
    // "never" adds no bit.
    d.flags = when | restart;
}

void ReadCloseProgram(TableReader& r, AutoCloseEntry& e) {
    e.windowClass = ReadCp1252(r, "window_class");
    e.windowTitle = ReadCp1252(r, "window_title");
    if (e.windowClass.IsEmpty() && e.windowTitle.IsEmpty())
        r.FailTable("a [[close_programs]] entry needs a window_class or a window_title");
    if (e.windowClass.Equals(kAutoCloseListEnd))
        r.FailValue("window_class", "this class name is reserved; it ends the list");
    e.displayName = ReadCp1252(r, "name");
    e.action = r.Choice<std::uint8_t>("action", 2,
                                      {{"close", 0}, {"quit", 1}, {"ask", 2}, {"terminate", 3}});
    // Asking is the default action, so an entry that gives neither "action" nor "name" fails here.
    if (e.action == 2 && e.displayName.IsEmpty())
        r.FailTable("asking the user to close a program needs its \"name\"");
    bool install = r.Bool("install", true), uninstall = r.Bool("uninstall", true);
    if (!install && !uninstall)
        r.FailTable("this entry applies neither at install nor at uninstall");
    e.when = (install ? kAutoCloseInstall : 0) | (uninstall ? kAutoCloseUninstall : 0);
}

// Returns target;name;protocols;keep, where the target is a port or a program's path. Port 8080
// with the name Server and the defaults gives 8080;Server;1;0.
std::string FirewallRule(TableReader& r) {
    // These lines have no quoting, unlike the registry ones, so a separator or line break inside a
    // field can only be refused. It would shift the fields after it.
    auto field = [&](std::string_view key, std::string text) {
        if (text.find_first_of(";\r\n") != std::string::npos)
            r.FailValue(key, "\"" + std::string(key) + "\" must not contain \";\" or line breaks");
        return text;
    };
    auto port = r.OptionalInteger("port", 1, 65535);
    auto program = r.Text("program");
    if (port.has_value() == program.has_value())
        r.FailTable("a [[firewall]] entry needs either a \"port\" or a \"program\"");
    auto name = r.Text("name");
    if (!name || name->empty()) r.FailMissing("name", "a [[firewall]] entry needs a \"name\"");
    std::string target;
    int protocols = 0;
    if (port) {
        target = std::to_string(*port);
        // tcp counts 1 and udp 2, so both together give 3. A program's rule keeps 0.
        protocols = (r.Bool("tcp", true) ? 1 : 0) | (r.Bool("udp", false) ? 2 : 0);
        if (protocols == 0) r.FailTable("this port opens for neither tcp nor udp");
    } else {
        for (auto k : {"tcp", "udp"})
            if (r.Has(k)) r.FailKey(k, "\"" + std::string(k) + "\" applies to ports only");
        // Port and program share the first field, so a path made of digits alone would read as a
        // port.
        if (program->empty() || IsDigits(*program))
            r.FailValue("program", "\"program\" must be a program's path");
        target = field("program", ReadNarrowPathBytes(r, "program"));
    }
    std::string shown = field("name", ReadCp1252Bytes(r, "name"));
    return target + ";" + shown + ";" + std::to_string(protocols) + ";" +
           (r.Bool("keep", false) ? "1" : "0");
}

// A name with a backslash is a registry path that must begin with a root; a name without one is
// checked as a bare value name.
void ReadUninstallValue(TableReader& r, UninstallValue& v) {
    auto name = r.Text("name");
    if (!name || name->empty())
        r.FailMissing("name", "an [[uninstall_values]] entry needs a \"name\"");
    std::string stored = *name;
    if (name->find('\\') != std::string::npos) {
        stored = RegistryPath(r, "name", *name, false);
        if (stored.back() == '\\') r.FailValue("name", "the path must end with a value name");
    } else {
        CheckRegistryName(r, "name", *name, "value name");
    }
    v.name = NarrowString(ToNarrowPath(stored));
    v.kind = r.Choice<std::uint8_t>("type", 1, {{"string", 1}, {"expand-string", 2}, {"dword", 4}});
    const toml::node* value = r.Node("value");
    // Both forms of a dword cover 0 to 4294967295 and take no negative number, unlike those of
    // [[registry]]. A missing value is an empty string for the string types but an error for a
    // dword, because the digit check fails.
    if (value && value->is_integer()) {
        if (v.kind != 4) r.FailAt(*value, "\"value\" must be a string for this type");
        v.value = Utf16String(std::to_string(r.Integer("value", 0, 0, UINT32_MAX)));
    } else {
        auto text = r.Text("value", "");
        if (v.kind == 4 && (!IsDigits(text) || text.size() > 10 || std::stoull(text) > UINT32_MAX))
            r.FailValue("value", "a dword value is a number");
        v.value = Utf16String(text);
    }
}

// Exactly one source is allowed. Text from the project gets a UTF-8 mark in front; a file's bytes
// are passed on as they are, so their encoding is up to the file.
String TextPage(LoadContext& cx, TableReader& r, const std::string& list) {
    bool hasFile = r.Has("file"), hasText = r.Has("text");
    if (hasFile == hasText)
        r.FailTable("a [[" + list + "]] entry needs either a \"file\" or a \"text\"");
    if (hasText) {
        auto text = r.Text("text").value();
        if (text.empty()) r.FailValue("text", "the text is empty");
        // The mark tells the installer the text is UTF-8, so every character survives.
        return NarrowString("\xEF\xBB\xBF" + text);
    }
    auto bytes = cx.ReadNamedFile(r, "file", 40u << 20);
    if (bytes->empty()) r.FailValue("file", "the file is empty");
    return BytesString(bytes->data(), bytes->size());
}

} // namespace

void ReadTextPages(LoadContext& cx, TableReader& root) {
    auto& s = cx.settings;
    root.ForEachTable("licenses", kMaxLicenses, [&](TableReader& r, std::size_t) {
        s.LicenseTexts.Append(TextPage(cx, r, "licenses"));
    });
    root.ForEachTable("readmes", kMaxReadmes, [&](TableReader& r, std::size_t) {
        s.ReadmeTexts.Append(TextPage(cx, r, "readmes"));
    });
}

// Registry and firewall entries are collected as lines in one text; the other lists append an
// entry first and let the reader fill it in place. A failure can therefore leave a half-filled
// entry behind, but ReadAll throws once an error is recorded, so no Project with it is returned.
void ReadListSections(LoadContext& cx, TableReader& root) {
    auto& s = cx.settings;
    std::string lines;
    root.ForEachTable("registry", 100000,
                      [&](TableReader& r, std::size_t) { lines += RegistryLine(r) + "\r\n"; });
    s.RegistryLines = NarrowString(lines);
    root.ForEachTable("associations", kMaxAssociations, [&](TableReader& r, std::size_t) {
        ReadAssociation(cx, r, s.FileAssociations.Append());
    });
    root.ForEachTable("shortcuts", kMaxShortcuts, [&](TableReader& r, std::size_t) {
        ReadShortcut(cx, r, s.Shortcuts.Append());
    });
    root.ForEachTable("deletions", kMaxDeletions, [&](TableReader& r, std::size_t) {
        ReadDeletion(r, s.DeletionList.Append());
    });
    root.ForEachTable("close_programs", kMaxAutoClose, [&](TableReader& r, std::size_t) {
        ReadCloseProgram(r, s.AutoCloseList.Append());
    });
    std::string rules;
    root.ForEachTable("firewall", 100000,
                      [&](TableReader& r, std::size_t) { rules += FirewallRule(r) + "\r\n"; });
    s.FirewallRules = NarrowString(rules);
    root.ForEachTable("uninstall_values", kMaxUninstallValues, [&](TableReader& r, std::size_t) {
        ReadUninstallValue(r, s.UninstallValues.Append());
    });
}

} // namespace vd::builder
