/*
 * Turns a project's source entry, a path or glob with exclude patterns, into a sorted list of
 * regular files with their sizes and UTC times. ExpandSource splits the pattern into a fixed
 * folder below the base and a wildcard rest; Walk goes through that folder, matches relative names
 * part by part and has Describe fill in each record. Patterns are compared as text with "/"
 * between parts, so backslashes are replaced before anything is checked or split. Failures are
 * thrown as SourceError naming the path, while special files met on a walk are only noted in the
 * match.
 */
#include "sources.h"

#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vd::builder {

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped: "a//b/" gives "a" and "b", and "/" gives nothing. A leading "/" leaves
// no trace in the result, so whoever needs to know about absolute paths must look at the text
// itself.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The index runs one past the last character, so the end of the text closes the final part
    // just as a "/" does.
    for (std::size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            if (i > start) parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

std::string Normalise(std::string_view pattern) {
    std::string out(pattern);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool HasWildcard(std::string_view part) {
    return part.find_first_of("*?") != std::string::npos;
}

std::string Shown(const fs::path& p) {
    return p.generic_string();
}

// Expects text that went through Normalise first: "..\x" with its backslash would be one part, not
// "..". A ":" is refused at any position, which covers drive prefixes such as "C:".
void CheckInside(std::string_view normalised, const SourceOptions& options) {
    if (!options.stayInside) return;
    if (!normalised.empty() && (normalised[0] == '/' || normalised.find(':') != std::string::npos))
        throw SourceError("\"" + std::string(normalised) +
                          "\" must be a path inside the project folder");
    for (auto& part : SplitPath(normalised))
        if (part == "..")
            throw SourceError("\"" + std::string(normalised) +
                              "\" must stay inside the project folder");
}

// "*" and "?" within one part; the usual backtracking to the last star keeps it linear-ish.
bool MatchPart(std::string_view pattern, std::string_view text) {
    // Compared by code point, so "?" takes one whole character even where UTF-8 needs several
    // bytes for it.
    auto p = CodePoints(pattern), t = CodePoints(text);
    // `star` is the last "*" met and `mark` the text position where its match ends. On a mismatch
    // the star takes one character more and matching resumes behind it: "*ab" on "aab" fails at
    // the second "a", sets mark to 1 and then matches "ab".
    std::size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
    while (j < t.size()) {
        if (i < p.size() && (p[i] == U'?' || p[i] == t[j]))
            ++i, ++j;
        else if (i < p.size() && p[i] == U'*')
            star = i++, mark = j;
        else if (star != std::u32string::npos)
            i = star + 1, j = ++mark;
        else
            return false;
    }
    // The text is used up, so stars left at the end match nothing, and whatever else is left makes
    // the match fail.
    while (i < p.size() && p[i] == U'*')
        ++i;
    return i == p.size();
}

bool MatchParts(const std::vector<std::string>& pat, const std::vector<std::string>& path) {
    // can[i][j]: pattern parts from i match path parts from j. Bottom-up, so a
    // pattern full of "**" costs a table, not an exponential search.
    const std::size_t P = pat.size(), S = path.size();
    std::vector<std::vector<char>> can(P + 1, std::vector<char>(S + 1, 0));
    // An empty pattern matches an empty path; every other match is built back from this cell.
    can[P][S] = 1;
    // Both loops run downwards because a cell reads the row below it and, for "**", the cell to
    // its right.
    for (std::size_t i = P; i-- > 0;)
        for (std::size_t j = S + 1; j-- > 0;) {
            if (pat[i] == "**")
                can[i][j] = can[i + 1][j] || (j < S && can[i][j + 1]);
            else
                can[i][j] = j < S && MatchPart(pat[i], path[j]) && can[i + 1][j + 1];
        }
    return can[0][0];
}

bool Excluded(const std::vector<std::string>& exclude, const std::string& relative) {
    auto parts = SplitPath(relative);
    for (auto& raw : exclude) {
        auto pattern = Normalise(raw);
        if (pattern.find('/') == std::string::npos) {
            for (auto& part : parts)
                if (MatchPart(pattern, part)) return true;
        } else if (GlobMatch(pattern, relative))
            return true;
    }
    return false;
}

// The file clock's epoch differs between platforms, hence the conversion to system time. Rounding
// down keeps times before 1970 consistent: half a second before the epoch becomes -1, not 0.
std::int64_t UnixSeconds(fs::file_time_type when) {
    auto sys = std::chrono::file_clock::to_sys(when);
    return std::chrono::floor<std::chrono::seconds>(sys).time_since_epoch().count();
}

// Throws instead of returning a partly filled record, so a file in a match has had its size and
// time read and is within the size limit.
SourceFile Describe(const fs::path& path, std::string relative, const SourceOptions& options) {
    std::error_code ec;
    SourceFile file;
    file.path = path;
    file.relative = std::move(relative);
    file.size = fs::file_size(path, ec);
    if (ec) throw SourceError("cannot read \"" + Shown(path) + "\": " + ec.message());
    if (file.size > static_cast<std::uint64_t>(kMaxSourceFileBytes))
        throw SourceError("\"" + Shown(path) +
                          "\" is larger than 1 GiB, the most one file can hold");
    auto when = fs::last_write_time(path, ec);
    if (ec) throw SourceError("cannot read the time of \"" + Shown(path) + "\": " + ec.message());
    auto seconds = UnixSeconds(when);
    // Only later times move back to the limit; earlier ones keep their own value.
    if (options.latestStamp) seconds = std::min(seconds, *options.latestStamp);
    file.stamp = StampFromUnixSeconds(seconds);
    return file;
}

std::string CannotRead(const fs::path& path, const std::error_code& ec) {
    std::string text = "cannot read \"" + Shown(path) + "\": ";
    if (ec == std::errc::too_many_symbolic_link_levels)
        return text + "it is a loop of symbolic links (" + ec.message() + ")";
    return text + ec.message();
}

// What a name is, following links; not_found for nothing or a link to nothing. Other
// failures (a link loop, a folder without the right to look into it) are errors.
fs::file_type TypeOf(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    // Tested before `ec`, since a missing name may set the error code too and callers want to word
    // that case themselves.
    if (status.type() == fs::file_type::not_found) return fs::file_type::not_found;
    if (ec) throw SourceError(CannotRead(path, ec));
    return status.type();
}

// Callers deal with regular files and folders before they ask. Only Walk passes not_found, which
// there means a listed link whose target is gone.
const char* SpecialKind(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::not_found:
        return "a link to nothing";
    default:
        return "a special file";
    }
}

// Works on the text of the paths alone, so links are not resolved and the name stays the one found
// below `root`.
std::string RelativeName(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

// Every regular file below `root` whose relative path `accept` takes; folders are
// walked without following links to folders, so a link loop cannot trap us. Other
// kinds of file that the pattern takes go to `match.skipped`.
void Walk(const fs::path& root, std::size_t maxDepth,
          const std::function<bool(const std::string&)>& accept,
          const std::vector<std::string>& exclude, const SourceOptions& options,
          SourceMatch& match) {
    auto& files = match.files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) throw SourceError("cannot read folder \"" + Shown(root) + "\": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw SourceError("cannot read folder \"" + Shown(root) + "\": " + ec.message());
        // An entry at depth d has d + 1 parts. With maxDepth 1, as for "*.txt", folders directly
        // below the root are not entered, since nothing inside them could match.
        if (static_cast<std::size_t>(it.depth()) + 1 >= maxDepth) it.disable_recursion_pending();
        std::error_code statusError;
        // This status follows links, so a link to a folder counts as a folder here and is passed
        // over, while a link to a file is taken as that file.
        fs::file_type type = it->status(statusError).type();
        if (type == fs::file_type::directory) continue;
        auto relative = RelativeName(it->path(), root);
        // Names are filtered before the status error is looked at, so an unreadable entry that the
        // pattern or the excludes leave out does not stop the build.
        if (!accept(relative) || Excluded(exclude, relative)) continue;
        if (statusError && type != fs::file_type::not_found)
            throw SourceError(CannotRead(it->path(), statusError));
        if (type == fs::file_type::regular)
            files.push_back(Describe(it->path(), relative, options));
        else
            match.skipped.push_back("\"" + Shown(it->path()) + "\" is " + SpecialKind(type));
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    std::sort(match.skipped.begin(), match.skipped.end());
}

} // namespace

bool GlobMatch(std::string_view pattern, std::string_view path) {
    return MatchParts(SplitPath(Normalise(pattern)), SplitPath(Normalise(path)));
}

// Gives one of three shapes: a named file, a whole folder, or the matches of a glob. Folder and
// Glob results hold at least one file, because an empty one is thrown as an error.
SourceMatch ExpandSource(const fs::path& base, std::string_view pattern,
                         const std::vector<std::string>& exclude, const SourceOptions& options) {
    auto normalised = Normalise(pattern);
    if (SplitPath(normalised).empty()) throw SourceError("the source is empty");
    CheckInside(normalised, options);
    auto parts = SplitPath(normalised);
    auto firstWild = std::find_if(parts.begin(), parts.end(),
                                  [](const std::string& p) { return HasWildcard(p); });
    // The split has dropped the leading "/", so the root is put back here. normalised[0] exists
    // because an empty source was refused above.
    fs::path fixed = normalised[0] == '/' ? fs::path("/") : base;
    for (auto it = parts.begin(); it != firstWild; ++it)
        fixed /= *it;
    SourceMatch match;
    if (firstWild == parts.end()) {
        fs::file_type type = TypeOf(fixed);
        if (type == fs::file_type::regular) {
            match.shape = SourceShape::File;
            // A single file has no folder to be relative to, so its relative name is just its file
            // name.
            match.files.push_back(Describe(fixed, fixed.filename().string(), options));
            return match;
        }
        if (type == fs::file_type::not_found)
            throw SourceError("no such file or folder: \"" + Shown(fixed) + "\"");
        if (type != fs::file_type::directory)
            throw SourceError("\"" + Shown(fixed) + "\" is " + SpecialKind(type) +
                              ", not a file or folder");
        match.shape = SourceShape::Folder;
        Walk(
            fixed, SIZE_MAX, [](const std::string&) { return true; }, exclude, options, match);
        if (match.files.empty())
            throw SourceError("folder \"" + Shown(fixed) + "\" holds no files to install");
        return match;
    }
    if (TypeOf(fixed) != fs::file_type::directory)
        throw SourceError("no such folder: \"" + Shown(fixed) + "\"");
    std::vector<std::string> rest(firstWild, parts.end());
    // A "**" can stand for any number of parts, so the depth limit, otherwise the number of parts
    // in the rest, is lifted.
    bool anyDepth = std::find(rest.begin(), rest.end(), "**") != rest.end();
    match.shape = SourceShape::Glob;
    Walk(
        fixed, anyDepth ? SIZE_MAX : rest.size(),
        [&](const std::string& relative) { return MatchParts(rest, SplitPath(relative)); }, exclude,
        options, match);
    if (match.files.empty()) throw SourceError("\"" + std::string(pattern) + "\" matches no files");
    return match;
}

// Takes the name literally, without wildcards, and returns a path that named a regular file,
// directly or through links, when it was looked at.
fs::path ResolveSourceFile(const fs::path& base, std::string_view name,
                           const SourceOptions& options) {
    auto normalised = Normalise(name);
    if (normalised.empty()) throw SourceError("the file name is empty");
    CheckInside(normalised, options);
    fs::path path = normalised[0] == '/' ? fs::path(normalised) : base / normalised;
    fs::file_type type = TypeOf(path);
    if (type == fs::file_type::not_found)
        throw SourceError("no such file: \"" + Shown(path) + "\"");
    if (type == fs::file_type::directory)
        throw SourceError("\"" + Shown(path) + "\" is a folder, not a file");
    if (type != fs::file_type::regular)
        throw SourceError("\"" + Shown(path) + "\" is " + SpecialKind(type) + ", not a file");
    return path;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path, std::uint64_t maxBytes) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) throw SourceError("cannot read \"" + Shown(path) + "\": " + ec.message());
    // Checked before the buffer is allocated, so `maxBytes` bounds the memory used.
    if (size > maxBytes)
        throw SourceError("\"" + Shown(path) + "\" is too large (" + std::to_string(size) +
                          " bytes; at most " + std::to_string(maxBytes) + ")");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError("cannot read \"" + Shown(path) + "\": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes(size);
    // Reaching the end early need not set errno, so a zero left here tells a file that shrank from
    // a real read error. Bytes added after the size was taken are not read.
    errno = 0;
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw SourceError("cannot read \"" + Shown(path) + "\": " +
                          (errno ? std::strerror(errno) : "it became shorter while it was read"));
    return bytes;
}

// Checks each part on its own and returns the first problem found. The parts are never empty,
// which part.back() relies on.
std::string WindowsNameProblem(std::string_view relative) {
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (auto& part : SplitPath(relative)) {
        for (unsigned char c : part)
            if (c < 0x20 ||
                std::string_view("<>:\"|?*\\").find(static_cast<char>(c)) != std::string_view::npos)
                return "\"" + part + "\" holds a character Windows file names cannot";
        if (part.back() == '.' || part.back() == ' ')
            return "\"" + part + "\" ends with a dot or a blank, which Windows drops";
        // The device test looks only at what stands before the first dot, in upper case:
        // "nul.tar.gz" gives "NUL" and is refused.
        std::string stem = part.substr(0, part.find('.'));
        std::transform(stem.begin(), stem.end(), stem.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        bool device =
            std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
        // COM and LPT count only with one digit from 1 to 9, so "COM1.log" is refused while "COM0"
        // and "COM10" pass.
        device =
            device || (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                       stem[3] >= '1' && stem[3] <= '9');
        if (device) return "\"" + part + "\" is a device name on Windows";
    }
    return {};
}

RecordStamp StampFromUnixSeconds(std::int64_t seconds) {
    using namespace std::chrono;
    sys_seconds when{seconds * 1s};
    // Rounding down to the day keeps the time of day from 0 to 86399 seconds even before 1970: -1
    // gives 1969-12-31 23:59:59, and 90061 gives 1970-01-02 01:01:01.
    auto day = floor<days>(when);
    year_month_day ymd(day);
    hh_mm_ss hms(when - day);
    RecordStamp stamp;
    stamp.year = static_cast<int>(ymd.year());
    stamp.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    stamp.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    stamp.hour = static_cast<int>(hms.hours().count());
    stamp.minute = static_cast<int>(hms.minutes().count());
    stamp.second = static_cast<int>(hms.seconds().count());
    return stamp;
}

} // namespace vd::builder
