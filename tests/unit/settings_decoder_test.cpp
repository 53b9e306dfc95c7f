// Decoding the settings stream: every field in order, and the rules applied
// while decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "package/checksum.h"
#include "package/languages.h"
#include "package/settings_decoder.h"
#include "package_fixture.h"
#include "test_strings.h"

namespace {

using namespace pkgtest;

// A model in which every field differs from its default and from its neighbours.
vd::InstallSettings EveryField() {
    // The general fill comes first because the lines after it replace single fields with values
    // chosen for an edge; in the other order the fill could overwrite them.
    vd::InstallSettings s = MinimalSettings(3);
    settingstest::FillEveryField(s);
    // The highest of the 64 bits shows that the flags are stored and read at full width. The cast
    // is needed because shifting a plain int by 63 is undefined.
    s.ProductFlags |= uint64_t(1) << 63;
    s.InstallMode = 7;                            // neither of the two that set the mode
    s.DisplayTitle = Text(std::string(300, 't')); // the 3-byte VarString form
    s.SharedPath = Text(std::string(65536, 's')); // the 4-byte VarString form
    // Filled up to the limit itself, which must still decode without an error.
    s.LicenseTexts.Clear();
    for (int i = 0; i < vd::kMaxLicenses; ++i)
        s.LicenseTexts.Append(Text("licence " + std::to_string(i)));
    // The sources of the derived copies.
    s.Publisher = Utf16(u"Pub \u00D6");
    s.DisplayVersion = Text("1.2.3");
    s.UninstallSubdir = Text("uninst \xE9");
    s.MasterName = Text("Master");
    s.Messages.languages.Append(Utf16(u"Deutsch"));
    // Six texts are three messages in two languages. They keep a bare line feed, so the test can
    // see whether decoding without an environment leaves it alone.
    s.Messages.texts.Clear();
    for (int i = 0; i < 6; ++i)
        s.Messages.texts.Append(Utf16(u"line\nbreak " + std::u16string(1, u'a' + i)));
    return s;
}

// Without a key the stream's own checksum is used, so the comparison passes and a test sees just
// the other rules; passing a key provokes a mismatch. A null environment switches off the rules
// that need one. The result is 0 on success and an error code otherwise.
int Decode(const Bytes& stream, vd::InstallSettings* out, vd::SettingsEnvironment* env,
           std::optional<uint32_t> key = {}) {
    vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
    const uint32_t sum = vd::PackageChecksum(stream.data(), stream.size());
    return vd::DecodeSettings(in, 0, key ? *key : sum, out, env);
}

// With a null environment the values must come back exactly as stored, including the line feed in
// the message, yet the narrow and wide copies are still made. Those copies are not separate input:
// PublisherNarrow comes from the UTF-16 publisher, DisplayVersionW from the narrow version, and so
// on.
TEST(SettingsDecoder, EveryFieldComesBackAsStored) {
    const vd::InstallSettings want = EveryField();
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(want), &got, nullptr), 0);
    EXPECT_EQ(settingstest::FirstDifference(got, want), "");
    EXPECT_EQ(U16(got.Messages.texts[5]), u"line\nbreak f") << "stored as it is without rules";
    // Derived copies.
    EXPECT_EQ(BytesOf(got.PublisherNarrow), "Pub \xD6");
    EXPECT_EQ(U16(got.DisplayVersionW), u"1.2.3");
    EXPECT_EQ(U16(got.UninstallSubdirW), u"uninst \u00E9");
    EXPECT_EQ(U16(got.MasterNameW), u"Master");
    EXPECT_FALSE(got.MonoColor);
}

TEST(SettingsDecoder, ConditionalFieldsAreAbsentWithoutTheirFlags) {
    vd::InstallSettings want = EveryField();
    // The model still holds a master name and an uninstaller icon, so their absence after decoding
    // shows that the flags decide whether such fields are in the stream at all.
    want.ProductFlags = 0; // no master product, no uninstall support
    want.BackgroundBitmap.Clear();
    want.CopyrightPos = 0;
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(want), &got, nullptr), 0);
    EXPECT_TRUE(got.MasterName.IsEmpty());
    EXPECT_TRUE(got.UninstallerIcon.IsEmpty());
    // Without a background bitmap its companion field keeps -1 instead of a stored number.
    EXPECT_EQ(got.BitmapTPI, -1);
    EXPECT_TRUE(got.CopyrightText.IsEmpty());
    // These two fields show that the reader stays in step. If it read a field that was not stored,
    // or skipped one that was, the values behind it would be taken from the wrong place.
    EXPECT_TRUE(got.DesktopFolderName == want.DesktopFolderName);
    EXPECT_TRUE(got.AutoCloseList[0].displayName == want.AutoCloseList[0].displayName);
}

TEST(SettingsDecoder, ListLimits) {
    struct Case {
        const char* name;
        std::function<void(vd::InstallSettings&)> fill;
        int expected;
    } cases[] = {
        {"1001 deletions", [](vd::InstallSettings& s) { s.DeletionList.SetCount(1001); }, 0},
        {"1002 deletions", [](vd::InstallSettings& s) { s.DeletionList.SetCount(1002); },
         vd::kErrorDeletionList},
        {"1000 programs to close", [](vd::InstallSettings& s) { s.AutoCloseList.SetCount(1000); },
         0},
        {"1001 programs to close", [](vd::InstallSettings& s) { s.AutoCloseList.SetCount(1001); },
         vd::kErrorAutoCloseList},
        {"1000 shortcuts", [](vd::InstallSettings& s) { s.Shortcuts.SetCount(1000); }, 0},
        {"20 read-mes", [](vd::InstallSettings& s) { s.ReadmeTexts.SetCount(20); }, 0},
        {"one language, one message", [](vd::InstallSettings& s) { s = MinimalSettings(1); }, 0},
        {"a firewall rule of three fields",
         [](vd::InstallSettings& s) { s.FirewallRules = vd::String("8080;Web;1;0\r\n81;Web;1"); },
         vd::kErrorFirewallRule},
    };
    for (const Case& c : cases) {
        vd::InstallSettings s = MinimalSettings();
        c.fill(s);
        vd::InstallSettings got;
        EXPECT_EQ(Decode(EncodeSettings(s), &got, nullptr), c.expected) << c.name;
    }
}

TEST(SettingsDecoder, TruncatedStreamFailsOnItsEndMarker) {
    const Bytes full = EncodeSettings(EveryField());
    // The cuts take off the last byte, some thirty bytes and half of the stream, so that the end
    // is missing by different amounts.
    for (size_t cut : {full.size() - 1, full.size() - 30, full.size() / 2}) {
        Bytes stream(full.begin(), full.begin() + cut);
        vd::InstallSettings got;
        // The key is the full stream's: a cut stream is caught by the marker, not the sum.
        vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
        // The key is computed over the cut bytes, so the checksum comparison has nothing to object
        // to and the error has to come from reading the stream. Just its being nonzero is checked,
        // not which code it is.
        const uint32_t key = vd::PackageChecksum(stream.data(), stream.size());
        const int e = vd::DecodeSettings(in, 0, key, &got, nullptr);
        EXPECT_NE(e, 0) << cut;
    }
}

struct Environment {
    vd::SettingsEnvironment env;
    int backgrounds = 0;
    int redirections = 0;
    bool checksumSeenAtBackground = false;

    Environment() {
        env.windowsFolder = Utf16(u"C:\\Windows");
        env.programFiles32 = Utf16(u"C:\\Program Files (x86)");
        env.programFiles64 = Utf16(u"C:\\Program Files");
        env.context = this;
        env.createBackground = [](const vd::InstallSettings&, bool, void* c) {
            ++static_cast<Environment*>(c)->backgrounds;
        };
        env.disableRedirection = [](void* c) { ++static_cast<Environment*>(c)->redirections; };
        env.expandVariables = [](vd::String& text, void*) { text.ReplaceAllW(u"%Root%", u"D:"); };
    }
};

// The environment is passed by reference because decoding writes to it, for instance to its
// automatic flag. EXPECT is used since ASSERT works only in functions that return void.
vd::InstallSettings DecodeWithRules(const vd::InstallSettings& model, Environment& e) {
    vd::InstallSettings got;
    EXPECT_EQ(Decode(EncodeSettings(model), &got, &e.env), 0);
    return got;
}

TEST(SettingsDecoder, Utf16FieldsNeverEndInHalfAUnit) {
    vd::InstallSettings s = MinimalSettings();
    // Five bytes are two and a half units, so the last byte is dropped and "De" remains; the
    // single byte of the publisher leaves nothing. The window title is built from "<product>" and
    // also shows "De", so the cut is made before the name is used elsewhere.
    s.ProductName = vd::String::FromBytes("D\0e\0m", 5);
    s.Publisher = vd::String::FromBytes("P", 1);
    s.WindowTitle = Utf16(u"<product>");
    Environment e;
    vd::InstallSettings got;
    ASSERT_EQ(Decode(EncodeSettings(s), &got, &e.env), 0);
    EXPECT_EQ(U16(got.ProductName), u"De");
    EXPECT_TRUE(got.Publisher.IsEmpty());
    EXPECT_EQ(U16(got.WindowTitle), u"De");
}

// Mode 1 turns automatic on and mode 2 turns it off, whatever the command line said; 0 and 3 leave
// the command line's choice. The result lands in the environment, not in the settings, so each
// case needs a new one.
TEST(SettingsRules, ModeByte) {
    struct Case {
        uint8_t mode;
        bool commandLine, expected;
    } cases[] = {
        {0, true, true}, {0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        Environment e;
        e.env.automatic = c.commandLine;
        vd::InstallSettings s = MinimalSettings();
        s.InstallMode = c.mode;
        DecodeWithRules(s, e);
        EXPECT_EQ(e.env.automatic, c.expected) << int(c.mode);
    }
}

// Placeholders and variables are replaced before the path is judged: "<os>\Tools" first becomes
// C:\Windows\Tools, which is a full path and gets no folder in front. A plain name goes below
// Program Files, the 64-bit one for bitness 1 and the x86 one for 0 and 2, and an empty value uses
// the product name there. Registry paths, <MASTER> and network paths stay as stored.
TEST(SettingsRules, InstallDirResolution) {
    struct Case {
        std::u16string stored;
        uint8_t bitness;
        std::u16string expected;
    } cases[] = {
        {u"", 0, u"C:\\Program Files (x86)\\Demo"},
        {u"My App", 1, u"C:\\Program Files\\My App"},
        {u"My App", 2, u"C:\\Program Files (x86)\\My App"},
        {u"hklm\\Software\\X\\Dir", 0, u"hklm\\Software\\X\\Dir"},
        {u"HKCU\\Software\\X\\Dir", 1, u"HKCU\\Software\\X\\Dir"},
        {u"<MASTER>", 0, u"<MASTER>"},
        {u"<os>\\Tools", 0, u"C:\\Windows\\Tools"},
        {u"%Root%\\Apps", 0, u"D:\\Apps"},
        {u"\\\\server\\share\\app", 0, u"\\\\server\\share\\app"},
    };
    for (const Case& c : cases) {
        Environment e;
        vd::InstallSettings s = MinimalSettings();
        s.DefaultInstallDir = Utf16(c.stored);
        s.Bitness = c.bitness;
        EXPECT_EQ(U16(DecodeWithRules(s, e).DefaultInstallDir), c.expected)
            << std::string(c.stored.begin(), c.stored.end());
    }
}

// Blank text counts as empty here, so the publisher of spaces and a tab is passed over and
// SharedPath falls back to the narrow product name. The defaults are filled in before the window
// title is expanded, otherwise <description> would have nothing to show.
TEST(SettingsRules, DefaultsOfEmptyFields) {
    Environment e;
    vd::InstallSettings s = MinimalSettings();
    s.Publisher = Utf16(u"  \t");
    s.ProductName = Utf16(u"Zoë €Ж");
    s.UninstallKey = Text(" ");
    // The master fields are stored only for a product that requires a master. With the flag set,
    // the missing master name takes the product name, while the title that was given is kept.
    s.ProductFlags = vd::pf::kMasterRequired.mask;
    s.MasterTitle = Text("Boss");
    s.WindowTitle = Utf16(u"<product> <description> on <os>");
    const vd::InstallSettings got = DecodeWithRules(s, e);
    EXPECT_EQ(U16(got.ProductDescription), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.ProductNameNarrow), "Zo\xeb \x80?") << "code page 1252, ? for the rest";
    EXPECT_EQ(BytesOf(got.SharedPath), BytesOf(got.ProductNameNarrow))
        << "a blank publisher does not count";
    EXPECT_EQ(U16(got.ProductStartMenu), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.UninstallKey), BytesOf(got.ProductNameNarrow));
    EXPECT_EQ(U16(got.MasterNameW), u"Zoë €Ж");
    EXPECT_EQ(BytesOf(got.MasterTitle), "Boss");
    EXPECT_EQ(U16(got.WindowTitle), u"Zoë €Ж Zoë €Ж on C:\\Windows");

    // Just the publisher changes, so the different SharedPath can have no other cause.
    s.Publisher = Utf16(u"Pub");
    EXPECT_EQ(BytesOf(DecodeWithRules(s, e).SharedPath), "Pub");
}

// The override replaces the stored name before the defaults are worked out, so the empty
// description takes "Other" and not the name from the package.
TEST(SettingsRules, CommandLineProductNameWins) {
    Environment e;
    e.env.productNameOverride = Utf16(u"Other");
    vd::InstallSettings s = MinimalSettings();
    s.ProductDescription.Clear();
    const vd::InstallSettings got = DecodeWithRules(s, e);
    EXPECT_EQ(U16(got.ProductName), u"Other");
    EXPECT_EQ(U16(got.ProductDescription), u"Other");
}

// Bitness 1 calls the redirection hook once, and the flag against a background window suppresses
// the other hook. The button icon flag is cleared when the environment cannot show such icons,
// even though the caller asked for it.
TEST(SettingsRules, HooksAndFlagRules) {
    struct Case {
        uint64_t flags;
        uint8_t bitness;
        bool iconsSupported;
        int backgrounds, redirections;
        bool buttonIcons;
    } cases[] = {
        {0, 0, true, 1, 0, true},
        {vd::pf::kNoBackgroundWindow.mask, 1, true, 0, 1, true},
        {0, 1, false, 1, 1, false},
    };
    for (const Case& c : cases) {
        Environment e;
        e.env.buttonIconsSupported = c.iconsSupported;
        vd::InstallSettings s = MinimalSettings();
        s.ProductFlags = c.flags;
        s.Bitness = c.bitness;
        const Bytes stream = EncodeSettings(s);
        vd::PackageStream in(vd::String::FromBytes(stream.data(), int32_t(stream.size())));
        vd::InstallSettings got;
        // DecodeSettings is called directly because the button icon flag belongs to the second set
        // of flags, which comes in as an argument and not from the stream, and the Decode helper
        // passes 0 there.
        ASSERT_EQ(vd::DecodeSettings(in, vd::pf2::kButtonIcons.mask,
                                     vd::PackageChecksum(stream.data(), stream.size()), &got,
                                     &e.env),
                  0);
        EXPECT_EQ(e.backgrounds, c.backgrounds);
        EXPECT_EQ(e.redirections, c.redirections);
        EXPECT_EQ(got.Has(vd::pf2::kButtonIcons), c.buttonIcons);
    }
}

// A wrong key makes decoding fail, yet the background hook has already run once by then. A caller
// that gets this error must expect the background to exist.
TEST(SettingsRules, BackgroundComesBeforeTheChecksumVerdict) {
    Environment e;
    vd::InstallSettings got;
    EXPECT_EQ(Decode(EncodeSettings(MinimalSettings()), &got, &e.env, 0x1234),
              vd::kErrorSettingsChecksum);
    EXPECT_EQ(e.backgrounds, 1);
}

// A CR and an LF next to each other make one break in either order, while two equal characters
// make two. "\r\n\r" is therefore one pair and one single CR and becomes two breaks. Text that
// already has CR LF is not changed.
TEST(SettingsRules, MessagesGetCrLfLineBreaks) {
    struct Case {
        std::u16string stored, shown;
    } cases[] = {
        {u"a\nb", u"a\r\nb"},   {u"a\rb", u"a\r\nb"},   {u"a\n\rb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"}, {u"\n\n", u"\r\n\r\n"}, {u"a\r\n\rb", u"a\r\n\r\nb"},
        {u"none", u"none"},
    };
    for (const Case& c : cases) {
        vd::String text = Utf16(c.stored);
        vd::NormalizeLineBreaksW(text);
        EXPECT_EQ(U16(text), c.shown);
    }
}

// Texts are stored message by message, with one text per language in each row, so the message loop
// has to be the outer one. The text of message m in language n is at m * languages + n; with three
// languages, message 1 in the second language is at 4. The 2 given to MinimalSettings must match
// the number of rows filled here.
vd::InstallSettings WithLanguages(std::initializer_list<std::u16string> names) {
    vd::InstallSettings s = MinimalSettings(2);
    s.Messages.languages.Clear();
    s.Messages.texts.Clear();
    for (const std::u16string& n : names)
        s.Messages.languages.Append(Utf16(n));
    for (int m = 0; m < 2; ++m)
        for (const std::u16string& n : names)
            s.Messages.texts.Append(Utf16(n + u" " + std::u16string(1, u'0' + m) + u" <product>"));
    return s;
}

// The initial language is the last one named exactly English, in any letter case, and otherwise
// the first in the list; "English (US)" does not count. Preselection goes by the locale: "Deutsch
// (Deutschland)" finds Deutsch, and "neder  " finds Nederlands despite case and trailing blanks.
// If nothing fits, the first name beginning with English is taken, and failing that the first
// language.
TEST(Languages, InitialAndPreselectedLanguage) {
    struct Case {
        std::vector<std::u16string> names;
        std::u16string locale;
        int initial, preselected;
    } cases[] = {
        {{u"Deutsch", u"English", u"Français"}, u"Français", 1, 2},
        {{u"english", u"Deutsch"}, u"Deutsch (Deutschland)", 0, 1},
        {{u"English", u"English"}, u"", 1, 0}, // the last exact name; the first prefix
        {{u"Deutsch", u"English (US)"}, u"Klingon", 0, 1},
        {{u"Deutsch", u"Nederlands"}, u"Klingon", 0, 0},
        {{u"Deutsch", u"Nederlands"}, u"neder  ", 0, 1},
    };
    for (const Case& c : cases) {
        vd::MessageTable t;
        for (const std::u16string& n : c.names)
            t.languages.Append(Utf16(n));
        EXPECT_EQ(vd::InitialLanguage(t), c.initial);
        EXPECT_EQ(vd::PreselectLanguage(t, Utf16(c.locale)), c.preselected);
    }
}

TEST(Languages, MessageLookup) {
    vd::InstallSettings s = WithLanguages({u"Deutsch", u"English", u"Français"});
    s.ProductName = Utf16(u"Demo");
    vd::SetMessageSource(&s, Utf16(u"C:\\Windows"));
    // Setting the source also picks the initial language, here English at 1, so lookups work
    // without a call to SetLanguage.
    EXPECT_EQ(vd::CurrentLanguage(), 1);
    EXPECT_EQ(U16(vd::Message(1)), u"English 1 Demo");
    EXPECT_TRUE(vd::Message(2).IsEmpty()) << "Message(M)";
    EXPECT_TRUE(vd::Message(-1).IsEmpty());
    // The row has languages 0 to 2. Without a check, language 3 of message 0 would land at index
    // 3, which is the German text of message 1, so an empty text is expected instead.
    vd::SetLanguage(3);
    EXPECT_TRUE(vd::Message(0).IsEmpty()) << "language outside the row";
    vd::SetLanguage(0);
    EXPECT_EQ(U16(vd::Message(0)), u"Deutsch 0 Demo");
    // The message source is shared state that outlives a single call, so it is cleared before the
    // settings here go out of scope. Lookups then return empty texts.
    vd::SetMessageSource(nullptr, vd::String());
    EXPECT_TRUE(vd::Message(0).IsEmpty());
}

// Automatic mode keeps the initial language, English at 1, although the locale would choose
// Deutsch at 0. A single language needs no question, and without a dialog function the preselected
// language is taken. When the dialog is cancelled the result is false, but the current language is
// already the preselected one.
TEST(Languages, ChooseLanguage) {
    struct Case {
        std::vector<std::u16string> names;
        bool automatic, hasDialog, cancel;
        bool result;
        int language, dialogs;
    } cases[] = {
        {{u"Deutsch", u"English", u"Français"}, true, true, false, true, 1, 0},
        {{u"Deutsch"}, false, true, false, true, 0, 0},
        {{u"Deutsch", u"English"}, false, false, false, true, 0, 0}, // preselected by locale
        {{u"Deutsch", u"English"}, false, true, true, false, 0, 1},
    };
    for (const Case& c : cases) {
        vd::InstallSettings s = MinimalSettings(1);
        s.Messages.languages.Clear();
        s.Messages.texts.Clear();
        for (const std::u16string& n : c.names) {
            s.Messages.languages.Append(Utf16(n));
            s.Messages.texts.Append(Utf16(u"title " + n));
        }
        // Has to come before ChooseLanguage, which works on the current message table and takes
        // the title from it.
        vd::SetMessageSource(&s, vd::String());
        // Receives what the hooks report. They have no captures, so this object reaches them
        // through the step's context.
        struct Seen {
            int dialogs = 0;
            std::u16string title;
            bool cancel;
        } seen;
        seen.cancel = c.cancel;
        vd::LanguageStep step;
        step.automatic = c.automatic;
        step.localeLanguageName = Utf16(u"Deutsch (Österreich)");
        step.context = &seen;
        if (c.hasDialog)
            step.dialog = [](int32_t, void* ctx) {
                Seen* s = static_cast<Seen*>(ctx);
                ++s->dialogs;
                return !s->cancel;
            };
        step.setTitle = [](const vd::String& text, void* ctx) {
            static_cast<Seen*>(ctx)->title = U16(text);
        };
        EXPECT_EQ(vd::ChooseLanguage(step), c.result);
        EXPECT_EQ(vd::CurrentLanguage(), c.language);
        EXPECT_EQ(seen.dialogs, c.dialogs);
        // Message 0 in the chosen language is the title, so this shows that the title is set after
        // the choice. Nothing is claimed about the title when the user cancels.
        if (c.result) EXPECT_EQ(seen.title, u"title " + c.names[size_t(c.language)]);
    }
    // Clears the shared source so that no later test looks up messages from the settings of this
    // loop.
    vd::SetMessageSource(nullptr, vd::String());
}

} // namespace
