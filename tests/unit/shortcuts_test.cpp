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

TEST(Shortcuts, TargetFromTheArguments) {
    struct {
        const char16_t* arguments;
        bool taken;
        const char16_t *target, *rest;
    } cases[] = {
        {u"~\"C:\\App\\run.exe\" /x  ", true, u"C:\\App\\run.exe", u"/x"},
        {u"~\"C:\\Say \"\"hi\"\".exe\"", true, u"C:\\Say \"hi\".exe", u""},
        {u"~\"C:\\unclosed /x", true, u"C:\\unclosed /x", u""},
        {u"~C:\\App\\run.exe", false, u"old", u"~C:\\App\\run.exe"},
        {u" ~\"C:\\x\"", false, u"old", u" ~\"C:\\x\""},
        {u"\"C:\\x\"", false, u"old", u"\"C:\\x\""},
    };
    for (const auto& c : cases) {
        String arguments = W(c.arguments), target = W(u"old");
        EXPECT_EQ(vd::TakeQuotedTarget(arguments, target), c.taken) << Utf8(W(c.arguments));
        EXPECT_EQ(U16(target), c.target) << Utf8(W(c.arguments));
        EXPECT_EQ(U16(arguments), c.rest) << Utf8(W(c.arguments));
    }
}

TEST(Shortcuts, CommandsSplitIntoProgramAndArguments) {
    struct {
        const char16_t* command;
        bool atBlank;
        const char16_t *program, *arguments;
    } cases[] = {
        {u"\"C:\\My App\\a.exe\"  -x -y ", true, u"C:\\My App\\a.exe", u"-x -y"},
        {u"\"C:\\My App\\a.exe\"  -x -y ", false, u"C:\\My App\\a.exe", u"-x -y"},
        {u"C:\\App\\a.exe -x", true, u"C:\\App\\a.exe", u"-x"},
        // The pin takes an unquoted command whole.
        {u"C:\\My App\\a.exe", false, u"C:\\My App\\a.exe", u""},
        {u"  C:\\App\\a.exe", true, u"C:\\App\\a.exe", u""},
        {u"\"C:\\unclosed", true, u"C:\\unclosed", u""},
        {u"", true, u"", u""},
    };
    for (const auto& c : cases) {
        String program, arguments = W(u"stale");
        vd::SplitLinkCommand(W(c.command), c.atBlank, program, arguments);
        EXPECT_EQ(U16(program), c.program) << Utf8(W(c.command)) << c.atBlank;
        EXPECT_EQ(U16(arguments), c.arguments) << Utf8(W(c.command)) << c.atBlank;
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
