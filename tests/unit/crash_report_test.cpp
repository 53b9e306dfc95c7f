// The crash report's text and the form that sends it.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/crash_report.h"
#include "net/http.h"
#include "net/http_form.h"

namespace {

// Builds crash facts by hand and compares the resulting report, message headers, body, subject and
// form with exact text. The builders append to a TextBuffer over the fixed array in Report, so no
// real crash is needed. A report is made from a CrashRecord, which describes the exception, and
// CrashFacts, which describe the program and the system. The message tests then wrap a report text
// for sending.
vd::ProcessModule Module(const char* path, const char* name, uint32_t base, uint32_t size) {
    vd::ProcessModule m = {};
    snprintf(m.path, sizeof m.path, "%s", path);
    snprintf(m.name, sizeof m.name, "%s", name);
    m.base = base;
    m.size = size;
    return m;
}

// The buffer is bound to room in the same object, so a Report is filled and read in place. Its
// 8192 bytes hold the whole expected report without a cut.
struct Report {
    char room[8192];
    vd::TextBuffer text{room, sizeof room};
};

} // namespace

TEST(CrashReport, LinesInOrder) {
    vd::ProcessModule modules[] = {
        Module("C:\\windows\\system32\\kernel32.dll", "kernel32.dll", 0x7B600000, 0x100000),
        Module("C:\\setup.exe", "setup.exe", 0x00400000, 0x40000),
    };
    // The array above runs from the high base to the low one, while the expected text lists the
    // low one first, so the sort has to come before the report is built.
    vd::SortModules(modules, 2);
    vd::CrashRecord r;
    r.code = 0xC0000005;
    // This address lies in setup.exe, which covers 0x00400000 to 0x0043FFFF (base + size - 1); the
    // Module line is found that way.
    r.address = 0x00401234;
    r.accessViolation = true;
    r.write = true;
    r.accessedAddress = 0;
    r.threadId = 42;
    // The values follow the order Flags, EAX, EBX, ECX, EDX, EDI, ESI, EIP, EBP, ESP, CS, DS, ES,
    // FS, GS, SS. The general registers get different numbers so that two swapped ones show up.
    r.registers = {0x246,    1,        2,    3,    4,    5,    6,    0x401234,
                   0x22FF00, 0x22FEF0, 0x23, 0x2B, 0x2B, 0x53, 0x2B, 0x2B};
    vd::CrashFacts f;
    f.product = "Veldrane Setup";
    f.mainThreadId = 42;
    f.haveTimes = true;
    f.runSeconds = 3;
    f.kernelMs = 15;
    f.userMs = 1500;
    f.os = "Windows 10";
    f.ieVersion = "9.11";
    f.officeMajor = 16;
    f.language = "English";
    f.locale = 0x409;
    f.codePage = 1252;
    f.outOfMemoryEarlier = true;
    f.modules = modules;
    f.moduleCount = 2;
    // The stack text goes in unchanged below its heading, so it has to bring its own line ends.
    f.callStack = "0022FF00 00401234 SETUP.EXE\r\n";
    Report out;
    vd::BuildCrashReport(r, f, out.text);
    EXPECT_EQ(std::string(out.text.Text()),
              "Exception: Illegal memory access.\r\n"
              "\r\nProduct: Veldrane Setup \r\n"
              "Exception code: C0000005\r\nAddress: 00401234\r\n"
              "Module: setup.exe\r\n"
              "Read/write: write\r\nMemory address: 00000000\r\n"
              "Thread ID: 42  Main Thread: 42\r\n"
              "Process/kernel/user time: 3 seconds / 15 milliseconds / 1.5 seconds\r\n"
              "OS: Windows 10\r\nIE: 9.11\r\nOffice: 16 (2016)\r\n"
              "Language: English\r\nLocale: 0x409  Codepage: 1252\r\n"
              "A previous out-of-memory condition occurred.\r\n"
              "\r\nCPU Registers:\r\nFlags: 00000246"
              "\r\n  EAX: 00000001\r\n  EBX: 00000002\r\n  ECX: 00000003\r\n  EDX: 00000004"
              "\r\n  EDI: 00000005\r\n  ESI: 00000006\r\n  EIP: 00401234\r\n  EBP: 0022FF00"
              "\r\n  ESP: 0022FEF0\r\n   CS: 00000023\r\n   DS: 0000002B\r\n   ES: 0000002B"
              "\r\n   FS: 00000053\r\n   GS: 0000002B\r\n   SS: 0000002B"
              "\r\n\r\nModules:\r\n"
              "00400000 0043FFFF C:\\setup.exe\r\n"
              "7B600000 7B6FFFFF C:\\windows\\system32\\kernel32.dll\r\n"
              "\r\nCall Stack:\r\n0022FF00 00401234 SETUP.EXE\r\n");
}

// What is unknown stays out: no module, no access line, no times, no Office, no modules.
TEST(CrashReport, LeavesOutWhatIsUnknown) {
    vd::CrashRecord r;
    // This code has no text of its own, so the first line of the report ends right after the colon
    // and blank.
    r.code = 0x12345678;
    vd::CrashFacts f;
    Report out;
    vd::BuildCrashReport(r, f, out.text);
    std::string s = out.text.Text();
    EXPECT_EQ(s.rfind("Exception: \r\n", 0), 0u) << s;
    for (const char* absent :
         {"Module:", "Read/write", "Process/kernel", "Office:", "Modules:", "out-of-memory"})
        EXPECT_EQ(s.find(absent), std::string::npos) << absent;
    EXPECT_NE(s.find("Locale: 0x0  Codepage: 0\r\n"), std::string::npos);
    // The heading has 11 characters and a line end of 2. The size is tested first because size() -
    // 13 would wrap around on a shorter text.
    EXPECT_TRUE(s.size() > 13 && s.compare(s.size() - 13, 13, "Call Stack:\r\n") == 0);
}

TEST(CrashReport, CodesAndEditions) {
    EXPECT_STREQ(vd::CrashCodeText(0xC0000094), "Integer divide by zero.");
    EXPECT_STREQ(vd::CrashCodeText(0xC00000FD), "Stack overflow.");
    EXPECT_STRNE(vd::CrashCodeText(0xE06D7363), "");
    // A code without a text gives an empty string, not null.
    EXPECT_STREQ(vd::CrashCodeText(0xC0000001), "");
    for (uint32_t code : {0x80000003u, 0x80000004u, 0xC0000025u, 0xE06D7363u})
        EXPECT_TRUE(vd::CrashCodePassedOn(code)) << std::hex << code;
    for (uint32_t code : {0xC0000005u, 0xC0000094u, 0xC00000FDu})
        EXPECT_FALSE(vd::CrashCodePassedOn(code)) << std::hex << code;
    EXPECT_STREQ(vd::OfficeEditionName(11), "2003");
    EXPECT_STREQ(vd::OfficeEditionName(13), "");
}

TEST(CrashReport, StackLinesAndModuleLookup) {
    vd::ProcessModule m[] = {Module("C:\\a.dll", "a.dll", 0x1000, 0x1000)};
    EXPECT_EQ(vd::ModuleAt(m, 1, 0x1FFF), &m[0]);
    // The range is half open: 0x1000 + 0x1000 = 0x2000 is the first address outside the module.
    EXPECT_EQ(vd::ModuleAt(m, 1, 0x2000), nullptr);
    Report out;
    vd::AppendStackLine(out.text, 0x22FF00, 0x1234, "kernel32.dll", "Sleep");
    // With no module and no function the blank after the second number remains.
    vd::AppendStackLine(out.text, 1, 2, "", nullptr);
    EXPECT_STREQ(out.text.Text(), "0022FF00 00001234 KERNEL32.DLL Sleep\r\n00000001 00000002 \r\n");
}

// What "Inform Us" sends, with and without what the user typed.
TEST(CrashReport, MessageAndForm) {
    struct Case {
        const char* email;
        const char* comments;
        const char* headers;
        const char* body;
    } cases[] = {
        {"", "", "X-Veldrane-Report: 1\r\n", "REPORT"},
        {"a@b.example", "",
         "X-Veldrane-Report: 1\r\nX-Exception-Email: a@b.example\r\nReply-To: a@b.example\r\n",
         "REPORT\r\nEmail: a@b.example\r\n"},
        {"", "clicked Next", "X-Veldrane-Report: 1\r\n", "REPORT\r\nComments:\r\nclicked Next"},
    };
    for (const Case& c : cases) {
        vd::CrashMessage m;
        // Blanks and the line end around the header line are trimmed, and one line end is put
        // back.
        m.headerLine = "  X-Veldrane-Report: 1 \r\n";
        m.programFile = "setup.exe";
        m.email = c.email;
        m.comments = c.comments;
        Report headers, body, subject;
        vd::BuildCrashHeaders(m, headers.text);
        // The e-mail line follows the report and has its own line end; the comments come last and
        // end without one.
        vd::BuildCrashBody("REPORT", m, body.text);
        vd::BuildCrashSubject(m, subject.text);
        EXPECT_STREQ(headers.text.Text(), c.headers);
        EXPECT_STREQ(body.text.Text(), c.body);
        EXPECT_STREQ(subject.text.Text(), "Exception - Installer 33.0.1: setup.exe");
    }
    vd::CrashMessage blank;
    // A header line of blanks counts as none. Writing just its line end would give an empty line,
    // which in HTTP ends the headers.
    blank.headerLine = " \t";
    Report none;
    vd::BuildCrashHeaders(blank, none.text);
    EXPECT_STREQ(none.text.Text(), "");

    // Each field opens with the boundary line and closes with a line end; the last boundary
    // carries two more dashes.
    const vd::FormField fields[] = {{"from", "crash@vendor.example"}, {"body", "B"}};
    Report form;
    vd::EncodeFormFields(fields, 2, form.text);
    EXPECT_STREQ(form.text.Text(),
                 "--AaB03x\r\nContent-Disposition: form-data; name=\"from\"\r\n\r\n"
                 "crash@vendor.example\r\n"
                 "--AaB03x\r\nContent-Disposition: form-data; name=\"body\"\r\n\r\nB\r\n"
                 "--AaB03x--\r\n");
}

TEST(CrashReport, TextBufferCutsAndWebAddresses) {
    // Eight bytes hold seven characters and the terminator, so after abcd just 123 of 123456 fits.
    // Later text is dropped and the length stays 7.
    char room[8];
    vd::TextBuffer t(room, sizeof room);
    t.Append("abcd");
    t.Format("%d", 123456);
    EXPECT_STREQ(t.Text(), "abcd123");
    EXPECT_TRUE(t.Truncated());
    t.Append("x");
    EXPECT_EQ(t.Length(), 7);
    // The scheme is compared without regard to case, and both slashes after it are needed.
    for (const char* good : {"http://127.0.0.1:8/formmail.php", "HTTPS://vendor.example/"})
        EXPECT_TRUE(vd::IsWebAddress(good)) << good;
    for (const char* bad : {"ftp://vendor.example/", "file:///c:/x", "mailto:a@b", "http:/x", ""})
        EXPECT_FALSE(vd::IsWebAddress(bad)) << bad;
}
