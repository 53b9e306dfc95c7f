// The background window of the uninstaller: the look the installation kept in
// the uninstall entry, the picture it left as "Installer Background.BMP".
#include "core/file.h"
#include "core/paths.h"
#include "ui/background_window.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

struct EntryReader {
    RegistryKey& key;

    String Text(const char16_t* name) {
        String text;
        if (!key.ReadString(name, text)) text.Clear();
        return text;
    }
    uint32_t Number(const char16_t* name, uint32_t fallback) {
        uint32_t n = fallback;
        return key.ReadDword(name, n) ? n : fallback;
    }
    double Decimal(const char16_t* name, double fallback) {
        return ParseDecimalText(Text(name), fallback);
    }
};

// A missing or unreadable picture means none.
String ReadPicture(const String& uninstallDir) {
    String bytes;
    const String path = JoinPathW(uninstallDir, String(u"Installer Background.BMP"));
    if (ReadWholeFile(path.WStr(), bytes) != kFileOk) bytes.Clear();
    return bytes;
}

BackgroundLook EntryLook(UninstallRun& run) {
    EntryReader r{run.entryKey};
    BackgroundLook look;
    look.title = r.Text(u"DisplayTitle");
    look.titleSize = r.Decimal(u"TitleSize", 1.0);
    look.titleColor = r.Number(u"TitleColor", GetSysColor(COLOR_WINDOWTEXT));
    look.titleShadow = r.Number(u"TitleShadow", 1);
    look.topColor = r.Number(u"TopColor", GetSysColor(COLOR_WINDOW));
    look.bottomColor = r.Number(u"BottomColor", 0);
    look.oneColor = r.Number(u"MonoColor", 1) != 0;
    look.titlePosition = r.Number(u"TitlePosition", 0);
    look.titleFonts = r.Text(u"TitleFont");
    look.copyright = r.Text(u"CopyrightText");
    look.copyrightFonts = r.Text(u"CopyrightFont");
    look.copyrightSize = r.Decimal(u"CopyrightSize", 0);
    look.copyrightPosition = r.Number(u"CopyrightPos", 0);
    // Stored as text; without digits the line has no colour of its own.
    if (!ParseColorText(r.Text(u"CopyrightColor"), &look.copyrightColor))
        look.copyrightColor = GetSysColor(COLOR_WINDOWTEXT);
    if (run.entry.Has(uf::kBackgroundPicture)) {
        look.transparentIndex = int32_t(r.Number(u"BitmapTPI", uint32_t(-1)));
        look.stretchMode = r.Number(u"StretchMode", 0);
        look.pictureSize = r.Number(u"BitmapSize", 0);
        look.picture = ReadPicture(run.entry.uninstallDir);
    } else {
        look.stretchMode = 0;
        look.pictureSize = 0;
    }
    return look;
}

} // namespace

void OpenUninstallBackground(UninstallRun& run) {
    if (run.automatic || run.entry.Has(uf::kNoBackgroundWindow)) return;
    EntryReader r{run.entryKey};
    CreateBackgroundWindow(r.Text(u"TaskbarText"), run.options.minimized,
                           run.entry.Has(uf::kFullScreenBackground));
    SetBackgroundLook(EntryLook(run));
}

} // namespace vd
