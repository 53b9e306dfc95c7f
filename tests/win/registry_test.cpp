// The registry layer against the real (Wine) registry: open results and the key
// stack, values and their limits, key deletion codes, the 32-bit and 64-bit views,
// flags shared between calls, and every user's hive.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/file.h"
#include "core/osinfo.h"
#include "core/registry.h"
#include "core/win.h"

namespace vd {
namespace {

// Works only while a test is running, since current_test_info() is null otherwise; SetUp is early
// enough. Widening char by char is correct because a test name is a plain ASCII identifier.
std::u16string TestKeyName() {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::u16string s = u"Software\\VeldraneTest\\";
    for (const char* p = name; *p; p++)
        s += static_cast<char16_t>(*p);
    return s;
}

// Turns UTF-16 text into a UTF-8 std::string, which gtest can compare and print in a failure
// message.
std::string N(const String& w) {
    return Utf8FromUtf16(w.WStr()).CStr();
}

// Each test works below its own key of HKCU (the test's name: a death test's child
// process must find the same key) and removes it with the system's own
// tree deletion, so a fault in ours cannot leave litter.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { key_ = TestKeyName(); }
    void TearDown() override {
        // The test's own key goes first, because RegDeleteKeyW refuses a key that still has
        // subkeys. The shared parent therefore stays as long as another test has a key below it.
        RegDeleteTreeW(HKEY_CURRENT_USER, W(key_.c_str()));
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VeldraneTest"); // only when empty
    }
    const char16_t* Key() const { return key_.c_str(); }
    std::u16string Sub(const char16_t* rest) const { return key_ + u"\\" + rest; }
    // Asks Windows directly, so that the layer under test does not vouch for itself. A view of 0
    // means the process's default view. Any failure to open counts as absent, a refused access
    // included.
    bool Exists(const std::u16string& sub, REGSAM view = 0, HKEY root = HKEY_CURRENT_USER) {
        HKEY k;
        if (RegOpenKeyExW(root, W(sub.c_str()), 0, KEY_READ | view, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    // Stores data of any type and byte count, including combinations that the layer would not
    // write itself. The ASSERTs leave only this helper, so a test goes on after a failure here.
    void RawSet(const char16_t* name, DWORD type, const void* data, DWORD size) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W(Key()), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k, W(name), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    std::u16string key_;
};

TEST_F(RegistryTest, OpenAndCreateResults) {
    RegistryKey k;
    // An open-only attempt must leave nothing behind: the next open of the same key still reports
    // kRegCreated, and only the one after that kRegOpened.
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, Key(), kRegOpenOnly, kRegAccessRead), kRegOpenFailed);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite), kRegCreated);
    // Success also sets the last error, so the ERROR_FILE_NOT_FOUND of the failed open above does
    // not linger.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite), kRegOpened);
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, Key(), kRegOpenOnly, kRegAccessRead), kRegOpened);
    EXPECT_EQ(k.Open(nullptr, Key(), {}, kRegAccessRead), kRegOpenFailed);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The narrow form: "|" + UTF-8 reaches the same key as its UTF-16 spelling.
    std::u16string wide = Sub(u"\u00e9t\u00e9\u4e2d");
    String narrow = NarrowForm(wide.c_str());
    ASSERT_EQ(narrow.Get(0), '|');
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, narrow.CStr(), {}, kRegAccessWrite), kRegCreated);
    EXPECT_TRUE(Exists(wide));
}

TEST_F(RegistryTest, AccessMaskIsHonoured) {
    RegistryKey k;
    ASSERT_EQ(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite), kRegCreated);
    // kRegNoPush replaces the writable key instead of stacking on it, so the write below can only
    // go through the read-only handle.
    ASSERT_EQ(k.Open(HKEY_CURRENT_USER, Key(), kRegOpenOnly | kRegNoPush, kRegAccessRead),
              kRegOpened);
    EXPECT_FALSE(k.WriteString(u"v", u"x"));
    // The user may well write to this key, as the first open showed. The refusal comes from the
    // rights the handle was opened with.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(RegistryTest, KeyStackReturnsToTheOuterKey) {
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite));
    // PathText() spells the root in full and ends in a backslash, whichever way the key was
    // opened.
    std::string outer = "HKEY_CURRENT_USER\\" + N(String(Key())) + "\\";
    EXPECT_EQ(N(k.PathText()), outer);
    ASSERT_EQ(k.OpenBelow(u"inner", {}, kRegAccessWrite), kRegCreated);
    EXPECT_EQ(N(k.PathText()), outer + "inner\\");
    ASSERT_TRUE(k.WriteString(u"where", u"inner"));
    // Closes only the innermost key. The outer one was kept open underneath and becomes current
    // again, so the next write goes there without a new open.
    k.Close();
    EXPECT_EQ(N(k.PathText()), outer);
    ASSERT_TRUE(k.WriteString(u"where", u"outer"));
    String v;
    ASSERT_TRUE(k.ReadString(u"where", v));
    EXPECT_EQ(N(v), "outer");
    // The second Close matches the first Open. With the stack empty there is no current key and no
    // path text.
    k.Close();
    EXPECT_FALSE(k.IsOpen());
    EXPECT_TRUE(k.PathText().IsEmpty());

    // Without remembering, the previous key is closed, not kept.
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite));
    // The outer key is given up at this point, so a single Close is enough to leave nothing open.
    ASSERT_TRUE(k.OpenBelow(u"inner", kRegNoPush, kRegAccessWrite));
    k.Close();
    EXPECT_FALSE(k.IsOpen());
    // OpenBelow needs a current key to start from. Without one it fails with the same error as a
    // null root.
    EXPECT_EQ(k.OpenBelow(u"x", {}, kRegAccessRead), kRegOpenFailed);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, OpenByFullPath) {
    // The table keeps bare pointers into these two strings, so they must outlive it and stay
    // unchanged.
    std::u16string path = u"\\HKCU\\" + key_;
    std::u16string lower = u"\\hkcu\\" + key_;
    // The order of the rows matters: the first creates the key, and the second, open-only, finds
    // it through a lower-case root. A root alone is a valid path. A path without the leading
    // backslash is refused just like an unknown root.
    struct Case {
        const char16_t* path;
        RegFlags flags;
        int result;
        DWORD error;
        const char* pathText; // null: not checked
    } cases[] = {
        {path.c_str(), {}, kRegCreated, ERROR_SUCCESS, nullptr},
        {lower.c_str(), kRegOpenOnly, kRegOpened, ERROR_SUCCESS, nullptr},
        {u"\\HKCU", kRegOpenOnly, kRegOpened, ERROR_SUCCESS, "HKEY_CURRENT_USER\\"},
        {u"\\HKXX\\Software", {}, kRegOpenFailed, ERROR_BAD_PATHNAME, nullptr},
        {u"HKCU\\Software", {}, kRegOpenFailed, ERROR_BAD_PATHNAME, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, so that a failed open cannot show the path of the row
        // before.
        RegistryKey k;
        EXPECT_EQ(k.OpenPath(c.path, c.flags, kRegAccessWrite), c.result) << N(String(c.path));
        EXPECT_EQ(GetLastError(), c.error) << N(String(c.path));
        if (c.pathText) {
            EXPECT_EQ(N(k.PathText()), c.pathText);
        }
    }
}

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite));
    // Longer than the first 32-byte query.
    String longText(u"A text value that is longer than thirty-two bytes, to need a second query");
    // The text has 73 characters, which makes 146 bytes in UTF-16 and 148 with the closing NUL.
    ASSERT_TRUE(k.WriteValue(u"sz", longText));
    ASSERT_TRUE(k.WriteValue(u"expand", String(u"%TEMP%\\x"), kRegExpand));
    // Zeros at both ends and an odd length: code that took the data for text would cut it short or
    // drop the last byte.
    const uint8_t bytes[] = {0, 1, 2, 0xFF, 0};
    ASSERT_TRUE(k.WriteValue(u"bin", String::FromBytes(bytes, 5), kRegBinary));
    ASSERT_TRUE(k.WriteDword(u"dw", 0xDEADBEEF));

    RegistryValue v;
    ASSERT_TRUE(k.ReadValue(u"sz", v));
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_TRUE(v.data == longText);
    // The stored NUL is normally removed on reading. With kRegKeepNul the length grows from 73 to
    // 74 units, the last of them zero.
    ASSERT_TRUE(k.ReadValue(u"sz", v, kRegKeepNul));
    EXPECT_EQ(v.data.LengthW(), longText.LengthW() + 1);
    EXPECT_EQ(v.data.GetW(longText.LengthW()), 0);
    ASSERT_TRUE(k.ReadValue("sz", v)); // narrow: the ANSI API, one NUL byte removed
    EXPECT_STREQ(v.data.CStr(), Utf8FromUtf16(longText.WStr()).CStr());
    EXPECT_EQ(v.data.Length(), longText.LengthW());
    // The width of the name and that of the data are separate choices: a narrow name normally
    // brings narrow data, and kRegReadWide asks for UTF-16 all the same.
    ASSERT_TRUE(k.ReadValue("sz", v, kRegReadWide));
    EXPECT_TRUE(v.data == longText);
    // The type comes back as REG_EXPAND_SZ and the text as written: reading does not expand
    // %TEMP%.
    ASSERT_TRUE(k.ReadValue(u"expand", v));
    EXPECT_EQ(v.type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(N(v.data), "%TEMP%\\x");
    ASSERT_TRUE(k.ReadValue(u"bin", v));
    EXPECT_EQ(v.type, DWORD(REG_BINARY));
    EXPECT_TRUE(v.data == String::FromBytes(bytes, 5));
    uint32_t n = 0;
    ASSERT_TRUE(k.ReadDword(u"dw", n));
    EXPECT_EQ(n, 0xDEADBEEFu);
    // The last part of the path is the value's name, not a key. A DWORD is returned as unsigned
    // decimal text, so 0xDEADBEEF becomes 3735928559, and a missing value gives the default passed
    // in.
    EXPECT_EQ(N(ReadRegistryText(HKEY_CURRENT_USER, Sub(u"dw").c_str(), u"def")), "3735928559");
    EXPECT_EQ(N(ReadRegistryText(HKEY_CURRENT_USER, Sub(u"none").c_str(), u"def")), "def");

    // Flag 0x08 with empty data deletes the value.
    ASSERT_TRUE(k.WriteValue(u"sz", String(), kRegDeleteEmpty));
    EXPECT_FALSE(k.ReadValue(u"sz", v));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // An empty string without the flag is written as such.
    ASSERT_TRUE(k.WriteValue(u"empty", String()));
    ASSERT_TRUE(k.ReadValue(u"empty", v));
    EXPECT_TRUE(v.data.IsEmpty());
    // Deleting a value that is already gone counts as a failure here, unlike in
    // DeleteValueInEveryHive.
    EXPECT_TRUE(k.DeleteValue(u"empty"));
    EXPECT_FALSE(k.DeleteValue(u"empty"));
}

// Registry, file and plain numbers are three kinds that do not mix.
static_assert(!std::is_convertible_v<FileFlags, RegFlags>);
// is_convertible_v asks about implicit conversion only; these lines say nothing about an explicit
// cast.
static_assert(!std::is_convertible_v<uint32_t, RegFlags>);
static_assert(!std::is_convertible_v<RegFlags, uint32_t>);

// A caller may hand one set of flags to the open and to the reads and writes of
// that key: a view or open flag never changes the type written or the API read.
TEST_F(RegistryTest, OneFlagSetForOpenReadAndWrite) {
    const RegFlags flags = kRegNoPush | kRegView64 | kRegAnsiName;
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), flags, kRegAccessWrite));
    // The percent signs do not decide the type. Without kRegExpand among the flags the value must
    // stay REG_SZ, which the read below confirms.
    ASSERT_TRUE(k.WriteValue("v", String(u"%TEMP%"), flags));
    RegistryValue v;
    ASSERT_TRUE(k.ReadValue("v", v, flags));
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    EXPECT_STREQ(v.data.CStr(), "%TEMP%"); // the narrow API: one byte a character
}

TEST_F(RegistryTest, ReadRefusesOversizedAndOddValues) {
    // The last two bytes are zero, one UTF-16 NUL, so the value is well-formed text and is refused
    // for its size alone.
    std::vector<uint8_t> big(2 * 1048576, 'a');
    big.back() = big[big.size() - 2] = 0;
    RawSet(u"twoMiB", REG_SZ, big.data(), DWORD(big.size()));
    // The limit is inclusive: 1048576 bytes can be read, while one byte more is refused.
    RawSet(u"oneMiB", REG_BINARY, big.data(), 1048576);
    RawSet(u"oneMiBplus", REG_BINARY, big.data(), 1048577);
    // A DWORD must hold four bytes. This one has the right type but only two, so the type alone is
    // not enough for a read to succeed.
    uint16_t shortWord = 7;
    RawSet(u"dw2", REG_DWORD, &shortWord, 2);
    uint64_t q = 5;
    RawSet(u"qword", REG_QWORD, &q, 8);
    // The literal adds its own NUL to the four units written out, which gives "a", NUL, "b", NUL,
    // NUL: five units or ten bytes, with the empty string that ends a multi-string.
    const char16_t multi[] = u"a\0b\0";
    RawSet(u"multi", REG_MULTI_SZ, multi, sizeof multi);

    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), kRegOpenOnly, kRegAccessRead));
    struct Case {
        const char16_t* name;
        bool ok;
    } cases[] = {
        {u"twoMiB", false}, {u"oneMiB", true}, {u"oneMiBplus", false},
        {u"dw2", false},    {u"qword", false}, {u"multi", true},
    };
    for (const Case& c : cases) {
        RegistryValue v;
        EXPECT_EQ(k.ReadValue(c.name, v), c.ok) << N(String(c.name));
        if (!c.ok) {
            // Which error is reported is left open. A caller may rely only on there being one, and
            // on getting no partial data.
            EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS)) << N(String(c.name));
            EXPECT_TRUE(v.data.IsEmpty());
        }
    }
    RegistryValue v;
    ASSERT_TRUE(k.ReadValue(u"oneMiB", v));
    EXPECT_EQ(v.data.Length(), 1048576);
    ASSERT_TRUE(k.ReadValue(u"multi", v));
    EXPECT_EQ(v.data.Length(), int32_t(sizeof multi)); // multi-strings keep every NUL
}

TEST_F(RegistryTest, NamesInTheAnsiCodePage) {
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite));
    char ansiName[16] = {};
    // The name is converted at run time because its bytes depend on the system's ANSI code page.
    // The length -1 makes the call convert the closing NUL too.
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, L"caf\u00e9", -1, ansiName, 16, nullptr, nullptr), 0);
    ASSERT_TRUE(k.WriteValue(ansiName, String(u"x"), kRegAnsiName));
    RegistryValue v;
    // Reading under the UTF-16 name proves that the narrow bytes were taken as ANSI and not as
    // UTF-8.
    EXPECT_TRUE(k.ReadValue(u"caf\u00e9", v));
    // This replaces the text value of the same name, type included, so ReadDword succeeds on what
    // was a string before.
    ASSERT_TRUE(k.WriteDword(ansiName, 3, kRegAnsiName));
    uint32_t n = 0;
    EXPECT_TRUE(k.ReadDword(u"caf\u00e9", n));
    EXPECT_EQ(n, 3u);
}

TEST_F(RegistryTest, DeletionResultCodes) {
    // Used twice, because the table below deletes everything it builds. An ASSERT that fails in
    // here leaves only the lambda, not the test.
    auto build = [&] {
        RegistryKey k;
        ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Sub(u"tree\\a\\b").c_str(), {}, kRegAccessWrite));
        ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Sub(u"tree\\c").c_str(), {}, kRegAccessWrite));
        ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Sub(u"valued").c_str(), {}, kRegAccessWrite));
        // Writes to the key opened last, so this line must directly follow the open of "valued".
        ASSERT_TRUE(k.WriteString(u"v", u"1"));
        ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Sub(u"empty").c_str(), {}, kRegAccessWrite));
    };
    build();
    // The rows build on each other: refusals under kRegEmptyOnly come first, then the full
    // deletions of the same keys. A subkey and a value each make a key not empty. A missing parent
    // gives the same code as a missing key.
    struct Case {
        const char16_t* sub;
        RegFlags flags;
        int result;
        bool remains;
    } cases[] = {
        {u"tree", kRegEmptyOnly, kRegNotEmpty, true},
        {u"valued", kRegEmptyOnly, kRegNotEmpty, true},
        {u"empty", kRegEmptyOnly, kRegDeleted, false},
        {u"tree", {}, kRegDeleted, false},
        {u"valued", {}, kRegDeleted, false},
        {u"missing", {}, kRegNotFound, false},
        {u"missing\\deeper", {}, kRegNotFound, false},
    };
    for (const Case& c : cases) {
        std::u16string sub = Sub(c.sub);
        EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, sub.c_str(), c.flags), c.result)
            << N(String(c.sub));
        EXPECT_EQ(Exists(sub), c.remains) << N(String(c.sub));
        if (c.result == kRegNotFound) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
        }
    }

    build();
    std::u16string path = u"\\HKCU\\" + Sub(u"tree");
    EXPECT_EQ(DeleteRegistryKeyByPath(path.c_str(), {}), kRegDeleted);
    EXPECT_FALSE(Exists(Sub(u"tree")));
    EXPECT_EQ(DeleteRegistryKeyByPath(u"\\HKXX\\Software\\x", {}), kRegBadRoot);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    // A path that names only a root is valid for OpenPath but is refused here, with a code other
    // than the one for an unknown root.
    EXPECT_EQ(DeleteRegistryKeyByPath(u"\\HKCU", {}), kRegDeleteFailed); // never a root
    EXPECT_TRUE(Exists(u"Software"));

    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Sub(u"empty").c_str(), kRegOpenOnly, kRegAccessDelete));
    // With no subkeys there is nothing to delete, which is reported as kRegNotFound. The key
    // itself stays open and usable, as the next line shows.
    EXPECT_EQ(k.DeleteAllSubKeys({}), kRegNotFound);
    EXPECT_TRUE(k.IsEmpty());
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), kRegOpenOnly | kRegNoPush, kRegAccessDelete));
    EXPECT_FALSE(k.IsEmpty());
    Vector<String> names;
    ASSERT_TRUE(k.EnumSubKeys(names));
    // Of the three keys built, "tree" was already deleted by its path above.
    EXPECT_EQ(names.Count(), 2); // "valued" and "empty"
    EXPECT_EQ(k.DeleteAllSubKeys({}), kRegDeleted);
    // The list is replaced, not added to: the same vector goes from two names to none.
    ASSERT_TRUE(k.EnumSubKeys(names));
    EXPECT_EQ(names.Count(), 0);
}

TEST_F(RegistryTest, KeyExistsWithEitherAccess) {
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, Key(), kRegExistsRead));
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, Key(), {}, kRegAccessWrite));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, Key(), kRegExistsRead));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, Key(), {}));
}

// A 32-bit process on 64-bit Windows sees HKLM\Software through WOW64: what the
// 32-bit view holds is under Wow6432Node for the 64-bit one.
TEST_F(RegistryTest, ThirtyTwoAndSixtyFourBitViews) {
    std::u16string path = u"\\HKLM\\" + key_;
    if (!Is64BitWindows()) {
        // One registry: either view bit reaches the same key.
        std::u16string hkcu = u"\\HKCU\\" + key_;
        RegistryKey k;
        ASSERT_EQ(k.OpenPath(hkcu.c_str(), kRegView64, kRegAccessWrite), kRegCreated);
        ASSERT_TRUE(k.WriteString(u"view", u"one"));
        // Handles are closed before the deletion, since Windows keeps a deleted key half alive
        // until its last handle is closed.
        k.CloseAll();
        EXPECT_EQ(k.OpenPath(hkcu.c_str(), kRegOpenOnly | kRegView32, kRegAccessRead), kRegOpened);
        EXPECT_EQ(DeleteRegistryKeyByPath(hkcu.c_str(), kRegView32), kRegDeleted);
        return;
    }
    // TearDown cleans only HKCU, so the keys below HKLM need this guard. As a destructor it also
    // runs when a failed ASSERT leaves the test early. Deletions that find nothing simply return
    // an error.
    struct Cleanup {
        std::u16string k;
        ~Cleanup() {
            // Each view is deleted separately, and the shared parent after the test's key, since a
            // key with subkeys cannot be deleted this way.
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, W(k.c_str()), KEY_WOW64_32KEY, 0);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, W(k.c_str()), KEY_WOW64_64KEY, 0);
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
                RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VeldraneTest", view, 0);
        }
    } cleanup{key_};
    RegistryKey k;
    ASSERT_EQ(k.OpenPath(path.c_str(), kRegView32, kRegAccessWrite), kRegCreated);
    ASSERT_TRUE(k.WriteString(u"view", u"32"));
    k.CloseAll();

    EXPECT_TRUE(Exists(key_, KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(Exists(key_, 0, HKEY_LOCAL_MACHINE)); // this process's default view
    EXPECT_FALSE(Exists(key_, KEY_WOW64_64KEY, HKEY_LOCAL_MACHINE));
    std::u16string wow = u"Software\\Wow6432Node" + key_.substr(8);
    EXPECT_TRUE(Exists(wow, KEY_WOW64_64KEY, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(k.OpenPath(path.c_str(), kRegOpenOnly | kRegView64, kRegAccessRead), kRegOpenFailed);

    // kRegCreated rather than kRegOpened is the point: the key made in the 32-bit view does not
    // count as existing here.
    ASSERT_EQ(k.OpenPath(path.c_str(), kRegView64, kRegAccessWrite), kRegCreated);
    ASSERT_TRUE(k.WriteString(u"view", u"64"));
    k.CloseAll();
    // Both keys have the same path and value name and differ only in their text, so a read through
    // the wrong view would show up.
    for (auto [view, text] : {std::pair{kRegView32, "32"}, std::pair{kRegView64, "64"}}) {
        ASSERT_EQ(k.OpenPath(path.c_str(), kRegOpenOnly | view, kRegAccessRead), kRegOpened);
        String v;
        ASSERT_TRUE(k.ReadString(u"view", v));
        EXPECT_EQ(N(v), text);
        k.CloseAll();
    }

    // Deleting in one view leaves the other.
    EXPECT_EQ(DeleteRegistryKeyByPath(path.c_str(), kRegView64), kRegDeleted);
    EXPECT_FALSE(Exists(key_, KEY_WOW64_64KEY, HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(Exists(key_, KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(DeleteRegistryKeyByPath(path.c_str(), kRegView32), kRegDeleted);
    EXPECT_FALSE(Exists(key_, KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE));
}

// Returns the SID in its "S-1-..." text form, which is also the name of the user's hive below
// HKEY_USERS. An empty string means that some step failed.
String CurrentUserSid() {
    HANDLE token = nullptr;
    String sid;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    // The SID is stored in the same buffer behind the TOKEN_USER that points to it, hence the
    // alignment and the extra room. A SID takes at most 68 bytes, so 256 are enough.
    alignas(8) BYTE buf[256];
    DWORD len = 0;
    wchar_t* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &len) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text)) {
        sid = String(U(text));
        // ConvertSidToStringSidW allocates the text with LocalAlloc and leaves it to the caller to
        // free.
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// Ignores case because registry key names do, and the two SIDs compared here come from different
// sources.
bool Contains(Vector<String>& v, const String& s) {
    for (String& e : v.Elements())
        if (e.EqualsNoCaseW(s.WStr())) return true;
    return false;
}

TEST_F(RegistryTest, EveryUsersHive) {
    Vector<String> hives;
    ASSERT_TRUE(ListUserHives(hives));
    String me = CurrentUserSid();
    ASSERT_FALSE(me.IsEmpty());
    EXPECT_TRUE(Contains(hives, me));

    // A "\HKAU\" write lands in this user's HKCU among the others.
    std::u16string sub = Sub(u"hkau");
    EXPECT_TRUE(CreateKeyInEveryHive(sub.c_str()));
    // HKCU is the current user's hive under another name, so a key created through the list of
    // hives can be checked here.
    EXPECT_TRUE(Exists(sub));
    EXPECT_TRUE(WriteValueInEveryHive(sub.c_str(), u"v", String(u"all"), {}));
    EXPECT_TRUE(WriteDwordInEveryHive(sub.c_str(), u"d", 9));
    RegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_CURRENT_USER, sub.c_str(), kRegOpenOnly, kRegAccessRead));
    String v;
    ASSERT_TRUE(k.ReadString(u"v", v));
    EXPECT_EQ(N(v), "all");
    k.CloseAll();
    EXPECT_TRUE(DeleteValueInEveryHive(sub.c_str(), u"v"));
    EXPECT_TRUE(DeleteValueInEveryHive(sub.c_str(), u"v"));         // already gone everywhere
    // The value "d" written above makes the key not empty, so the deletion is refused and returns
    // false. The call without the flag then removes key and value together.
    EXPECT_FALSE(DeleteKeyInEveryHive(sub.c_str(), kRegEmptyOnly)); // "d" is left
    EXPECT_TRUE(Exists(sub));
    EXPECT_TRUE(DeleteKeyInEveryHive(sub.c_str(), {}));
    EXPECT_FALSE(Exists(sub));
}

// Without a readable profile list the loaded hives of HKEY_USERS are used, less
// ".DEFAULT" and the "_Classes" hives.
TEST_F(RegistryTest, HiveListFallsBackToHkeyUsers) {
    // An empty key takes the place of HKLM, so the profile list cannot be found there.
    RegistryKey empty;
    ASSERT_TRUE(empty.Open(HKEY_CURRENT_USER, Sub(u"fakeHklm").c_str(), {}, kRegAccessWrite));
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, empty.Handle()), ERROR_SUCCESS);
    Vector<String> hives;
    bool ok = ListUserHives(hives);
    // The redirection holds for the whole process. It is undone before the first assertion that
    // could leave the test, which is why the result waits in ok.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(ok);
    // The user running the test has a loaded hive, so the fallback must find at least this one;
    // the loop then checks that no other kind of name slipped in.
    EXPECT_TRUE(Contains(hives, CurrentUserSid()));
    for (String& h : hives.Elements())
        EXPECT_TRUE(IsUserHiveName(h.WStr())) << N(h);
}

} // namespace
} // namespace vd
