#pragma once
// The install log and InstallErrors.
//
// The log body is a temporary file of UTF-8 lines, open while the installation
// phase runs; lines logged while it is closed are dropped. Writing a line never
// reports an error. Callers pass whole lines with their CR LF.
//
// At the end the run's block is appended to Install.LOG in the uninstall data
// folder (UTF-8 with a byte-order mark; an older log without one is converted
// from Windows-1252 first):
//   "\r\n\r\n" + 46 "*" + "\r\n"   (or the byte-order mark when the file is empty)
//   the header lines, a blank line, the body, "\r\n",
//   then "*** FAILURE SUMMARY ***\r\n" + InstallErrors, or message 43 + "\r\n".
//
// InstallErrors, the run's failure summary: narrow text (ANSI code page) of
// complete CR LF messages, one per failure; empty while nothing failed. The run
// holds it; the functions here take it as `errors`.
#include <stdarg.h>
#include <stdint.h>

#include "core/stream.h"
#include "core/string.h"

namespace vd {

// The body the log operations write to; null closes it (portable, so tests can
// watch the bytes).
void AttachLogBody(Writer* body);
bool IsLogBodyOpen();

// Windows-1252 text.
void LogText(const char* text);
void LogFormat(const char* fmt, ...);
void LogConcat(const char* first, ...) __attribute__((sentinel));
// UTF-16 text.
void LogTextW(const char16_t* text);
void LogTextW(const String& text);
void LogFormatW(const char16_t* fmt, ...);
void LogConcatW(const char16_t* first, ...) __attribute__((sentinel));
// Bytes unchanged.
void LogBytes(const String& bytes);

// UTF-8 of UTF-16 text; what cannot be encoded (a lone surrogate) becomes "?".
String Utf8Text(const char16_t* text, int32_t len = String::kMeasure);
// UTF-8 of Windows-1252 text.
String Utf8FromWindows1252(const char* text, int32_t len = String::kMeasure);

// "d-M-yy h:ii:ssap": 7 March 2024 14:05:09 is "7-Mar-24 2:05:09p" (UTF-16).
String LogDateText(int year, int month, int day, int hour, int minute, int second);

// What the header says (all UTF-16).
struct LogHeaderValues {
    String productName;
    String date;
    bool createsUninstaller = false; // pf::kUninstallSupport: the install type line
    bool reinstall = false;
    String installDir;
    String version;    // no line when blank
    String oldVersion; // no line when blank
    String osName;
};
// The header lines and the blank line after them, as UTF-8.
String InstallLogHeader(const LogHeaderValues& values);

// An existing log's content made UTF-8 with a byte-order mark: false (and
// nothing changed) when it is empty or already begins with EF BB BF.
bool ConvertOldLog(String& content);

// Appends one run's block to an open log. `fileEmpty`: the log had no content
// (the block starts with the byte-order mark instead of the separator).
// `errors`: InstallErrors (ANSI code page); `successText`: message 43 (UTF-16).
bool WriteLogBlock(Writer& out, bool fileEmpty, const LogHeaderValues& header, Reader* body,
                   const String& errors, const String& successText);

// Message 31, a blank, the path, CR LF, the error text, CR LF CR LF, appended to
// `errors` in the ANSI code page (the three inputs UTF-16).
void AppendWriteFailure(String& errors, const String& message31, const String& path,
                        const String& errorText);

// Windows.
// Creates the body in the temporary folder; false when it cannot (lines are
// then dropped). The caller makes DiscardLogBody an exit step.
bool OpenLogBody();
// Closes the body and deletes it.
void DiscardLogBody();
// The body's file (UTF-16); empty while it is closed.
String LogBodyPath();
// `errors` (InstallErrors) gets the write failure of a file with the system's
// text for the last error. The path in UTF-16, or in the narrow text form.
void ReportWriteFailure(String& errors, const String& path);
void ReportWriteFailureNarrow(String& errors, const String& path);
// Install.LOG in the uninstall data folder `uninstallFolder` (UTF-16).
String InstallLogPath(const String& uninstallFolder);
// Appends this run's block to the log at `logPath`. `run` gives the product name,
// the folder, the versions, the install type and the reinstall line; the date and
// the system's name are filled in here. False when the log cannot be opened or
// written (the caller then withdraws the offer to view it).
bool FinishInstallLog(const String& logPath, const LogHeaderValues& run, const String& errors);
// Opens the log with its program, else with Notepad, both started in `folder`.
bool ViewInstallLog(const String& logPath, const String& folder);

} // namespace vd
