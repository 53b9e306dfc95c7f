// The text rules of the shortcuts: the working folder, a target taken from the
// arguments, the split of the root and pin commands, the link's file name, the
// default caption, the systems that pin, and where a pin lies.
#include <gtest/gtest.h>

#include "test_strings.h"
#include "operations/shortcuts.h"

using vd::String;

namespace {

String W(const char16_t* text) {
    return String(text);
}

TEST(Shortcuts, WorkingFolderTidied) {
    struct {
        const char16_t *given, *tidy;
    } cases[] = {
        {u"  C:\\App\\  ", u"C:\\App"},
        {u"C:\\App\\\\", u"C:\\App"},
        {u"C:\\", u"C:\\"},
        {u"C:", u"C:\\"},
        {u" D:\\\\ ", u"D:\\"},
        {u"\\\\srv\\share\\", u"\\\\srv\\share"},
        {u"   ", u""},
        {u"\\", u""},
    };
    for (const auto& c : cases) {
        String folder = W(c.given);
        vd::TidyWorkingFolder(folder);
        EXPECT_EQ(U16(folder), c.tidy) << Utf8(W(c.given));
    }
}

// A text cut into a program and the rest: the quoted target a shortcut's
// arguments may begin with ("~\""), and the root and pin commands (the root's
// cut at the first blank, the pin's unquoted command taken whole). A null
// program: nothing is taken and both strings stay as they were.
TEST(Shortcuts, ProgramCutFromTheText) {
    enum Cut { kArguments, kAtBlank, kWhole };
    struct {
        Cut cut;
        const char16_t *text, *program, *rest;
    } cases[] = {
        {kArguments, u"~\"C:\\App\\run.exe\" /x  ", u"C:\\App\\run.exe", u"/x"},
        {kArguments, u"~\"C:\\Say \"\"hi\"\".exe\"", u"C:\\Say \"hi\".exe", u""},
        {kArguments, u"~\"C:\\unclosed /x", u"C:\\unclosed /x", u""},
        {kArguments, u"~C:\\App\\run.exe", nullptr, nullptr},
        {kArguments, u" ~\"C:\\x\"", nullptr, nullptr},
        {kArguments, u"\"C:\\x\"", nullptr, nullptr},
        {kAtBlank, u"\"C:\\My App\\a.exe\"  -x -y ", u"C:\\My App\\a.exe", u"-x -y"},
        {kWhole, u"\"C:\\My App\\a.exe\"  -x -y ", u"C:\\My App\\a.exe", u"-x -y"},
        {kAtBlank, u"C:\\App\\a.exe -x", u"C:\\App\\a.exe", u"-x"},
        {kWhole, u"C:\\My App\\a.exe", u"C:\\My App\\a.exe", u""},
        {kAtBlank, u"  C:\\App\\a.exe", u"C:\\App\\a.exe", u""},
        {kAtBlank, u"\"C:\\unclosed", u"C:\\unclosed", u""},
        {kAtBlank, u"", u"", u""},
    };
    for (const auto& c : cases) {
        String program = W(u"old"), rest = W(u"stale");
        bool taken = true;
        if (c.cut == kArguments) {
            rest = W(c.text);
            taken = vd::TakeQuotedTarget(rest, program);
        } else {
            vd::SplitLinkCommand(W(c.text), c.cut == kAtBlank, program, rest);
        }
        const std::string what = Utf8(W(c.text)) + " (cut " + std::to_string(c.cut) + ")";
        EXPECT_EQ(taken, c.program != nullptr) << what;
        EXPECT_EQ(U16(program), c.program ? c.program : u"old") << what;
        EXPECT_EQ(U16(rest), c.rest ? c.rest : c.text) << what;
    }
}

TEST(Shortcuts, LinkNamesAndCaptions) {
    EXPECT_EQ(U16(vd::LinkFilePath(W(u"C:\\d\\App"))), u"C:\\d\\App.LNK");
    EXPECT_EQ(U16(vd::LinkFilePath(W(u"C:\\d\\App.lnk"))), u"C:\\d\\App.lnk");
    EXPECT_EQ(U16(vd::LinkFilePath(W(u"C:\\d\\App.Lnk"))), u"C:\\d\\App.Lnk");
    EXPECT_EQ(U16(vd::LinkFilePath(W(u"C:\\d\\App.lnk.txt"))), u"C:\\d\\App.lnk.txt.LNK");
    struct {
        const char16_t *pattern, *target, *caption;
    } cases[] = {
        {u"%s", u"C:\\App\\run.exe", u"run.exe"},
        {u"Start %s now", u"run.exe", u"Start run.exe now"},
        {u"%s and %s", u"D:run.exe", u"run.exe and %s"},
        // A package's text is no format: other percent signs stay as written.
        {u"%d%% %n %s", u"C:\\a/b.exe", u"%d%% %n b.exe"},
        {u"No name", u"C:\\x.exe", u"No name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16(vd::DefaultLinkCaption(W(c.pattern), W(c.target))), c.caption)
            << Utf8(W(c.pattern));
}

TEST(Shortcuts, OnlyWindows7To81Pin) {
    struct {
        uint32_t major, minor;
        bool pins;
    } cases[] = {{5, 1, false}, {6, 0, false},  {6, 1, true},
                 {6, 3, true},  {10, 0, false}, {4, 90, false}};
    for (const auto& c : cases)
        EXPECT_EQ(vd::PinsToTaskbar(c.major, c.minor), c.pins) << c.major << "." << c.minor;
}

TEST(Shortcuts, FlagsPinsAndFolderIcon) {
    EXPECT_EQ(vd::LinkFlags(0, false), 0u);
    EXPECT_EQ(vd::LinkFlags(1, true), vd::kLinkAllUsers | vd::kLinkMinimized);
    EXPECT_EQ(vd::LinkFlags(2, false), vd::kLinkMaximized);
    EXPECT_EQ(vd::LinkFlags(3, false), 0u);
    const char16_t* pinned = u"C:\\u\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\User "
                             u"Pinned\\TaskBar\\My App.lnk";
    EXPECT_EQ(U16(vd::PinnedLinkPath(W(u"C:\\u\\AppData"), W(u"My App"))), pinned);
    EXPECT_EQ(U16(vd::PinnedLinkPath(W(u"C:\\u\\AppData\\"), W(u"My App"))), pinned);
    EXPECT_EQ(U16(vd::DesktopIniText(W(u"C:\\P\\Desktop Icon.ico"))),
              u"[.ShellClassInfo]\r\nIconFile=C:\\P\\Desktop Icon.ico\r\nIconIndex=0\r\n");
}

} // namespace
