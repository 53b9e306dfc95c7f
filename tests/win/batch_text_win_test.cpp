// Batch files through the system's code-page converter: what code page 1252
// lacks becomes "?", never a look-alike the command processor would misread.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal.h"
#include "operations/batch_text.h"

namespace {

TEST(BatchTextWin, CodePage1252WithoutBestFit) {
    vd::InitCore();
    const vd::String text(u"rd \"C:\\caf\u00e9 \u0151\u4e2d \u20ac\"\r\n");
    const vd::String old = vd::EncodeBatchText(text, false);
    EXPECT_EQ(std::string(old.CStr(), size_t(old.Length())),
              "@chcp 1252 >nul\r\nrd \"C:\\caf\xE9 ?? \x80\"\r\n");
    const vd::String utf8 = vd::EncodeBatchText(text, true);
    EXPECT_EQ(std::string(utf8.CStr(), size_t(utf8.Length())),
              "@chcp 65001 >nul\r\nrd \"C:\\caf\xC3\xA9 \xC5\x91\xE4\xB8\xAD \xE2\x82\xAC\"\r\n");
}

} // namespace
