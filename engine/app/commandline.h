#pragma once
// The installer's command line: splitting it into atoms, matching the switches
// into CommandLineOptions, and the usage text shown for a bad one. Portable, so
// the whole parse is testable and fuzzable without a machine.
#include <stdint.h>

#include "core/string.h"

namespace vd {

// The forms an option's text is held in. Each is a String; the name says which
// bytes it holds, so each field declares its form and a use in the wrong one
// reads wrong where it is written.
using Utf16Text = String;      // UTF-16
using NarrowFormText = String; // ASCII, or "|" + UTF-8 when ASCII cannot hold it
using AnsiText = String;       // the ANSI code page, "?" for what it lacks

struct CommandLineOptions {
    bool automatic = false;          // /a; the package's mode byte may override it later
    Utf16Text installDir;            // /d:
    NarrowFormText installDirNarrow; // installDir
    Utf16Text productName;           // /n:
    AnsiText productNameNarrow;      // productName
    bool uninstall = false;          // any switch starting with U
    Utf16Text uninstallName;         // /u:
    Utf16Text runAfter;              // /r:
    AnsiText batchPre;               // /b1:
    AnsiText batchPost;              // /b2:
    AnsiText batchExit;              // /b3:
    bool minimized = false;          // MIN
};

enum class CommandLineError {
    None,
    UnexpectedParameter, // an atom without a leading "/" or "-"
    IllegalAtom,         // a switch we do not know
    ProductNameRequired, // the uninstall switch without a name
    UsageRequested,      // no error: /? (or /h, /help) asks for the usage alone
};

struct CommandLineResult {
    CommandLineError error = CommandLineError::None;
    String message; // UTF-16; the line shown above the usage text
    bool Ok() const { return error == CommandLineError::None; }
};

// Atoms looked at after the program's own path; the rest of the line is ignored.
constexpr int kMaxCommandLineAtoms = 19;
// The usage text is cut to this many UTF-16 characters.
constexpr int32_t kUsageTextLimit = 4095;

// Takes the next atom from text[pos..len) into `atom` (UTF-16) and moves pos past
// it. A quoted stretch is taken whole with its quotes; "" inside it is one quote;
// a quote never closed takes the rest. False (empty atom) at the end of the line.
bool NextCommandLineAtom(const char16_t* text, int32_t len, int32_t& pos, String& atom);

// `commandLine` is the whole line, program path first (as the system gives it).
// Fills `options` as far as the parse got; the first bad atom ends it.
CommandLineResult ParseCommandLine(const char16_t* commandLine, int32_t len,
                                   CommandLineOptions& options);

// The message, a blank line and the usage, naming `programFileName`; the usage alone
// when the message is empty.
String FormatUsage(const String& message, const char16_t* programFileName);

} // namespace vd
