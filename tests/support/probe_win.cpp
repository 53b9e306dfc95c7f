// probe: a small known program the harness's own tests drive instead of the engine.
//
//   probe ARGS...           a box titled "Probe" shows the exact command line (OK, Cancel);
//                           the exit code is 10 + the id of the button that closed it;
//                           with --icon somewhere in ARGS the box has the error icon.
//   probe ... --dialog      a window titled "Probe Dialog" with one control of each kind the
//                           UI driver handles; "Finish" shows a box titled "Result" listing
//                           the controls' states and the notifications seen, then exits with 7.
//                           Closing the window exits with 8.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

namespace {

// OnCommand counts clicks by the range kCheck to kRadioTwo, so the check box and the two radio
// buttons must stay next to each other in this order. Starting at 101 keeps the ids clear of IDOK,
// which Finish uses.
enum : int {
    kEdit = 101,
    kList,
    kCombo,
    kCheck,
    kRadioOne,
    kRadioTwo,
    kDisabled,
    kHidden,
    kListView,
    kProgress
};

struct Counts {
    int edit = 0, list = 0, combo = 0, clicks = 0;
} counts;
// Stays 8 unless Finish sets it to 7, so any other way of closing the window reports 8.
int exitCode = 8;

// For a child window the menu argument carries the control id. WS_VISIBLE is left to the caller,
// which is how the "Hidden" button stays hidden.
HWND Add(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int y,
         int h = 24) {
    return CreateWindowExW(0, cls, text, WS_CHILD | style, 10, y, 300, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

void Fill(HWND parent) {
    HWND edit = Add(parent, L"Edit", L"start", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                    kEdit, 10);
    HWND list = Add(parent, L"ListBox", L"", WS_VISIBLE | WS_BORDER | LBS_NOTIFY, kList, 40, 60);
    for (const wchar_t* s : {L"alpha", L"beta", L"gamma"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The height of 120 includes the dropped-down list; closed, the combo box takes up only its
    // top line, so the check box can sit at 140.
    HWND combo = Add(parent, L"ComboBox", L"", WS_VISIBLE | CBS_DROPDOWNLIST, kCombo, 110, 120);
    for (const wchar_t* s : {L"red", L"green", L"blue"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Selecting by message sends no CBN_SELCHANGE, so "red" is chosen while the combo count is
    // still 0.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Add(parent, L"Button", L"&Remember", WS_VISIBLE | BS_AUTOCHECKBOX, kCheck, 140);
    // WS_GROUP starts the radio group here, and "Two" joins it by having no WS_GROUP of its own.
    Add(parent, L"Button", L"One", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, kRadioOne, 170);
    Add(parent, L"Button", L"Two", WS_VISIBLE | BS_AUTORADIOBUTTON, kRadioTwo, 200);
    Add(parent, L"Button", L"Disabled", WS_VISIBLE | WS_DISABLED, kDisabled, 230);
    Add(parent, L"Button", L"Hidden", 0, kHidden, 230);
    HWND view = Add(parent, WC_LISTVIEWW, L"", WS_VISIBLE | LVS_LIST, kListView, 260, 60);
    // The check box style must be set before an item can be checked below.
    ListView_SetExtendedListViewStyle(view, LVS_EX_CHECKBOXES);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    for (const wchar_t* s : {L"first", L"second"}) {
        item.pszText = const_cast<wchar_t*>(s);
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The next index makes "second" item 1, the one that gets checked.
        ++item.iItem;
    }
    ListView_SetCheckState(view, 1, TRUE);
    HWND bar = Add(parent, PROGRESS_CLASSW, L"", WS_VISIBLE, kProgress, 330, 16);
    // Position 50 in a range of 0 to 200 is a quarter of the bar, so position and percentage
    // differ.
    SendMessageW(bar, PBM_SETRANGE32, 0, 200);
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    Add(parent, L"Button", L"&Finish", WS_VISIBLE | BS_DEFPUSHBUTTON, IDOK, 360);
    SetFocus(edit);
}

// Reads the controls while they still exist, then destroys the window, which ends the message
// loop. With nothing touched, list is -1 (no selection), combo 0, check 0 and radio 0. The "seen"
// numbers are edit, list, combo and click counts, in that order; the list view and the progress
// bar are not reported.
void Finish(HWND wnd) {
    wchar_t text[256] = {};
    GetDlgItemTextW(wnd, kEdit, text, 256);
    int radio = IsDlgButtonChecked(wnd, kRadioOne) ? 1 : IsDlgButtonChecked(wnd, kRadioTwo) ? 2 : 0;
    wchar_t result[512];
    swprintf(result, 512, L"edit=%ls|list=%d|combo=%d|check=%u|radio=%d|seen=%d,%d,%d,%d", text,
             static_cast<int>(SendDlgItemMessageW(wnd, kList, LB_GETCURSEL, 0, 0)),
             static_cast<int>(SendDlgItemMessageW(wnd, kCombo, CB_GETCURSEL, 0, 0)),
             IsDlgButtonChecked(wnd, kCheck), radio, counts.edit, counts.list, counts.combo,
             counts.clicks);
    MessageBoxW(wnd, result, L"Result", MB_OK);
    exitCode = 7;
    DestroyWindow(wnd);
}

void OnCommand(HWND wnd, int id, int code) {
    if (id == kEdit && code == EN_CHANGE)
        ++counts.edit;
    else if (id == kList && code == LBN_SELCHANGE)
        ++counts.list;
    else if (id == kCombo && code == CBN_SELCHANGE)
        ++counts.combo;
    else if (id == IDOK && code == BN_CLICKED)
        Finish(wnd);
    else if (id >= kCheck && id <= kRadioTwo && code == BN_CLICKED)
        ++counts.clicks;
}

// WM_CLOSE is left to DefWindowProcW, which destroys the window and so reaches WM_DESTROY. The 0
// posted there is not the exit code; RunDialog returns exitCode.
LRESULT CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        OnCommand(wnd, LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

int RunDialog() {
    // Registers the list view and progress bar classes, which must happen before Fill creates
    // those controls.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ProbeDialog";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Probe Dialog", WS_OVERLAPPEDWINDOW, 40, 40,
                               340, 440, nullptr, nullptr, wc.hInstance, nullptr);
    Fill(wnd);
    ShowWindow(wnd, SW_SHOW);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Gives this ordinary window dialog keys such as Tab. A message handled here must not be
        // dispatched again. Escape arrives as IDCANCEL, which OnCommand ignores, so it doesn't
        // close the window.
        if (IsDialogMessageW(wnd, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return exitCode;
}

} // namespace

int wmain() {
    const wchar_t* line = GetCommandLineW();
    // Searches the whole raw line, program name included, and wins over --icon.
    if (wcsstr(line, L"--dialog")) return RunDialog();
    UINT icon = wcsstr(line, L"--icon") ? MB_ICONERROR : 0;
    // OK is 1 and Cancel is 2, so the exit codes are 11 and 12; a box that could not be shown
    // returns 0 and gives 10.
    return 10 + MessageBoxW(nullptr, line, L"Probe", MB_OKCANCEL | icon);
}
