#include "installer/existing_policy.h"

#include "core/text.h"
#include "package/version_compare.h"

namespace vd {

namespace {

bool IsBlank(const String& text) {
    for (int32_t i = 0; i < text.Length(); i++)
        if (!IsSpace(static_cast<unsigned char>(text.CStr()[i]))) return false;
    return true;
}

} // namespace

bool MustRemoveFirst(const String& belowVersion, const String& oldVersion) {
    return belowVersion.IsEmpty() || CompareVersions(oldVersion.CStr(), belowVersion.CStr()) < 0;
}

bool RefusedAsDowngrade(const String& barrier, const String& newVersion) {
    String limit(barrier);
    limit.Trim();
    return !limit.IsEmpty() && CompareVersions(newVersion.CStr(), limit.CStr()) < 0;
}

InstallCase ChooseInstallCase(bool compare, const String& oldVersion, const String& newVersion) {
    if (!compare || IsBlank(oldVersion) || IsBlank(newVersion)) return kCaseNotCompared;
    const int order = CompareVersions(oldVersion.CStr(), newVersion.CStr());
    return order == 0 ? kCaseSameVersion : order < 0 ? kCaseUpgrade : kCaseDowngrade;
}

bool WarnsOfOldVersion(const String& oldVersion, const String& limit) {
    if (IsBlank(oldVersion)) return false;
    return IsBlank(limit) || CompareVersions(oldVersion.CStr(), limit.CStr()) < 0;
}

String CaseQuestion(const String& caseText, const String& folder, const String& question) {
    String text(caseText);
    text.AppendW(u"\r\n");
    text.Append(folder);
    text.AppendW(u"\r\n\r\n");
    text.Append(question);
    return text;
}

String RemovalCommand(const String& uninstallCommand, const String& ownCommandLine) {
    String own(ownCommandLine);
    own.ReplaceAllW(u"\"", u"`");
    String command(uninstallCommand);
    command.AppendW(u" /r:\"");
    command.Append(own);
    command.AppendW(u"\"");
    return command;
}

} // namespace vd
