// The "Illegal Operation" dialog and what "Inform Us" sends.
#include <windows.h>
#include <string.h>

#include "core/process_guard.h"
#include "diagnostics/crash_channel.h"
#include "diagnostics/crash_reporter.h"
#include "net/http.h"
#include "net/http_form.h"
#include "resources/crash_dialog.h"

namespace vd {
namespace {

const char* g_report = "";
// Both buffers are filled while the dialog is open and read by SendReport after it has closed;
// longer input is cut to 255 and 8191 characters.
char g_email[256];
char g_comments[8192];
HFONT g_reportFont = nullptr;

HWND Item(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

void CopyReport(HWND dialog) {
    HWND edit = Item(dialog, IDC_CRASH_REPORT);
    int n = GetWindowTextLengthA(edit);
    // The clipboard wants movable global memory; the extra byte holds the terminating zero.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(n) + 1);
    if (!memory) return;
    char* p = static_cast<char*>(GlobalLock(memory));
    GetWindowTextA(edit, p, n + 1);
    GlobalUnlock(memory);
    if (OpenClipboard(dialog)) {
        EmptyClipboard();
        // On success the system owns the block, so the pointer is cleared. If this call or
        // OpenClipboard fails, the block is still ours and is freed below.
        if (SetClipboardData(CF_TEXT, memory)) memory = nullptr;
        CloseClipboard();
    }
    if (memory) GlobalFree(memory);
}

void InitDialog(HWND dialog) {
    const CrashChannel& channel = TheCrashChannel();
    char apology[512];
    // TheCrashChannel ends the maker's name within its 64-byte field, so the finished sentence
    // stays well inside these 512 bytes.
    wsprintfA(apology,
              "We apologize for the inconvenience, but the program has performed an illegal "
              "operation and must close.  Please report this problem to %s by clicking the "
              "\"Inform Us\" button below.",
              channel.maker);
    SetWindowTextA(dialog, "Illegal Operation");
    SetDlgItemTextA(dialog, IDC_CRASH_APOLOGY, apology);
    HDC dc = GetDC(dialog);
    // Ten points, negative so that it means character height rather than cell height: at 96 dots
    // per inch MulDiv(10, 96, 72) is 13, giving -13.
    int height = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(dialog, dc);
    g_reportFont = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                               FIXED_PITCH | FF_MODERN, "Courier New");
    if (g_reportFont)
        SendMessageA(Item(dialog, IDC_CRASH_REPORT), WM_SETFONT, WPARAM(g_reportFont), FALSE);
    // A long module list must not be cut at the edit control's default 32 K.
    SendMessageA(Item(dialog, IDC_CRASH_REPORT), EM_SETLIMITTEXT, 0, 0);
    SetDlgItemTextA(dialog, IDC_CRASH_REPORT, g_report);
    // Without a sender address the report cannot be sent, so the button is greyed and the next
    // line makes Enter choose the exit button.
    EnableWindow(Item(dialog, IDC_CRASH_INFORM), channel.sender[0] != 0);
    if (!channel.sender[0]) SendMessageA(dialog, DM_SETDEFID, IDC_CRASH_EXIT, 0);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog);
        // The reader starts at the top of the report, the cursor in the address field.
        SetFocus(Item(dialog, IDC_CRASH_EMAIL));
        // FALSE keeps the focus set above; TRUE would let the dialog manager move it to its own
        // default control.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CRASH_COPY:
            CopyReport(dialog);
            return TRUE;
        case IDC_CRASH_INFORM:
            // The texts must be fetched here, since the controls no longer exist once
            // DialogBoxParamW has returned to ReportCrash.
            GetDlgItemTextA(dialog, IDC_CRASH_EMAIL, g_email, sizeof g_email);
            GetDlgItemTextA(dialog, IDC_CRASH_COMMENTS, g_comments, sizeof g_comments);
            EndDialog(dialog, IDC_CRASH_INFORM);
            return TRUE;
        case IDC_CRASH_EXIT:
        // Esc and the window's close box arrive as IDCANCEL and count as a plain exit.
        case IDCANCEL:
            EndDialog(dialog, IDC_CRASH_EXIT);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Returns a pointer into path, so the buffer must outlive the name. "C:\Apps\setup.exe" gives
// "setup.exe"; a failed query gives an empty name.
const char* ProgramFileName(char* path, DWORD size) {
    DWORD n = GetModuleFileNameA(nullptr, path, size);
    // A path that does not fit returns n == size, which is one past the buffer, so the zero then
    // goes into the last byte.
    path[n < size ? n : size - 1] = 0;
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

// Subject, headers and body, then the form of the four fields, all in the room
// reserved for them.
void SendReport(const char* report) {
    const CrashChannel& channel = TheCrashChannel();
    if (!channel.formAddress[0]) return;
    const CrashRoom& room = TheCrashRoom();
    // With the 256 KB scratch area a quarter is 64 KB: the body gets the first 128 KB and the form
    // the second. The halves must not overlap, because the form is encoded from the body while
    // that still sits in the room.
    int32_t quarter = room.scratchSize / 4;
    char path[MAX_PATH];
    CrashMessage m;
    m.headerLine = channel.header;
    m.programFile = ProgramFileName(path, MAX_PATH);
    m.email = g_email;
    m.comments = g_comments;
    char subject[512], headers[1024];
    TextBuffer subjectText(subject, sizeof subject), headerText(headers, sizeof headers);
    BuildCrashSubject(m, subjectText);
    BuildCrashHeaders(m, headerText);
    TextBuffer body(room.scratch, quarter * 2);
    BuildCrashBody(report, m, body);
    const FormField fields[] = {{"from", channel.sender},
                                {"body", body.Text()},
                                {"subject", subjectText.Text()},
                                {"headers", headerText.Text()}};
    TextBuffer form(room.scratch + quarter * 2, quarter * 2);
    EncodeFormFields(fields, 4, form);
    char requestHeaders[128];
    TextBuffer type(requestHeaders, sizeof requestHeaders);
    type.Format("Content-Type: multipart/form-data; boundary=%s\r\n", kFormBoundary);
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HttpPost(channel.formAddress, type.Text(), form.Text(), form.Length(), kCrashPostTimeoutMs);
    // SetCursor returns null when no cursor was shown before; the arrow then replaces the
    // hourglass.
    SetCursor(old ? old : LoadCursorW(nullptr, IDC_ARROW));
}

struct HandOffCall {
    CrashReportHandOff handOff;
    const char* report;
};

} // namespace

// The report is built first because both the hand-off and InitDialog read it through g_report. The
// result is true only after "Inform Us"; the exit button and a dialog that could not be created
// both give false.
bool ReportCrash(const CrashRecord& record, CrashReportHandOff handOff) {
    g_report = BuildCrashReportNow(record);
    if (handOff) {
        // The program's part uses the heap; should it crash there, the dialog still comes.
        HandOffCall call{handOff, g_report};
        GuardedCall(
            [](void* c) {
                auto* h = static_cast<HandOffCall*>(c);
                h->handOff(h->report);
            },
            &call);
    }
    INT_PTR r =
        DialogBoxParamW(GetModuleHandleW(nullptr), L"EXCEPTIONDLG", nullptr, &DialogProc, 0);
    if (r != IDC_CRASH_INFORM) return false;
    SendReport(g_report);
    return true;
}

} // namespace vd
