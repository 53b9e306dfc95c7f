#include "package/settings_decoder.h"

#include <string.h>

#include "core/paths.h"
#include "package/checksum.h"
#include "package/package_errors.h"

namespace vd {
namespace {

// UTF-16 fields read with a byte count could end in half a unit, which no
// UTF-16 operation may see.
void EvenW(String& text) {
    if (text.Length() % 2) text.SetLength(text.Length() - 1);
}

bool IsBlank(const String& text) {
    for (int32_t i = 0; i < text.Length(); ++i) {
        const char c = text.Get(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// Code page 1252 both ways; characters it lacks become "?".
String NarrowCopy(const String& utf16) {
    String out;
    CodePageFromUtf16(out, utf16.WStr(), utf16.LengthW(), kCodePage1252, "?");
    return out;
}

String WideCopy(const String& narrow) {
    String out;
    Utf16FromCodePage(out, narrow.CStr(), narrow.Length(), kCodePage1252);
    return out;
}

class Decoder {
  public:
    Decoder(PackageStream& in, InstallSettings& s, SettingsEnvironment* env, uint32_t key)
        : in_(in), s_(s), env_(env), key_(key) {}

    int Run();

  private:
    int Titles();
    int Names();
    void Folders();
    int Texts();
    void UninstallNames();
    void Background();
    void Master();
    void Batches();
    void Launch();
    int Deletions();
    int Associations();
    int Shortcuts();
    int UninstallValues();
    int AutoClose();
    int Messages();
    void ResolveInstallDir();
    int Count(int32_t max, int error, int32_t* count);

    PackageStream& in_;
    InstallSettings& s_;
    SettingsEnvironment* env_;
    uint32_t key_;
};

int Decoder::Count(int32_t max, int error, int32_t* count) {
    *count = in_.ReadI32();
    return *count < 0 || *count > max ? error : 0;
}

// Fields 1-6, the background window and the checksum.
int Decoder::Titles() {
    s_.ProductFlags = in_.ReadU64();
    if (env_ && !env_->buttonIconsSupported) s_.Set(pf2::kButtonIcons, false);
    s_.InstallMode = in_.ReadU8();
    if (env_ && s_.InstallMode == 1) env_->automatic = true;
    if (env_ && s_.InstallMode == 2) env_->automatic = false;
    in_.ReadVarString(s_.TaskbarText);
    in_.ReadVarString(s_.DisplayTitle);
    s_.TitleSize = in_.ReadDouble();
    s_.ProgressAlign = in_.ReadU32();
    if (env_ && env_->createBackground && !s_.Has(pf::kNoBackgroundWindow))
        env_->createBackground(s_, env_->context);
    return VerifySettingsChecksum(in_, key_);
}

// Fields 7-13.
int Decoder::Names() {
    s_.PauseCount = in_.ReadU16();
    if (s_.PauseCount > kMaxPauseCount) return kErrorPauseCount;
    s_.ShortcutMode = in_.ReadU8();
    uint8_t stamp[24] = {};
    in_.Read(stamp, 24);
    s_.UninstallerTime = DateTimeFromBytes(stamp);
    in_.ReadVarString(s_.Publisher);
    EvenW(s_.Publisher);
    s_.PublisherNarrow = NarrowCopy(s_.Publisher);
    in_.ReadVarString(s_.ProductName);
    EvenW(s_.ProductName);
    if (env_ && !env_->productNameOverride.IsEmpty()) s_.ProductName = env_->productNameOverride;
    s_.ProductNameNarrow = NarrowCopy(s_.ProductName);
    in_.ReadVarString(s_.ProductDescription);
    EvenW(s_.ProductDescription);
    if (env_ && s_.ProductDescription.IsEmpty()) s_.ProductDescription = s_.ProductName;
    s_.ProductDescriptionNarrow = NarrowCopy(s_.ProductDescription);
    s_.Bitness = in_.ReadU8();
    if (env_ && s_.Bitness == 1 && env_->disableRedirection)
        env_->disableRedirection(env_->context);
    return 0;
}

// Fields 14-21.
void Decoder::Folders() {
    s_.SharedPathBase = in_.ReadU8();
    in_.ReadVarString(s_.SharedPath);
    if (env_ && s_.SharedPath.IsEmpty())
        s_.SharedPath = IsBlank(s_.PublisherNarrow) ? s_.ProductNameNarrow : s_.PublisherNarrow;
    in_.ReadVarString(s_.SharedSubdir);
    in_.ReadWString(s_.ProductStartMenu);
    if (env_ && s_.ProductStartMenu.IsEmpty()) s_.ProductStartMenu = s_.ProductName;
    in_.ReadCString(s_.DisplayVersion);
    s_.DisplayVersionW = WideCopy(s_.DisplayVersion);
    in_.ReadWString(s_.DefaultInstallDir);
    if (env_) ResolveInstallDir();
    in_.ReadWString(s_.ProductRegistry);
    in_.ReadCString(s_.RegistryLines);
}

void Decoder::ResolveInstallDir() {
    String& dir = s_.DefaultInstallDir;
    if (dir.IsEmpty()) {
        dir = s_.ProductName;
    } else {
        dir.ReplaceAllW(u"<os>", env_->windowsFolder.WStr());
        if (env_->expandVariables) env_->expandVariables(dir, env_->context);
    }
    if (dir.EqualsNoCaseW(u"<master>") || dir.StartsWithW(u"HKLM\\", true) ||
        dir.StartsWithW(u"HKCU\\", true))
        return;
    String absolute;
    MakeAbsolutePathW(absolute, dir, s_.Bitness == 1 ? env_->programFiles64 : env_->programFiles32,
                      kAnyBase);
    dir = static_cast<String&&>(absolute);
}

// Fields 22-28.
int Decoder::Texts() {
    s_.BitmapSize = in_.ReadU32();
    if (s_.BitmapSize > uint32_t(kMaxBitmapSize)) return kErrorBitmapSize;
    s_.StretchMode = in_.ReadU32();
    in_.ReadString16(s_.GreetingLinkURL);
    EvenW(s_.GreetingLinkURL);
    int32_t n = 0;
    if (int error = Count(kMaxLicenses, kErrorLicenseCount, &n)) return error;
    for (int32_t i = 0; i < n; ++i)
        in_.ReadString32(s_.LicenseTexts.Append());
    if (int error = Count(kMaxReadmes, kErrorReadmeCount, &n)) return error;
    for (int32_t i = 0; i < n; ++i)
        in_.ReadString32(s_.ReadmeTexts.Append());
    return 0;
}

// Fields 29-33.
void Decoder::UninstallNames() {
    in_.ReadCString(s_.UninstallSubdir);
    s_.UninstallSubdirW = WideCopy(s_.UninstallSubdir);
    in_.ReadCString(s_.UninstallerFileName);
    in_.ReadCString(s_.UninstallKey);
    if (env_ && IsBlank(s_.UninstallKey)) s_.UninstallKey = s_.ProductNameNarrow;
    in_.ReadCString(s_.InstallDirValue);
    in_.ReadWString(s_.WindowTitle);
}

// Fields 34-48.
void Decoder::Background() {
    s_.PictureFrame = in_.ReadU8();
    s_.TitleColor = in_.ReadU32();
    s_.TitleShadow = in_.ReadU8();
    s_.TitlePosition = in_.ReadU8();
    in_.ReadCString(s_.TitleFont);
    s_.TopColor = in_.ReadU32();
    s_.BottomColor = in_.ReadU32();
    s_.MonoColor = s_.BottomColor == s_.TopColor;
    const int32_t bitmapLength = in_.ReadI32();
    if (bitmapLength > 0) {
        in_.ReadBytes(bitmapLength, s_.BackgroundBitmap);
        s_.BitmapTPI = in_.ReadI32();
    }
    s_.CopyrightPos = in_.ReadU8();
    if (s_.CopyrightPos != 0) {
        s_.CopyrightColor = in_.ReadU32();
        s_.CopyrightSize = in_.ReadDouble();
        in_.ReadWString(s_.CopyrightText);
        in_.ReadCString(s_.CopyrightFont);
    }
}

// Fields 49-53. A blank master name stands for the product.
void Decoder::Master() {
    if (s_.Has(pf::kMasterRequired)) {
        in_.ReadCString(s_.MasterName);
        in_.ReadCString(s_.MasterTitle);
        in_.ReadCString(s_.MasterMinVersion);
    }
    s_.MasterNameW = WideCopy(s_.MasterName);
    if (env_ && s_.Has(pf::kMasterRequired)) {
        if (IsBlank(s_.MasterName)) {
            s_.MasterName = s_.ProductNameNarrow;
            s_.MasterNameW = s_.ProductName;
        }
        if (IsBlank(s_.MasterTitle)) s_.MasterTitle = s_.ProductNameNarrow;
    }
    in_.ReadWString(s_.DesktopFolderName);
    in_.ReadString32(s_.DesktopFolderIcon);
}

// Fields 54-63.
void Decoder::Batches() {
    String* const batches[] = {&s_.PreInstallBatch, &s_.PostInstallBatch, &s_.ExitBatch,
                               &s_.UninstallBatch1, &s_.UninstallBatch2,  &s_.UpgradeBatch,
                               &s_.ReinstallBatch};
    for (String* batch : batches)
        in_.ReadCString(*batch);
    in_.Read(s_.SkippedBytes, sizeof s_.SkippedBytes);
    s_.ExcludedSystems = in_.ReadU32();
    s_.DataBeyondImage = in_.ReadU8();
}

// Fields 64-78.
void Decoder::Launch() {
    String* const texts[] = {&s_.LaunchApp,          &s_.LaunchApp2,       &s_.LaunchDoc,
                             &s_.NotifyInstallURL,   &s_.NotifyUpgradeURL, &s_.NotifyDowngradeURL,
                             &s_.NotifyReinstallURL, &s_.NotifyURL,        &s_.OldVersionLimit};
    for (String* text : texts)
        in_.ReadCString(*text);
    in_.ReadString8(s_.NoDowngradeBelow);
    in_.ReadCString(s_.InstallPassword);
    in_.ReadCString(s_.MustUninstallBelow);
    in_.ReadCString(s_.FirewallRules);
    DialogStyles& d = s_.Styles;
    d.ExtraSpace = int64_t(in_.ReadU64());
    int32_t* const styles[] = {&d.greeting,   &d.language,  &d.license,  &d.readme,
                               &d.installDir, &d.startMenu, &d.progress, &d.summary};
    for (int32_t* style : styles)
        *style = in_.ReadI32();
    if (s_.Has(pf::kUninstallSupport)) in_.ReadString32(s_.UninstallerIcon);
}

int Decoder::Deletions() {
    for (int32_t count = 0;; ++count) {
        String pattern;
        in_.ReadCString(pattern);
        if (pattern.Equals(kDeletionListEnd)) return 0;
        if (count == kMaxDeletions) return kErrorDeletionList;
        FileDeletion& d = s_.DeletionList.Append();
        d.pattern = static_cast<String&&>(pattern);
        d.condition = in_.ReadU8();
        in_.ReadCString(d.conditionValue);
        d.flags = in_.ReadU8();
    }
}

int Decoder::Associations() {
    int32_t n = 0;
    if (int error = Count(kMaxAssociations, kErrorAssociationCount, &n)) return error;
    for (int32_t i = 0; i < n; ++i) {
        FileAssociation& a = s_.FileAssociations.Append();
        a.mode = in_.ReadU32();
        String* const texts[] = {&a.extension, &a.fileType,  &a.description,
                                 &a.verb,      &a.verbLabel, &a.command};
        for (String* text : texts)
            in_.ReadCString(*text);
        in_.ReadWString(a.language);
        in_.ReadCString(a.icon);
    }
    return 0;
}

int Decoder::Shortcuts() {
    int32_t n = 0;
    if (int error = Count(kMaxShortcuts, kErrorShortcutCount, &n)) return error;
    for (int32_t i = 0; i < n; ++i) {
        ShortcutEntry& e = s_.Shortcuts.Append();
        String* const texts[] = {&e.target, &e.caption, &e.icon, &e.arguments, &e.workingFolder};
        for (String* text : texts)
            in_.ReadCString(*text);
        e.desktop = in_.ReadU8();
        e.startMenu = in_.ReadU8();
        e.startup = in_.ReadU8();
        in_.ReadCString(e.folder);
        e.showMode = in_.ReadU8();
        e.keep = in_.ReadU8();
    }
    in_.ReadWString(s_.RootShortcutCommand);
    in_.ReadCString(s_.RootShortcutName);
    in_.ReadWString(s_.TaskbarPinCommand);
    in_.ReadWString(s_.TaskbarPinName);
    return 0;
}

int Decoder::UninstallValues() {
    int32_t n = 0;
    if (int error = Count(kMaxUninstallValues, kErrorUninstallValueCount, &n)) return error;
    for (int32_t i = 0; i < n; ++i) {
        UninstallValue& v = s_.UninstallValues.Append();
        in_.ReadCString(v.name);
        v.kind = in_.ReadU8();
        in_.ReadVarString(v.value);
        EvenW(v.value);
    }
    in_.ReadString16(s_.SupportOffer);
    EvenW(s_.SupportOffer);
    in_.ReadString32(s_.ProductIcon);
    return 0;
}

int Decoder::AutoClose() {
    for (int32_t count = 0;; ++count) {
        String windowClass;
        in_.ReadCString(windowClass);
        if (windowClass.Equals(kAutoCloseListEnd)) return 0;
        if (count == kMaxAutoClose) return kErrorAutoCloseList;
        AutoCloseEntry& e = s_.AutoCloseList.Append();
        e.windowClass = static_cast<String&&>(windowClass);
        in_.ReadCString(e.windowTitle);
        in_.ReadCString(e.displayName);
        e.action = in_.ReadU8();
        e.when = in_.ReadU8();
    }
}

// Fields 90-94.
int Decoder::Messages() {
    MessageTable& t = s_.Messages;
    const int32_t languages = in_.ReadU8();
    if (languages < 1 || languages > kMaxLanguages) return kErrorLanguageCount;
    t.messageCount = in_.ReadI32();
    if (t.messageCount < 1 || t.messageCount > kMaxMessages) return kErrorMessageCount;
    for (int32_t i = 0; i < languages; ++i)
        in_.ReadWString(t.languages.Append());
    const int32_t total = t.messageCount * languages;
    for (int32_t i = 0; i < total; ++i) {
        // A stream that ran out cannot reach its end marker: stop before
        // building thousands of empty texts.
        if (in_.Remaining() <= 0) return kErrorEndMarker;
        String& text = t.texts.Append();
        in_.ReadWString(text);
        if (env_) NormalizeLineBreaksW(text);
    }
    return in_.ReadU32() == kSettingsEndMarker ? 0 : kErrorEndMarker;
}

int Decoder::Run() {
    if (int error = Titles()) return error;
    if (int error = Names()) return error;
    Folders();
    if (int error = Texts()) return error;
    UninstallNames();
    Background();
    Master();
    Batches();
    Launch();
    int error = 0;
    if ((error = Deletions()) || (error = Associations()) || (error = Shortcuts()) ||
        (error = UninstallValues()) || (error = AutoClose()) || (error = Messages()))
        return error;
    if (env_)
        ReplacePlaceholdersW(s_.WindowTitle, s_.ProductName, s_.ProductDescription,
                             env_->windowsFolder);
    return 0;
}

} // namespace

int VerifySettingsChecksum(const PackageStream& stream, uint32_t settingsKey) {
    const String& buffer = stream.Buffer();
    return PackageChecksum(buffer.Bytes(), size_t(buffer.Length())) == settingsKey
               ? 0
               : kErrorSettingsChecksum;
}

int DecodeSettings(PackageStream& stream, uint32_t productFlags2, uint32_t settingsKey,
                   InstallSettings* out, SettingsEnvironment* env) {
    *out = InstallSettings();
    out->ProductFlags2 = productFlags2;
    return Decoder(stream, *out, env, settingsKey).Run();
}

void ReplacePlaceholdersW(String& text, const String& productName, const String& description,
                          const String& windowsFolder) {
    text.ReplaceAllW(u"<product>", productName.WStr());
    text.ReplaceAllW(u"<description>", description.WStr());
    text.ReplaceAllW(u"<os>", windowsFolder.WStr());
}

void ReplacePlaceholders(String& text, const String& productName, const String& description,
                         const String& windowsFolder) {
    text.ReplaceAll("<product>", productName.CStr());
    text.ReplaceAll("<description>", description.CStr());
    text.ReplaceAll("<os>", windowsFolder.CStr());
}

void NormalizeLineBreaksW(String& text) {
    const int32_t n = text.LengthW();
    int32_t i = 0;
    while (i < n && text.GetW(i) != u'\r' && text.GetW(i) != u'\n')
        ++i;
    if (i == n) return;
    String out = text.SubW(0, i);
    const char16_t* p = text.WStr();
    while (i < n) {
        const char16_t c = p[i];
        if (c == u'\r' || c == u'\n') {
            const char16_t pair = c == u'\r' ? u'\n' : u'\r';
            i += (i + 1 < n && p[i + 1] == pair) ? 2 : 1;
            out.AppendW(u"\r\n", 2);
        } else {
            out.AppendCharW(c);
            ++i;
        }
    }
    text = static_cast<String&&>(out);
}

} // namespace vd
