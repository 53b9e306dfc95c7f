// The self-removal batch and the encoding every batch file gets.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "operations/batch_text.h"
#include "uninstall/self_removal.h"

using vd::String;

namespace {

// Taking the bytes by length makes a stray zero byte in an encoded batch show up as a difference
// instead of ending the comparison early.
std::string Bytes(const String& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}

TEST(SelfRemoval, FoldersInnermostFirst) {
    struct {
        const char16_t* subdir;
        const char* folders;
    } cases[] = {
        {u"uninstall", "C:\\App\\uninstall | C:\\App"},
        {u"a\\b", "C:\\App\\a\\b | C:\\App\\a | C:\\App"},
        {u"\\a\\\\b\\", "C:\\App\\a\\b | C:\\App\\a | C:\\App"},
        {u"", "C:\\App"},
        {u" \\ ", "C:\\App"},
        // A sub-folder that leads out of the installation folder is left out.
        {u"..\\..", "C:\\App"},
        {u"a\\..\\b", "C:\\App"},
        {u"D:\\x", "C:\\App"},
        {u"a/b", "C:\\App"},
    };
    for (const auto& c : cases) {
        vd::Vector<String> folders = vd::SelfRemovalFolders(String(u"C:\\App"), String(c.subdir));
        std::string joined;
        for (int32_t i = 0; i < folders.Count(); i++)
            joined += (i ? " | " : "") + Utf8(folders[i]);
        EXPECT_EQ(joined, c.folders) << Utf8(String(c.subdir));
    }
}

// The limit counts sub-folders, and the installation folder comes on top: depth 50 gives 51
// entries, and so does depth 51. In the deeper case one level in between is missing, while the
// deepest folder and the installation folder are both still listed.
TEST(SelfRemoval, AtMostFiftySubFolders) {
    for (int depth : {49, 50, 51}) {
        String subdir;
        for (int i = 0; i < depth; i++)
            subdir.AppendW(i ? u"\\d" : u"d");
        vd::Vector<String> folders = vd::SelfRemovalFolders(String(u"C:\\App"), subdir);
        ASSERT_EQ(folders.Count(), (depth > 50 ? 50 : depth) + 1) << depth;
        // Innermost first: the deepest line is the whole sub-folder.
        EXPECT_EQ(folders[0].LengthW(), 6 + 2 * depth) << depth;
        EXPECT_EQ(Utf8(folders.Last()), "C:\\App");
    }
}

// The order of the lines carries the whole removal. A running program cannot be deleted, so the
// loop repeats del until the file is gone. CHOICE then waits up to three seconds and answers
// itself with Y. The folders follow, innermost first, and the batch deletes itself last because
// nothing after that could be read from it. The chcp line comes from EncodeBatchText, not from
// SelfRemovalBatchText.
TEST(SelfRemoval, AsciiBatchBytes) {
    String text =
        vd::SelfRemovalBatchText(String(u"C:\\Program Files\\Demo\\uninstall\\uninstall.exe"),
                                 String(u"C:\\Program Files\\Demo"), String(u"uninstall"),
                                 String(u"C:\\Users\\me\\AppData\\Local\\Temp\\delunins.bat"));
    EXPECT_EQ(Bytes(vd::EncodeBatchText(text, true)),
              "@chcp 1252 >nul\r\n"
              ":Repeat\r\n"
              "del \"C:\\Program Files\\Demo\\uninstall\\uninstall.exe\"\r\n"
              "if exist \"C:\\Program Files\\Demo\\uninstall\\uninstall.exe\" goto Repeat\r\n"
              "CHOICE /T 3 /D Y\r\n"
              "rd \"C:\\Program Files\\Demo\\uninstall\"\r\n"
              "rd \"C:\\Program Files\\Demo\"\r\n"
              "del \"C:\\Users\\me\\AppData\\Local\\Temp\\delunins.bat\"\r\n");
}

TEST(SelfRemoval, NonWesternPathBatchBytes) {
    // U+4E2D U+6587 ("zhongwen") has no byte in code page 1252.
    String text = vd::SelfRemovalBatchText(String(u"C:\\\u4e2d\u6587\\u\\uninstall.exe"),
                                           String(u"C:\\\u4e2d\u6587"), String(u"u"),
                                           String(u"C:\\Temp\\delunins.bat"));
    // One character outside ASCII moves the whole file to UTF-8, and chcp 65001 must come first so
    // that the paths after it are read in that encoding. Each of the two characters becomes three
    // bytes.
    EXPECT_EQ(Bytes(vd::EncodeBatchText(text, true)),
              "@chcp 65001 >nul\r\n"
              ":Repeat\r\n"
              "del \"C:\\\xE4\xB8\xAD\xE6\x96\x87\\u\\uninstall.exe\"\r\n"
              "if exist \"C:\\\xE4\xB8\xAD\xE6\x96\x87\\u\\uninstall.exe\" goto Repeat\r\n"
              "CHOICE /T 3 /D Y\r\n"
              "rd \"C:\\\xE4\xB8\xAD\xE6\x96\x87\\u\"\r\n"
              "rd \"C:\\\xE4\xB8\xAD\xE6\x96\x87\"\r\n"
              "del \"C:\\Temp\\delunins.bat\"\r\n");
    // Before Windows 7 the console cannot run UTF-8: code page 1252, "?" for the rest.
    const std::string old = Bytes(vd::EncodeBatchText(text, false));
    // The 39 bytes are 17 for the chcp line, 9 for the label line and 13 for the start of the del
    // line, enough to show one "?" for each of the two characters.
    EXPECT_EQ(old.substr(0, 39), "@chcp 1252 >nul\r\n:Repeat\r\ndel \"C:\\??\\u\\");
}

// Inside a batch file a single % starts a variable or an argument, and %% stands for the character
// itself. The doubling is already in the text before encoding, which is why no chcp line appears
// here. An empty sub-folder leaves just one rd line.
TEST(SelfRemoval, PercentSignsAreDoubled) {
    String text = vd::SelfRemovalBatchText(String(u"C:\\50%\\u.exe"), String(u"C:\\50%"),
                                           String(u""), String(u"C:\\T\\d.bat"));
    EXPECT_EQ(Utf8(text),
              ":Repeat\r\ndel \"C:\\50%%\\u.exe\"\r\nif exist \"C:\\50%%\\u.exe\" goto "
              "Repeat\r\nCHOICE /T 3 /D Y\r\nrd \"C:\\50%%\"\r\ndel \"C:\\T\\d.bat\"\r\n");
}

} // namespace
