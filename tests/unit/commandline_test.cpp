// The installer's command line: splitting, switch matching and the usage text.
#include <gtest/gtest.h>

#include <string>

#include "app/commandline.h"
#include "test_strings.h"

using vd::CommandLineError;
using vd::CommandLineOptions;

namespace {

// What a parse is expected to give; fields left out must stay at their defaults.
struct Expected {
    CommandLineError error = CommandLineError::None;
    std::u16string message;
    bool automatic = false;
    std::u16string installDir;
    // Compared as bytes: plain ASCII stays as it is, anything else is expected as '|' followed by
    // UTF-8.
    std::string installDirNarrow;
    std::u16string productName;
    // Unlike the folder's narrow form this is an ANSI copy, in which characters outside the code
    // page become '?'.
    std::string productNameNarrow;
    bool uninstall = false;
    std::u16string uninstallName;
    std::u16string runAfter;
    // Batch text is expected as ANSI bytes, with backquotes turned into quotes and each pair of
    // tildes, taken from the left, into a line break: c~~~d gives c, CR LF, ~d.
    std::string batchPre, batchPost, batchExit;
    bool minimized = false;
};

// One row of the table. The options in want are compared only when its error is None; for other
// rows the error and message count, plus the uninstall flag where a name is missing.
struct Case {
    const char* what;
    std::u16string args; // after the program's own path
    Expected want;
};

Expected Error(CommandLineError e, std::u16string message) {
    Expected x;
    x.error = e;
    x.message = std::move(message);
    return x;
}

// Takes a function that changes a default Expected, so a row names just the fields its line should
// affect.
template <class F> Expected With(F set) {
    Expected x;
    set(x);
    return x;
}

// Each copy is followed by a blank, the last too, so another atom can be added directly: 19 times
// /a plus /x puts /x in 20th place, 18 times puts it 19th.
std::u16string Repeat(const std::u16string& atom, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i)
        s += atom + u" ";
    return s;
}

const Case kCases[] = {
    {"nothing but the program", u"", {}},
    {"quoted folder with blanks, then /a, any case", u"/D:\"C:\\Program Files\\My App\" /a",
     With([](Expected& x) {
         x.installDir = u"C:\\Program Files\\My App";
         x.installDirNarrow = "C:\\Program Files\\My App";
         x.automatic = true;
     })},
    {"closing quote then a letter is one atom and keeps its quotes", u"/d:\"C:\\X\"y /A",
     With([](Expected& x) {
         // The y after the closing quote means the value is not quoted as a whole, so both quotes
         // stay in the folder name.
         x.installDir = u"\"C:\\X\"y";
         x.installDirNarrow = "\"C:\\X\"y";
         x.automatic = true;
     })},
    {"unquoted folder", u"-d:C:\\Plain", With([](Expected& x) {
         x.installDir = u"C:\\Plain";
         x.installDirNarrow = "C:\\Plain";
     })},
    {"non-ASCII folder gets the UTF-8 narrow form", u"/d:\"C:\\Pr\u00f8gram \u4e2d\"",
     With([](Expected& x) {
         x.installDir = u"C:\\Pr\u00f8gram \u4e2d";
         // U+00F8 becomes C3 B8 and U+4E2D becomes E4 B8 AD, behind the leading bar.
         x.installDirNarrow = "|C:\\Pr\xc3\xb8gram \xe4\xb8\xad";
     })},
    {"product name with its ANSI copy", u"/N:\"Caf\u00e9 \u03a9\"", With([](Expected& x) {
         x.productName = u"Caf\u00e9 \u03a9";
         // U+00E9 is the byte E9 in Windows-1252; U+03A9 has no place there and turns into '?'.
         x.productNameNarrow = "Caf\xe9 ?";
     })},
    {"doubled quotes inside a quoted value", u"/n:\"Say \"\"Hi\"\"\"", With([](Expected& x) {
         // The three quotes at the end of the line are a doubled one, which yields a single quote,
         // and then the closing one.
         x.productName = u"Say \"Hi\"";
         x.productNameNarrow = "Say \"Hi\"";
     })},
    {"unclosed quote takes the rest of the line", u"/n:\"My Product /a", With([](Expected& x) {
         // With no closing quote the opening one stays in the value, and /a is part of the name,
         // so automatic must stay false.
         x.productName = u"\"My Product /a";
         x.productNameNarrow = "\"My Product /a";
     })},
    {"white space of every kind separates", u"\t/a\r\n/min  ", With([](Expected& x) {
         // The leading tab, the CR LF pair and the trailing blanks yield no atoms of their own.
         x.automatic = true;
         x.minimized = true;
     })},
    {"/r: backquotes become quotes", u"/r:\"notepad.exe `C:\\read me.txt`\"",
     With([](Expected& x) { x.runAfter = u"notepad.exe \"C:\\read me.txt\""; })},
    {"/r: without its closing quote", u"/R:\"prog.exe",
     With([](Expected& x) { x.runAfter = u"prog.exe"; })},
    {"/b1: two commands joined by tildes", u"/b1:\"echo one~~echo two\"",
     With([](Expected& x) { x.batchPre = "echo one\r\necho two"; })},
    {"/b2: backquotes, odd tildes, ANSI copy", u"/B2:\"copy `a b` c~~~d \u20ac\u4e2d\"",
     With([](Expected& x) { x.batchPost = "copy \"a b\" c\r\n~d \x80?"; })},
    {"a later /b3: replaces an earlier one", u"/b3:\"first\" /b3:\"second\"",
     With([](Expected& x) { x.batchExit = "second"; })},
    {"/u: with a quoted name", u"/u:\"My Product\"", With([](Expected& x) {
         x.uninstall = true;
         x.uninstallName = u"My Product";
     })},
    {"a lone slash is ignored", u"/ - /a", With([](Expected& x) { x.automatic = true; })},
    {"the 20th atom is never looked at", Repeat(u"/a", 19) + u"/x",
     With([](Expected& x) { x.automatic = true; })},
    {"the 19th atom still is", Repeat(u"/a", 18) + u"/x",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/x")},
    {"unknown switch", u"/x",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/x")},
    {"a bare word", u"foo",
     Error(CommandLineError::UnexpectedParameter, u"Unexpected command line parameter:\r\nfoo")},
    {"MIN needs its slash", u"MIN",
     Error(CommandLineError::UnexpectedParameter, u"Unexpected command line parameter:\r\nMIN")},
    {"a quoted atom keeps its quotes in the message", u"\"/a b\"",
     Error(CommandLineError::UnexpectedParameter,
           u"Unexpected command line parameter:\r\n\"/a b\"")},
    {"/r: needs the opening quote", u"/r:prog.exe",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/r:prog.exe")},
    {"/b1: needs the opening quote", u"/b1:echo",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/b1:echo")},
    {"no /b4:", u"/b4:\"x\"",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/b4:\"x\"")},
    {"A is a whole switch, not a prefix", u"/ab",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/ab")},
    {"a look-alike letter selects nothing", u"/\uff21",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/\uff21")},
    {"/u alone", u"/u", Error(CommandLineError::ProductNameRequired, u"Product name required")},
    {"/u: with nothing after it", u"/U:",
     Error(CommandLineError::ProductNameRequired, u"Product name required")},
    {"/uninstall:x takes no name", u"/uninstall:x",
     Error(CommandLineError::ProductNameRequired, u"Product name required")},
    {"a bad atom wins over the missing name", u"/u /x",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/x")},
    {"/? asks for the usage", u"/?", Error(CommandLineError::UsageRequested, u"")},
    {"so do -?, /h and /help in any case", u"-?", Error(CommandLineError::UsageRequested, u"")},
    {"/H", u"/H", Error(CommandLineError::UsageRequested, u"")},
    {"-Help", u"-Help", Error(CommandLineError::UsageRequested, u"")},
    {"the usage answers the line: what follows is not looked at", u"/a /? /x foo",
     Error(CommandLineError::UsageRequested, u"")},
    {"nor is a missing uninstall name", u"/u /?", Error(CommandLineError::UsageRequested, u"")},
    {"a bad atom before it is still an error", u"/x /?",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/x")},
    {"/?? is no request", u"/??",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/??")},
    {"nor is /hel", u"/hel",
     Error(CommandLineError::IllegalAtom, u"Illegal command line atom:\r\n/hel")},
};

// EXPECT does not stop at a mismatch, so one run reports all the differing fields listed here.
// Those the row left alone are compared too, which shows a switch that writes to the wrong option.
void ExpectOptions(const CommandLineOptions& o, const Expected& want) {
    EXPECT_EQ(o.automatic, want.automatic);
    EXPECT_EQ(U16(o.installDir), want.installDir);
    EXPECT_EQ(BytesOf(o.installDirNarrow), want.installDirNarrow);
    EXPECT_EQ(U16(o.productName), want.productName);
    EXPECT_EQ(BytesOf(o.productNameNarrow), want.productNameNarrow);
    EXPECT_EQ(U16(o.uninstallName), want.uninstallName);
    EXPECT_EQ(U16(o.runAfter), want.runAfter);
    EXPECT_EQ(BytesOf(o.batchPre), want.batchPre);
    EXPECT_EQ(BytesOf(o.batchPost), want.batchPost);
    EXPECT_EQ(BytesOf(o.batchExit), want.batchExit);
    EXPECT_EQ(o.minimized, want.minimized);
}

TEST(CommandLine, TableOfLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The program's path is quoted with blanks, as the system hands it over.
        std::u16string line = u"\"C:\\Some Folder\\setup.exe\" " + c.args;
        // Fresh for each line, or a switch from one row would carry over to the next.
        CommandLineOptions o;
        vd::CommandLineResult r = vd::ParseCommandLine(line.c_str(), int32_t(line.size()), o);
        EXPECT_EQ(int(r.error), int(c.want.error));
        // Checked on success as well, where the message must be empty.
        EXPECT_EQ(U16(r.message), c.want.message);
        // A line with an error may have valid switches ahead of it, such as the 18 /a before /x,
        // and the table does not say what they leave behind.
        if (c.want.error == CommandLineError::None) ExpectOptions(o, c.want);
        // /u without a name must still record that an uninstall was asked for.
        if (c.want.error == CommandLineError::ProductNameRequired) EXPECT_TRUE(o.uninstall);
    }
}

TEST(CommandLine, LineEndsAtItsFirstZero) {
    // The array takes 32 bytes, so the length passed is 32 / 2 - 1 = 15, which reaches past the
    // zero to /x. If that were read, the parse would fail with an illegal atom.
    const char16_t line[] = u"setup.exe /a\0/x";
    CommandLineOptions o;
    EXPECT_TRUE(vd::ParseCommandLine(line, int32_t(sizeof(line) / 2 - 1), o).Ok());
    EXPECT_TRUE(o.automatic);
    CommandLineOptions measured;
    // Here no length is given, and the result must be the same.
    EXPECT_TRUE(vd::ParseCommandLine(line, vd::String::kMeasure, measured).Ok());
    EXPECT_TRUE(measured.automatic);
}

TEST(CommandLine, AtomsKeepQuotedStretchesWhole) {
    struct {
        std::u16string line;
        // Three slots per line; an empty one stands for a call that must return false and leave
        // the atom empty.
        std::u16string atoms[3];
    } cases[] = {
        {u"  a\"b c\"d e", {u"a\"b c\"d", u"e", u""}},
        {u"\"\"\"\"", {u"\"\"\"", u"", u""}}, // opening quote, a doubled one, the closing one
        {u"\"open to the end", {u"\"open to the end", u"", u""}},
        {u"x\r\ny\tz", {u"x", u"y", u"z"}},
    };
    for (const auto& c : cases) {
        // The position carries over from call to call, so each call resumes behind the atom before
        // it; it has to start at 0 for each line.
        int32_t pos = 0;
        // One string serves all calls on a line, so a call that finds nothing must clear what the
        // previous one left.
        vd::String atom;
        for (const std::u16string& want : c.atoms) {
            EXPECT_EQ(vd::NextCommandLineAtom(c.line.data(), int32_t(c.line.size()), pos, atom),
                      !want.empty());
            EXPECT_EQ(U16(atom), want);
        }
    }
}

// Compared in full, blanks and tabs included. It opens with the message passed in and a blank
// line; the part from "Usage:" on also serves as the expected text when the message is empty.
const char16_t kUsage[] =
    u"Illegal command line atom:\r\n/x\r\n\r\nUsage:\r\nsetup.exe [/a] [/b1:\"commands\"] "
    u"[/b2:\"commands\"] [/b3:\"commands\"] [/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] "
    u"[/r:\"program\"]\r\n\r\n"
    u"/a                  \tAutomatic mode.\r\n"
    u"/d:\"dir\"        \tOverride installation path.\r\n"
    u"/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
    u"/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
    u"/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
    u"/n:\"name\"\tOverride product name.\r\n"
    u"/u:\"name\"\tUninstall product by name.\r\n"
    u"/r:\"program\"\tRun the specified program after a successful installation.";

TEST(CommandLine, UsageText) {
    vd::String message(u"Illegal command line atom:\r\n/x");
    EXPECT_EQ(U16(vd::FormatUsage(message, u"setup.exe")), std::u16string(kUsage));
    // Asked for, the usage comes alone, with no blank lines above it.
    const std::u16string alone =
        std::u16string(kUsage).substr(std::u16string(kUsage).find(u"Usage:"));
    EXPECT_EQ(U16(vd::FormatUsage(vd::String(), u"setup.exe")), alone);

    // A format sequence in the atom is text, not a format.
    vd::String percent(u"Illegal command line atom:\r\n/%s%d");
    // The 33 characters are the 26 of the heading, CR LF and the 5 of /%s%d; they must come
    // through unchanged.
    EXPECT_EQ(U16(vd::FormatUsage(percent, u"a.exe")).substr(0, 33),
              u"Illegal command line atom:\r\n/%s%d");

    // An overlong atom is cut so that the whole text stays within 4,095 characters.
    vd::String lengthy(std::u16string(5000, u'x').c_str());
    std::u16string usage = U16(vd::FormatUsage(lengthy, u"setup.exe"));
    EXPECT_EQ(usage.size(), size_t(vd::kUsageTextLimit));
    EXPECT_EQ(usage, std::u16string(vd::kUsageTextLimit, u'x'));
}

} // namespace
