#pragma once
// Path arithmetic on text alone: roots, parents, making a path absolute and the
// check that a text can serve as a file or folder name. Nothing here touches the
// disk. UTF-16 forms take a String holding UTF-16; narrow forms take the narrow
// text form ("|" followed by UTF-8 for texts the code page cannot hold).
#include <stdint.h>

#include "core/string.h"

namespace vd {

// Length of the root part: 3 for "X:\", 2 for "X:" and for the "\\" of a network
// path, 1 for a single leading backslash, 0 for a relative path.
int32_t PathRootLengthW(const char16_t* path, int32_t len);

// The parent folder. A trailing backslash is dropped first (not from a root);
// the text is then cut at its last backslash after the root part. The parent of a
// root is the root itself ("C:\" for "C:\" and "C:\dir"); a relative name without
// a backslash and a bare "\\server" have none (empty result).
String ParentPathW(const String& path);
String ParentPath(const String& path);

// The drive letter of "X:..." upper-cased, or 0.
char16_t DriveLetterOf(const String& path);
// True for "X:\..." and "\\...".
bool IsAbsolutePathW(const String& path);
// "*" or "?" anywhere.
bool HasWildcardsW(const String& path);
// base + "\" + name, without doubling a backslash already there.
String JoinPathW(const String& base, const String& name);
// Drops one trailing backslash unless that would break a root ("C:\", "\").
void RemoveTrailingBackslashW(String& path);

// MakeAbsolutePathW flag: accept a relative base (used as it stands).
constexpr int kAnyBase = 1;
// Makes `path` absolute from the folder `base`; both are trimmed of blanks. An
// empty path stays empty. "\\..." stays as it is; each leading "..\" climbs one
// folder of the base; "\x" takes the base's drive (or network share); "x" is put
// under the base; "X:x" takes the rest of the base after its colon. Fails (false,
// `out` empty) when the base is needed but is not absolute and does not begin with
// a backslash, unless kAnyBase.
bool MakeAbsolutePathW(String& out, const String& path, const String& base, int flags = 0);

// Path check flags.
constexpr int kPathAllowStar = 0x1;
constexpr int kPathAllowWildcards = 0x2; // "*" and "?"
constexpr int kPathTrim = 0x4;
constexpr int kPathAllowTrailingBackslash = 0x80;
// True when the text is acceptable as a file or folder name: not empty, no
// trailing backslash (unless allowed), a drive letter only before the colon of
// "X:" (which must start the text and be followed by a backslash or nothing), none
// of / " < > | * ? ; : (double quotes are removed first; the narrow form also
// removes "|"), and no doubled backslash after the first character.
bool IsValidPathW(const String& text, int flags = 0);
bool IsValidPath(const String& text, int flags = 0);

} // namespace vd
