#pragma once
// The bytes of a batch file the command processor runs. It reads a batch in
// the console's code page, so the file's first line sets that code page: UTF-8
// where the console can run it (Windows 7 and later) and the text needs it,
// else Windows-1252. Portable.
//
// A batch the installer runs holds, after that line, "@echo off", one SET line
// for each of the installation's values (BatchFileText) and the script. The
// values are the user's and the vendor's texts (a folder "A&B", a product
// named with a double quote), so each is written for the command processor to
// read literally: every "%" doubled, "^ & | < > \"" behind a caret. The
// variable then holds exactly the value.
#include "core/string.h"

namespace vd {

class VariableSource;

// `text` is UTF-16. With a character above 127 on Windows 7 or later:
// "@chcp 65001 >nul\r\n" and the text in UTF-8; otherwise "@chcp 1252 >nul\r\n"
// and the text in code page 1252, "?" for what that lacks. Every lone LF, lone
// CR and LF CR becomes CR LF, and a CR LF ends the text unless white space does.
String EncodeBatchText(const String& text, bool windows7OrLater);

// "SET name=value\r\n" appended to the UTF-16 `text`, the value escaped as
// above; a line break in the value, which no SET line can carry, is dropped.
void AppendSetLine(String& text, const char* name, int32_t nameLength, const String& value);

// The narrow script without its PAUSE lines: those that, with blanks and one
// "@" trimmed, are "pause" in any letter case ("pause >nul" stays).
String DropPauseLines(const String& script);

// The UTF-16 text of a batch: "@echo off", the 41 SET lines with the values of
// `source`, then the script (narrow, code page 1252; without its PAUSE lines
// when `dropPauses`).
String BatchFileText(VariableSource& source, const String& script, bool dropPauses);

// How the command line names a file of the batch's folder: by its short path,
// unless that holds a character the command processor would split or expand
// the line at (an 8.3 name may keep "&", "%", "^" and the like, and a long
// path is left when there is no short one); then by `name` alone, which the
// batch's working folder resolves.
String BatchCommandPath(const String& shortPath, const char16_t* name);

} // namespace vd
