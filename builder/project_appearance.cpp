// How the installer looks: the wizard pages and the background window behind them.
#include "project_context.h"
#include "wizard_pictures.h"

namespace vd::builder {

namespace {

// Page layouts: 0 plain, 1 side picture, 2 header band.
std::int32_t Layout(TableReader& r, std::string_view key, std::int32_t fallback) {
    // These numbers are stored in the settings as they are.
    return r.Choice<std::int32_t>(key, fallback, {{"plain", 0}, {"picture", 1}, {"header", 2}});
}

// "layout" supplies the fallback for each page's own key. With layout = "picture" and
// license_layout = "plain", the license page gets 0 and pages without a key of their own get 1.
void ReadLayouts(TableReader& r, DialogStyles& styles) {
    std::int32_t all = Layout(r, "layout", 2);
    // A plain greeting is a message box; the other layouts have their dialogs.
    styles.greeting = r.Choice<std::int32_t>("greeting_layout", all,
                                             {{"message-box", 0}, {"picture", 1}, {"header", 2}});
    styles.language = Layout(r, "language_layout", all);
    styles.license = Layout(r, "license_layout", all);
    styles.readme = Layout(r, "readme_layout", all);
    styles.installDir = Layout(r, "folder_layout", all);
    styles.startMenu = Layout(r, "start_menu_layout", all);
    styles.progress = Layout(r, "progress_layout", all);
    styles.summary = Layout(r, "summary_layout", all);
}

// 0 hides the text, 1 to 3 run along the top and 4 to 6 along the bottom, left to right.
// ReadBackgroundSection relies on 0 meaning hidden.
std::uint8_t Position(TableReader& r, std::string_view key, std::uint8_t fallback) {
    return r.Choice<std::uint8_t>(key, fallback,
                                  {{"hidden", 0},
                                   {"top-left", 1},
                                   {"top-center", 2},
                                   {"top-right", 3},
                                   {"bottom-left", 4},
                                   {"bottom-center", 5},
                                   {"bottom-right", 6}});
}

// A list of faces, first installed one wins: "A, B" or ["A", "B"].
String Fonts(TableReader& r, std::string_view key, std::string_view fallback) {
    // The fallback is converted without a test, so it must fit code page 1252.
    auto faces = r.TextList(key);
    if (!faces) return NarrowString(*ToCp1252(fallback));
    // The faces end up in one string: "Arial" and "Tahoma" become "Arial, Tahoma".
    std::string joined;
    for (auto& face : *faces)
        joined += (joined.empty() ? "" : ", ") + face;
    // Receives the character that failed to convert, for the error message.
    char32_t bad = 0;
    auto narrow = ToCp1252(joined, &bad);
    if (!narrow)
        r.FailValue(key, "\"" + std::string(key) + "\" holds " + DescribeChar(bad) +
                             ", which code page 1252 has no place for");
    return NarrowString(*narrow);
}

String ReadBitmap(LoadContext& cx, TableReader& r) {
    auto bytes = cx.ReadNamedFile(r, "image", 40u << 20);
    // An empty result means no picture; ReadBackgroundSection derives its bitmap flag from that.
    if (!bytes) return {};
    // 54 bytes are the 14-byte file header plus the common 40-byte info header. Beyond that only
    // the "BM" signature is checked, not the picture itself.
    if (bytes->size() < 54 || (*bytes)[0] != 'B' || (*bytes)[1] != 'M')
        r.FailValue("image", "the background image must be a Windows bitmap (.bmp)");
    return BytesString(bytes->data(), bytes->size());
}

constexpr char kDefaultFonts[] = "Segoe UI, Tahoma, Arial";

// A vendor's side picture, header band or button icon, in the engine's form.
void ReadWizardPictures(LoadContext& cx, TableReader& r) {
    auto& pictures = cx.project.input.branding.wizardPictures;
    for (std::size_t i = 0; i < WizardPictureKinds().size(); ++i) {
        const WizardPictureKind& kind = WizardPictureKinds()[i];
        auto bytes = cx.ReadNamedFile(r, kind.key, 16u << 20);
        if (!bytes) continue;
        try {
            pictures[i] = StoredWizardPicture(*bytes, kind);
        } catch (const PictureError& e) {
            r.FailValue(kind.key, "\"" + std::string(kind.key) + "\": " + e.what());
        }
    }
}

} // namespace

void ReadWizardSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "wizard", [&](TableReader& r) {
        auto& s = cx.settings;
        std::string version(s.DisplayVersion.CStr(),
                            static_cast<std::size_t>(s.DisplayVersion.Length()));
        std::string title = version.empty() ? "<product>" : "<product> " + version;
        s.WindowTitle = ReadUtf16(r, "title", title);
        InverseFlagKey(s, r, "greeting", pf::kNoGreeting, true);
        s.GreetingLinkURL = ReadUtf16(r, "greeting_link");
        CheckLength(r, "greeting_link", static_cast<std::size_t>(s.GreetingLinkURL.Length()),
                    65535);
        FlagKey(s, r, "ask_folder", pf::kAskInstallDir, true);
        FlagKey(s, r, "confirm_folder", pf::kConfirmInstallDir, false);
        FlagKey(s, r, "show_progress", pf::kShowProgress, true);
        InverseFlagKey(s, r, "allow_cancel", pf::kNoCancel, true);
        InverseFlagKey(s, r, "show_file_names", pf::kProgressWithoutPaths, true);
        FlagKey(s, r, "program_icon", pf::kDialogProgramIcon, true);
        FlagKey(s, r, "button_icons", pf2::kButtonIcons, true);
        FlagKey(s, r, "keep_license_files", pf::kKeepLicenseFiles, false);
        FlagKey(s, r, "keep_readme_files", pf::kKeepReadmeFiles, false);
        s.PictureFrame =
            r.Choice<std::uint8_t>("picture_frame", 1, {{"none", 0}, {"sunken", 1}, {"border", 2}});
        auto horizontal = r.Choice<std::uint32_t>("progress_horizontal", 3,
                                                  {{"left", 1}, {"right", 2}, {"center", 3}});
        auto vertical = r.Choice<std::uint32_t>("progress_vertical", 24,
                                                {{"top", 8}, {"bottom", 16}, {"center", 24}});
        s.ProgressAlign = horizontal | vertical;
        ReadLayouts(r, s.Styles);
        ReadWizardPictures(cx, r);
    });
}

// Needs ProductNameNarrow to be set already, as it stands in for a missing taskbar text.
void ReadBackgroundSection(LoadContext& cx, TableReader& root) {
    WithSection(root, "background", [&](TableReader& r) {
        auto& s = cx.settings;
        InverseFlagKey(s, r, "enabled", pf::kNoBackgroundWindow, true);
        FlagKey(s, r, "full_screen", pf::kFullScreenBackground, false);
        FlagKey(s, r, "keep_title_on_language_change", pf::kKeepTitleOnLanguageChange, false);
        // The taskbar button shows the product by default.
        s.TaskbarText = r.Has("taskbar_text") ? ReadCp1252(r, "taskbar_text") : s.ProductNameNarrow;
        s.DisplayTitle = ReadCp1252(r, "title");
        s.TitleSize = r.Float("title_size", 1.0, 0.1, 20.0);
        s.TitleColor = ReadColor(r, "title_color", 0xFFFFFF);
        s.TitleShadow = static_cast<std::uint8_t>(r.Integer("title_shadow", 1, 0, 255));
        s.TitlePosition = Position(r, "title_position", 1);
        s.TitleFont = Fonts(r, "title_font", kDefaultFonts);
        // Colour values keep red in the lowest byte, so the digits look reversed beside the usual
        // notation.
        s.TopColor = ReadColor(r, "top_color", 0x633B1F);       // #1F3B63
        s.BottomColor = ReadColor(r, "bottom_color", 0x26150B); // #0B1526
        // Compares the final values, so it also holds when one key is set to the other's default.
        // Both colours must be read first.
        s.MonoColor = s.TopColor == s.BottomColor;
        s.BackgroundBitmap = ReadBitmap(cx, r);
        // Follows from the picture itself, so flag and data cannot disagree.
        s.Set(pf::kBackgroundBitmap, !s.BackgroundBitmap.IsEmpty());
        s.BitmapSize = static_cast<std::uint32_t>(r.Integer("image_size", 100, 0, kMaxBitmapSize));
        s.StretchMode = r.Choice<std::uint32_t>(
            "image_mode", 1, {{"stretch", 0}, {"fit", 1}, {"scale", 2}, {"tile", 3}});
        // The default -1 lies outside the 0 to 255 range of palette indexes.
        s.BitmapTPI = static_cast<std::int32_t>(r.Integer("image_transparent_index", -1, -1, 255));
        s.CopyrightText = ReadUtf16(r, "copyright");
        auto position = Position(r, "copyright_position", 6);
        s.CopyrightPos = s.CopyrightText.IsEmpty() ? 0 : position;
        s.CopyrightColor = ReadColor(r, "copyright_color", 0xE0D8D0); // #D0D8E0
        s.CopyrightSize = r.Float("copyright_size", 1.0, 0.1, 20.0);
        s.CopyrightFont = Fonts(r, "copyright_font", kDefaultFonts);
    });
}

} // namespace vd::builder
