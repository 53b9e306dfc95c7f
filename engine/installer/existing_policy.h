#pragma once
// The rules for installing over an earlier installation of the product
// (portable): when it must be removed first, when this version may not replace
// it, which case it is and what the user is asked. Versions are narrow texts
// as CompareVersions reads them; a blank version holds no space-free character.
#include "core/string.h"

namespace vd {

// The four cases; each number is also the message of the question.
enum InstallCase : int {
    kCaseNotCompared = 3,
    kCaseSameVersion = 4,
    kCaseUpgrade = 5,
    kCaseDowngrade = 6,
};

// Forced removal applies: no limit, or the installed version is below it.
bool MustRemoveFirst(const String& belowVersion, const String& oldVersion);
// The installed version's barrier (white space around it ignored) keeps a newer
// version in place: true when `newVersion` is below it.
bool RefusedAsDowngrade(const String& barrier, const String& newVersion);
// Without `compare`, or with a blank version on either side: not compared.
InstallCase ChooseInstallCase(bool compare, const String& oldVersion, const String& newVersion);
// The warning of an old version applies: there is an installed version and no
// limit, or it is below the limit (a blank limit is none).
bool WarnsOfOldVersion(const String& oldVersion, const String& limit);

// The case question (UTF-16): the case's message, the folder, then the question.
String CaseQuestion(const String& caseText, const String& folder, const String& question);
// What starts the old uninstaller so that it runs this installer again when done
// (UTF-16): `uninstall /r:"own"` with each double quote of `own` as a backquote,
// which the uninstaller's command line turns back.
String RemovalCommand(const String& uninstallCommand, const String& ownCommandLine);

} // namespace vd
