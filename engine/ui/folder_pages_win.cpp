#include "ui/folder_pages.h"

#include <windows.h>

#include "core/drives.h"
#include "core/shell.h"
#include "core/win.h"
#include "package/languages.h"
#include "resources/wizard_dialogs.h"
#include "ui/folder_rules.h"
#include "ui/wizard_page.h"

namespace vd {

namespace {

constexpr int kMaxFolder = 259;

struct PageState {
    const InstallSettings* settings;
    RequiredSpaceFn requiredSpace; // null on the Start-menu page
    String* folder;
};

String EditText(HWND page) {
    HWND edit = GetDlgItem(page, IDC_WIZ_FOLDER);
    String text;
    const int n = GetWindowTextLengthW(edit);
    text.SetLengthW(n + 1);
    text.SetLengthW(GetWindowTextW(edit, W(text.DataW()), n + 1));
    return text;
}

void RefreshSpace(HWND page, RequiredSpaceFn requiredSpace) {
    const String text = EditText(page);
    SetItemText(page, IDC_WIZ_SPACE_NEEDED,
            SpaceLine(Message(Msg::kSpaceRequired), requiredSpace(text)));
    // Only a typed drive says where the free space is; until then the line keeps
    // what it showed.
    const char16_t letter = TypedDriveLetter(text);
    if (!letter) return;
    String root;
    root.AppendCharW(letter);
    root.AppendW(u":\\");
    uint64_t freeBytes = 0, totalBytes = 0;
    if (!DiskSpace(root, freeBytes, totalBytes)) freeBytes = 0;
    SetItemText(page, IDC_WIZ_SPACE_FREE, SpaceLine(Message(Msg::kSpaceAvailable), int64_t(freeBytes)));
}

void Browse(HWND page, const PageState& state) {
    uint32_t options;
    String title;
    const InstallSettings& s = *state.settings;
    if (state.requiredSpace) {
        options = s.Has(pf::kRefuseNetworkDestination) ? kBrowseRootComputer | kBrowsePlain : 0;
        title = Message(Msg::kChooseInstallFolder);
    } else {
        options = (s.ShortcutMode == 1 ? kBrowseRootCommonPrograms : kBrowseRootPrograms) |
                  kBrowsePlain | kBrowseRelative;
        title = Message(Msg::kChooseStartMenuFolder);
    }
    String chosen;
    if (BrowseForFolder(page, title, EditText(page), options, chosen))
        SetItemText(page, IDC_WIZ_FOLDER, chosen);
    SetFocus(GetDlgItem(page, IDC_WIZ_FOLDER));
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WizardPageMessage(page, message, wParam, lParam)) return TRUE;
    auto* state = reinterpret_cast<PageState*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<PageState*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, lParam);
        const InstallSettings& s = *state->settings;
        const bool folderPage = state->requiredSpace != nullptr;
        PageLook look;
        look.settings = &s;
        look.layout = folderPage ? s.Styles.installDir : s.Styles.startMenu;
        look.pageText = int(folderPage ? Msg::kInstallationFolder : Msg::kStartMenuFolder);
        look.prompt = int(folderPage ? Msg::kChooseInstallFolder : Msg::kChooseStartMenuFolder);
        const bool next = folderPage && s.Has(pf::kAskStartMenuFolder);
        look.ok = int(next ? Msg::kNextButton : Msg::kInstallButton);
        look.cancel = int(Msg::kCancelButton);
        look.browse = int(Msg::kBrowseButton);
        InitWizardPage(page, look);
        SendDlgItemMessageW(page, IDC_WIZ_FOLDER, EM_LIMITTEXT, kMaxFolder, 0);
        // Setting the text sends the first change notice, which fills the lines.
        SetItemText(page, IDC_WIZ_FOLDER, *state->folder);
        return TRUE;
    }
    case WM_COMMAND:
        if (!state) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_WIZ_FOLDER:
            if (HIWORD(wParam) != EN_CHANGE) return FALSE;
            if (state->requiredSpace)
                RefreshSpace(page, state->requiredSpace);
            else
                EnableWindow(GetDlgItem(page, IDC_WIZ_OK), StartMenuNameAllowed(EditText(page)));
            return TRUE;
        case IDC_WIZ_BROWSE:
            Browse(page, *state);
            return TRUE;
        case IDC_WIZ_OK:
        case IDOK:
            if (!IsWindowEnabled(GetDlgItem(page, IDC_WIZ_OK))) return TRUE;
            *state->folder = EditText(page);
            EndDialog(page, IDC_WIZ_OK);
            return TRUE;
        case IDC_WIZ_CANCEL:
        case IDCANCEL:
            EndDialog(page, IDC_WIZ_CANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

bool ShowFolderPage(const InstallSettings& s, RequiredSpaceFn requiredSpace, String& folder) {
    PageState state = {&s, requiredSpace, &folder};
    return RunWizardPage(PageTemplate(u"CHOOSEDIRDLG", s.Styles.installDir), PageProc, &state) ==
           IDC_WIZ_OK;
}

bool ShowStartMenuPage(const InstallSettings& s, String& folder) {
    PageState state = {&s, nullptr, &folder};
    return RunWizardPage(PageTemplate(u"STARTMENUDLG", s.Styles.startMenu), PageProc, &state) ==
           IDC_WIZ_OK;
}

} // namespace vd
