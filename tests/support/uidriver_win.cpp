// uidriver: reads and drives the windows of other processes the way a person would,
// for the end-to-end tests. Every command prints JSON on stdout; failures go to stderr
// with exit code 1, usage errors with 2.
//
//   uidriver windows [--pid PID]
//   uidriver wait --title T [--pid PID] [--class C] [--has-text T] [--timeout MS] [--gone]
//   uidriver click    TARGET [--id ID | --text T] [--command] [--next-window]
//   uidriver settext  TARGET [--id ID | --text T] --value V
//   uidriver select   TARGET [--id ID | --text T] (--index N | --item T)
//   uidriver check    TARGET [--id ID | --text T] [--state 0|1|2]
//   uidriver close    TARGET
//   uidriver kill --pid PID [--code N]
//
// TARGET is --hwnd H (a top-level window or a control) or --title T [--pid PID] (waited
// for like "wait"). Any option NAME also takes the form --NAME-hex with UTF-8 in hex, so a
// caller can pass any text past the command-line quoting of the shell and Wine.
//
// click --next-window then waits (--timeout MS) for a top-level window of the same process
// that was not shown before the click, and tells it as "next" with the milliseconds from
// the click to its showing as "ms": how long the step from one page to the next took,
// measured inside Wine without the start-up of a driver process.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Bounds each cross-process message sent through Send, and in CmdCheck also the wait for one click
// to show its effect. Commands that send many messages can therefore take several times this long.
constexpr UINT kSendTimeoutMs = 3000;
constexpr DWORD kPollMs = 50;

// ---- output ----

void Write(DWORD which, const std::string& s) {
    // WriteFile on the raw handle passes the bytes through as they are, with no newline
    // translation or text-mode buffering between the tool and the caller that parses it.
    DWORD done = 0;
    WriteFile(GetStdHandle(which), s.data(), static_cast<DWORD>(s.size()), &done, nullptr);
}

// Reports on stderr and returns the exit code 1, so a command can end with "return Fail(...)". The
// text must already be plain bytes, so window texts and arguments go through Narrow first.
int Fail(const std::string& why) {
    Write(STD_ERROR_HANDLE, "uidriver: " + why + "\n");
    return 1;
}

// Every non-ASCII UTF-16 unit is escaped, so the output is plain ASCII and even a lone
// surrogate in a window text survives the trip.
std::string JsonString(const std::wstring& s) {
    std::string out = "\"";
    for (wchar_t c : s) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

// For error messages only: each non-ASCII unit becomes one '?', so the result can't be turned back
// into the original text. Output that a test compares uses JsonString instead.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}

// A JSON object or array assembled from already-encoded members.
class JsonList {
  public:
    // The opening character decides the closing one in Str: '{' closes with '}', anything else
    // with ']'.
    explicit JsonList(char open) : open_(open) {}
    // Neither key nor raw is escaped here: keys are plain literals and raw must already be valid
    // JSON. Returning the object itself lets calls be chained on a temporary, which lives until
    // the Str() that ends the same expression.
    JsonList& Add(const char* key, const std::string& raw) {
        if (!body_.empty()) body_ += ',';
        if (key) body_ += std::string("\"") + key + "\":";
        body_ += raw;
        return *this;
    }
    JsonList& Add(const std::string& raw) { return Add(nullptr, raw); }
    std::string Str() const { return open_ + body_ + (open_ == '{' ? '}' : ']'); }

  private:
    char open_;
    std::string body_;
};

// With both a signed and an unsigned overload, an int or LONG argument would be ambiguous, so
// callers cast first. The cast also decides how a negative value prints: a control id of -1 stays
// -1 through the signed one.
std::string Num(unsigned long long v) {
    return std::to_string(v);
}
std::string Num(long long v) {
    return std::to_string(v);
}
std::string Bool(bool v) {
    return v ? "true" : "false";
}
// Handles are printed as decimal numbers, the form --hwnd reads back, so a caller can pass a
// "hwnd" from one command's output to the next command.
std::string Handle(HWND h) {
    return Num(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
}

std::string RectJson(HWND h) {
    // Screen coordinates in the order left, top, right, bottom. The rectangle starts zeroed, so a
    // window that vanished meanwhile yields [0,0,0,0] rather than stray values.
    RECT r{};
    GetWindowRect(h, &r);
    return JsonList('[')
        .Add(Num(static_cast<long long>(r.left)))
        .Add(Num(static_cast<long long>(r.top)))
        .Add(Num(static_cast<long long>(r.right)))
        .Add(Num(static_cast<long long>(r.bottom)))
        .Str();
}

// ---- reading windows of another process ----

// SendMessageTimeout rather than SendMessage: a hung or busy target must not hang the test.
bool Send(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result = nullptr) {
    // The return value tells only whether the target answered; the answer itself goes to *result,
    // which stays untouched on failure. The two are kept apart because 0 is a valid answer to many
    // messages.
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r)) return false;
    if (result) *result = static_cast<LRESULT>(r);
    return true;
}

// Folds "no answer" into -1, the same value as LB_ERR and CB_ERR. Callers test for >= 0 or > 0,
// and a loop up to a count of -1 runs zero times.
LRESULT SendValue(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    LRESULT r = 0;
    return Send(h, msg, wp, lp, &r) ? r : -1;
}

// WM_GETTEXT, not GetWindowText: across processes the latter returns only the stored
// caption, which for an edit control is not what it shows.
std::wstring WindowText(HWND h) {
    // The system copies the buffer between processes for WM_GETTEXT, so a local pointer works
    // here, unlike for the list view messages further down.
    LRESULT len = 0;
    if (!Send(h, WM_GETTEXTLENGTH, 0, 0, &len) || len < 0) return L"";
    std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
    LRESULT got = 0;
    if (!Send(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), &got)) return L"";
    // The text may change between the two messages, and the reported length may exceed the real
    // one. The result is cut to what was really copied, and never beyond the length the buffer was
    // sized for, so no terminator ends up inside the string.
    buf.resize(got < 0 ? 0 : std::min<size_t>(static_cast<size_t>(got), static_cast<size_t>(len)));
    return buf;
}

// Comctl32 version 6 may register versioned class names ("6.0...!Button").
std::wstring ClassOf(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    std::wstring name = buf;
    size_t bang = name.find(L'!');
    return bang == std::wstring::npos ? name : name.substr(bang + 1);
}

bool SameClass(HWND h, const wchar_t* name) {
    // Compares without regard to case, since window class names are case-insensitive to Windows.
    return lstrcmpiW(ClassOf(h).c_str(), name) == 0;
}

LONG Style(HWND h) {
    return GetWindowLongW(h, GWL_STYLE);
}

// Accelerator markers are not part of what a person reads: "&Next" is "Next", "&&" is "&".
std::wstring WithoutMnemonics(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Skips the marker and takes the next character literally, so in "A&&B" the second '&' is
        // kept and the result is "A&B". A lone '&' at the very end has nothing to mark and stays.
        if (s[i] == L'&' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

// Buttons that carry an icon have their text after a space.
std::wstring Trimmed(const std::wstring& s) {
    const size_t first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos) return std::wstring();
    return s.substr(first, s.find_last_not_of(L' ') - first + 1);
}

bool TextMatches(HWND h, const std::wstring& wanted) {
    std::wstring text = WindowText(h);
    return text == wanted || WithoutMnemonics(text) == wanted ||
           Trimmed(WithoutMnemonics(text)) == wanted;
}

bool IsCheckable(HWND h) {
    if (!SameClass(h, L"Button")) return false;
    // The low bits of the style are one number, not separate flags, so they must be masked and
    // compared whole. A group box is 7, which contains the bits of both BS_AUTOCHECKBOX (3) and
    // BS_RADIOBUTTON (4) and would pass a test of single bits.
    switch (Style(h) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return true;
    default:
        return false;
    }
}

// The messages that list boxes and combo boxes use for the same three questions, so ItemTexts and
// FindItem serve both. They are filled by position: count, length of one text, the text itself.
struct ItemMessages {
    UINT count, textLength, text;
};

// List and combo boxes without stored strings (owner-drawn) have no texts to read.
std::vector<std::wstring> ItemTexts(HWND h, const ItemMessages& m) {
    std::vector<std::wstring> items;
    LRESULT count = SendValue(h, m.count);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT len = SendValue(h, m.textLength, i);
        std::wstring buf(len > 0 ? static_cast<size_t>(len) + 1 : 1, L'\0');
        LRESULT got = SendValue(h, m.text, i, reinterpret_cast<LPARAM>(buf.data()));
        // An item that can't be read becomes an empty string instead of being left out, so
        // positions in the vector stay equal to the control's own indexes. FindItem relies on
        // that.
        buf.resize(got > 0 && got <= len ? static_cast<size_t>(got) : 0);
        items.push_back(buf);
    }
    return items;
}

std::string StringArray(const std::vector<std::wstring>& items) {
    JsonList a('[');
    for (const auto& s : items)
        a.Add(JsonString(s));
    return a.Str();
}

std::vector<long long> ListBoxSelection(HWND h) {
    std::vector<long long> sel;
    // With multiple selection LB_GETCURSEL reports the item that has the focus, not what is
    // selected, so each item is asked in turn. LB_GETSEL gives a positive value for a selected
    // item, 0 for others and -1 on error.
    if (Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        LRESULT count = SendValue(h, LB_GETCOUNT);
        for (LRESULT i = 0; i < count; ++i)
            if (SendValue(h, LB_GETSEL, i) > 0) sel.push_back(i);
    } else {
        LRESULT cur = SendValue(h, LB_GETCURSEL);
        if (cur >= 0) sel.push_back(cur);
    }
    return sel;
}

std::string NumArray(const std::vector<long long>& v) {
    JsonList a('[');
    for (long long n : v)
        a.Add(Num(n));
    return a.Str();
}

// A list view keeps its texts in its owner's memory, so the request and the answer buffer
// are placed inside the owner's address space.
class RemoteBuffer {
  public:
    // Opens the process that owns the window and commits memory there. Either step may fail, which
    // leaves memory_ null, so callers must check Ok() before using the buffer.
    RemoteBuffer(HWND owner, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) memory_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        // The memory must go first, because freeing it needs the process handle. MEM_RELEASE
        // requires a size of 0 and gives back the whole block.
        if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    // A copy would free the same remote block and close the same handle a second time.
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool Ok() const { return memory_ != nullptr; }
    // An address in the other process: it may be handed to that process in a message or to Put and
    // Get, but must not be dereferenced here.
    char* At(size_t offset) const { return static_cast<char*>(memory_) + offset; }
    bool Put(size_t offset, const void* data, size_t n) {
        return offset + n <= size_ && WriteProcessMemory(process_, At(offset), data, n, nullptr);
    }
    bool Get(size_t offset, void* data, size_t n) const {
        return offset + n <= size_ && ReadProcessMemory(process_, At(offset), data, n, nullptr);
    }

  private:
    HANDLE process_ = nullptr;
    void* memory_ = nullptr;
    size_t size_;
};

void ListViewMembers(HWND h, JsonList& control) {
    constexpr int kTextChars = 1024;
    // One block holds the request at offset 0 and the text right after it. List view messages lie
    // above WM_USER, where the system doesn't translate pointers between processes.
    RemoteBuffer remote(h, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
    LRESULT count = SendValue(h, LVM_GETITEMCOUNT);
    control.Add("count", Num(static_cast<long long>(count)));
    // Without the remote buffer the control still reports its count, but "items", "selected" and
    // "checked_items" are absent.
    if (!remote.Ok()) return;
    std::vector<std::wstring> items;
    std::vector<long long> selected, checked;
    for (LRESULT i = 0; i < count; ++i) {
        LVITEMW item{};
        item.iSubItem = 0;
        item.cchTextMax = kTextChars;
        // The control follows this pointer in its own process, so it must be the remote address,
        // not that of the local string. The request is written afresh for each item.
        item.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof(LVITEMW)));
        std::wstring text(kTextChars, L'\0');
        LRESULT len = -1;
        if (remote.Put(0, &item, sizeof item))
            len = SendValue(h, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(remote.At(0)));
        // The answer is the number of characters copied, without the terminator. Anything from 1
        // to 1023 is fetched; an empty text or a failure gives an empty string, which keeps items
        // aligned with the indexes below.
        if (len > 0 && len < kTextChars &&
            remote.Get(sizeof(LVITEMW), text.data(), len * sizeof(wchar_t)))
            text.resize(static_cast<size_t>(len));
        else
            text.clear();
        items.push_back(text);
        // The state image number sits in bits 12 to 15, where a list with check boxes uses 1 for
        // clear and 2 for checked. A state of 0x2002 thus means selected (0x2) and checked (0x2000
        // >> 12 = 2). The > 0 tests keep a failed -1, with all its bits set, from counting as
        // selected.
        LRESULT state = SendValue(h, LVM_GETITEMSTATE, i, LVIS_SELECTED | LVIS_STATEIMAGEMASK);
        if (state > 0 && (state & LVIS_SELECTED)) selected.push_back(i);
        if (state > 0 && ((state & LVIS_STATEIMAGEMASK) >> 12) == 2) checked.push_back(i);
    }
    control.Add("items", StringArray(items))
        .Add("selected", NumArray(selected))
        .Add("checked_items", NumArray(checked));
}

// What a person sees of one control, plus what a test needs to aim at it.
std::string ControlJson(HWND h) {
    // Style bits are printed through DWORD so the top bit isn't sign-extended: WS_POPUP comes out
    // as 2147483648 rather than a huge 64-bit number.
    LONG style = Style(h);
    JsonList c('{');
    c.Add("hwnd", Handle(h))
        .Add("parent", Handle(GetParent(h)))
        .Add("class", JsonString(ClassOf(h)))
        .Add("id", Num(static_cast<long long>(GetDlgCtrlID(h))))
        .Add("text", JsonString(WindowText(h)))
        .Add("style", Num(static_cast<unsigned long long>(static_cast<DWORD>(style))))
        .Add("visible", Bool(IsWindowVisible(h)))
        .Add("enabled", Bool(IsWindowEnabled(h)))
        .Add("rect", RectJson(h));
    // The members from here on depend on the class, so a test must expect them only for the
    // matching kind of control. A numeric -1 among them means the control gave no answer or
    // reported an error.
    if (IsCheckable(h)) c.Add("checked", Num(static_cast<long long>(SendValue(h, BM_GETCHECK))));
    if (SameClass(h, L"Static") && (style & SS_TYPEMASK) == SS_ICON) {
        LRESULT icon = SendValue(h, STM_GETICON);
        c.Add("icon", Bool(icon != 0 && icon != -1));
    }
    if (SameClass(h, L"ListBox") || SameClass(h, L"ComboLBox")) {
        c.Add("count", Num(static_cast<long long>(SendValue(h, LB_GETCOUNT))));
        // An owner-drawn list without LBS_HASSTRINGS answers LB_GETTEXT with the item's data value
        // instead of a text, so such a list shows only its count and selection. Combo boxes get
        // the same test below.
        if (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS))
            c.Add("items", StringArray(ItemTexts(h, {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT})));
        c.Add("selected", NumArray(ListBoxSelection(h)));
    } else if (SameClass(h, L"ComboBox")) {
        c.Add("count", Num(static_cast<long long>(SendValue(h, CB_GETCOUNT))));
        if (!(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS))
            c.Add("items", StringArray(ItemTexts(h, {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT})));
        LRESULT cur = SendValue(h, CB_GETCURSEL);
        c.Add("selected",
              NumArray(cur >= 0 ? std::vector<long long>{cur} : std::vector<long long>{}));
    } else if (SameClass(h, WC_LISTVIEWW)) {
        ListViewMembers(h, c);
    } else if (SameClass(h, PROGRESS_CLASSW)) {
        // Progress bar messages carry their answers in the return value, so no remote buffer is
        // needed. PBM_GETRANGE gives the low limit for TRUE and the high limit for FALSE, hence
        // the order in "range".
        c.Add("pos", Num(static_cast<long long>(SendValue(h, PBM_GETPOS))))
            .Add("range", JsonList('[')
                              .Add(Num(static_cast<long long>(SendValue(h, PBM_GETRANGE, TRUE))))
                              .Add(Num(static_cast<long long>(SendValue(h, PBM_GETRANGE, FALSE))))
                              .Str());
    }
    return c.Str();
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM list) {
    // The enumeration calls this before EnumWindows or EnumChildWindows returns, so the pointer to
    // the caller's local vector stays valid. Returning TRUE keeps the enumeration going.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
    return TRUE;
}

std::vector<HWND> TopWindows() {
    std::vector<HWND> all;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

// Every descendant in z-order, so controls on child dialogs (wizard pages) are found too.
std::vector<HWND> Descendants(HWND h) {
    std::vector<HWND> all;
    EnumChildWindows(h, CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

DWORD ProcessOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

std::string WindowJson(HWND h) {
    // The controls form one flat list, however deeply they are nested; the "parent" handle of each
    // lets a caller rebuild the tree.
    JsonList controls('[');
    for (HWND c : Descendants(h))
        controls.Add(ControlJson(c));
    return JsonList('{')
        .Add("hwnd", Handle(h))
        .Add("pid", Num(static_cast<unsigned long long>(ProcessOf(h))))
        .Add("class", JsonString(ClassOf(h)))
        .Add("title", JsonString(WindowText(h)))
        .Add("rect", RectJson(h))
        .Add("enabled", Bool(IsWindowEnabled(h)))
        .Add("owner", Handle(GetWindow(h, GW_OWNER)))
        .Add("controls", controls.Str())
        .Str();
}

// ---- arguments ----

class Options {
  public:
    // Options are "--name value", "--name-hex hexutf8" or flags listed in |flags|.
    bool Parse(int argc, wchar_t** argv, int first, const std::vector<std::wstring>& flags,
               std::string* error) {
        for (int i = first; i < argc; ++i) {
            std::wstring arg = argv[i];
            if (arg.rfind(L"--", 0) != 0) return Error(error, "unexpected argument " + Narrow(arg));
            std::wstring name = arg.substr(2);
            bool isFlag = false;
            for (const auto& f : flags)
                isFlag = isFlag || f == name;
            // Flags are recognised before a value is looked for, so "--gone --pid 5" doesn't take
            // "--pid" as the value of "gone". For other options the next argument is taken
            // whatever it looks like, even if it begins with "--".
            if (isFlag) {
                values_[name] = L"1";
                continue;
            }
            if (i + 1 >= argc) return Error(error, "missing value for " + Narrow(arg));
            std::wstring value = argv[++i];
            if (name.size() > 4 && name.compare(name.size() - 4, 4, L"-hex") == 0) {
                // Stores the decoded text under the plain name, so "--title-hex 4f4b" equals
                // "--title OK" and the commands never see the difference. If an option is given
                // twice, in either form, the last one wins.
                name.resize(name.size() - 4);
                if (!FromHexUtf8(value, &value))
                    return Error(error, "bad hex text for " + Narrow(arg));
            }
            values_[name] = value;
        }
        return true;
    }
    // Tells an absent option from one given an empty text, which Text alone can't do. An empty
    // --title or --value is therefore a real request.
    bool Has(const wchar_t* name) const { return values_.count(name) != 0; }
    std::wstring Text(const wchar_t* name) const {
        auto it = values_.find(name);
        return it == values_.end() ? L"" : it->second;
    }
    bool Number(const wchar_t* name, unsigned long long* out) const {
        // An absent option returns before *out is written, so the default a caller put there
        // survives. Base 0 below accepts decimal, 0x hex and octal with a leading 0, and the whole
        // text must be consumed.
        if (!Has(name)) return false;
        std::wstring s = Text(name);
        wchar_t* end = nullptr;
        *out = wcstoull(s.c_str(), &end, 0);
        return !s.empty() && end && *end == 0;
    }

  private:
    static bool Error(std::string* error, const std::string& text) {
        *error = text;
        return false;
    }
    static bool FromHexUtf8(const std::wstring& hex, std::wstring* out) {
        if (hex.size() % 2) return false;
        std::string bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            wchar_t pair[3] = {hex[i], hex[i + 1], 0};
            wchar_t* end = nullptr;
            unsigned long b = wcstoul(pair, &end, 16);
            if (*end) return false;
            bytes += static_cast<char>(b);
        }
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                    static_cast<int>(bytes.size()), nullptr, 0);
        if (n == 0 && !bytes.empty()) return false;
        // Parse passes the same string as hex and out, so out may be written only now, when all
        // digits have been turned into bytes.
        out->assign(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out->data(),
                            n);
        return true;
    }
    std::map<std::wstring, std::wstring> values_;
};

// ---- finding windows ----

struct WindowQuery {
    std::wstring title, className, hasText;
    // Separates "no --title given" from an empty title, which matches only windows without a
    // caption. A pid of 0 means any process.
    bool anyTitle = false;
    unsigned long long pid = 0;
};

WindowQuery QueryFrom(const Options& o) {
    WindowQuery q;
    q.title = o.Text(L"title");
    q.anyTitle = !o.Has(L"title");
    q.className = o.Text(L"class");
    q.hasText = o.Text(L"has-text");
    o.Number(L"pid", &q.pid);
    return q;
}

bool HasVisibleText(HWND h, const std::wstring& text) {
    for (HWND c : Descendants(h))
        if (IsWindowVisible(c) && TextMatches(c, text)) return true;
    return false;
}

bool Matches(HWND h, const WindowQuery& q) {
    // Every condition must hold, and a hidden window never matches. The local checks come before
    // the ones that send messages, so with --pid a slow window of some other process isn't asked
    // for its text.
    if (!IsWindowVisible(h)) return false;
    if (q.pid && ProcessOf(h) != q.pid) return false;
    if (!q.anyTitle && WindowText(h) != q.title) return false;
    if (!q.className.empty() && ClassOf(h) != q.className) return false;
    return q.hasText.empty() || HasVisibleText(h, q.hasText);
}

HWND FindWindowMatching(const WindowQuery& q) {
    for (HWND h : TopWindows())
        if (Matches(h, q)) return h;
    return nullptr;
}

DWORD TimeoutOf(const Options& o) {
    unsigned long long ms = 30000;
    o.Number(L"timeout", &ms);
    return static_cast<DWORD>(ms);
}

enum class Waited { kFound, kGone, kTimedOut, kProcessEnded };

// Polls: a window of another process gives no event we could wait on. A window of a
// process that has ended will never come, so that ends the wait at once.
Waited WaitFor(const WindowQuery& q, DWORD timeoutMs, bool gone, HWND* found) {
    // An open handle keeps the process id from being reused while we wait. A process that can't be
    // opened counts as ended.
    HANDLE process = q.pid ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(q.pid)) : nullptr;
    DWORD start = GetTickCount();
    Waited result = Waited::kTimedOut;
    for (;;) {
        // The process is checked before the windows are listed, and a found window still wins over
        // an ended process. The search runs at least once, even with a timeout of 0.
        bool ended = q.pid && (!process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0);
        *found = FindWindowMatching(q);
        if (gone && !*found)
            result = Waited::kGone;
        else if (!gone && *found)
            result = Waited::kFound;
        else if (!gone && ended)
            result = Waited::kProcessEnded;
        else if (GetTickCount() - start < timeoutMs) {
            Sleep(kPollMs);
            continue;
        }
        break;
    }
    if (process) CloseHandle(process);
    return result;
}

std::string WaitError(Waited w, const WindowQuery& q) {
    if (w == Waited::kProcessEnded) return "process " + std::to_string(q.pid) + " has ended";
    if (w == Waited::kTimedOut && !q.anyTitle)
        return "no window titled \"" + Narrow(q.title) + "\"";
    return "timed out";
}

// The window an action works on: --hwnd, or a top-level window found by --title.
bool ResolveTarget(const Options& o, HWND* out, std::string* error) {
    unsigned long long hwnd = 0;
    // --hwnd takes effect at once and wins over --title; only a search by title waits. That search
    // also honours --pid, --class and --has-text.
    if (o.Number(L"hwnd", &hwnd)) {
        *out = reinterpret_cast<HWND>(static_cast<UINT_PTR>(hwnd));
        if (IsWindow(*out)) return true;
        *error = "no window " + std::to_string(hwnd);
        return false;
    }
    if (!o.Has(L"title")) {
        *error = "give --hwnd or --title";
        return false;
    }
    WindowQuery q = QueryFrom(o);
    Waited w = WaitFor(q, TimeoutOf(o), false, out);
    if (w == Waited::kFound) return true;
    *error = WaitError(w, q);
    return false;
}

// The control inside the target named by --id or --text; visible ones win over hidden ones
// because wizard pages keep controls of other pages hidden with the same ids.
bool ResolveControl(const Options& o, HWND target, HWND* out, std::string* error) {
    unsigned long long id = 0;
    // --id wins over --text when both are given; with neither, the target itself is the control.
    bool byId = o.Number(L"id", &id);
    if (!byId && !o.Has(L"text")) {
        *out = target;
        return true;
    }
    HWND hidden = nullptr;
    for (HWND c : Descendants(target)) {
        // The id is compared as an unsigned 32-bit number, so a control whose "id" prints as -1 is
        // reached with --id 4294967295.
        bool hit = byId ? static_cast<unsigned long long>(static_cast<UINT>(GetDlgCtrlID(c))) == id
                        : TextMatches(c, o.Text(L"text"));
        if (!hit) continue;
        if (IsWindowVisible(c)) {
            *out = c;
            return true;
        }
        // Only the first hidden match is remembered, and the search goes on in case a visible one
        // follows. The hidden one is still returned, so Usable can say "control is hidden" instead
        // of "no control".
        if (!hidden) hidden = c;
    }
    *out = hidden;
    if (hidden) return true;
    *error = byId ? "no control with id " + std::to_string(id)
                  : "no control with text \"" + Narrow(o.Text(L"text")) + "\"";
    return false;
}

bool Usable(HWND c, std::string* error) {
    // IsWindowVisible also looks at the ancestors, so a control on a hidden wizard page counts as
    // hidden. The actions on controls call this first, since a person couldn't operate such a
    // control either.
    if (!IsWindowVisible(c))
        *error = "control is hidden";
    else if (!IsWindowEnabled(c))
        *error = "control is disabled";
    else
        return true;
    return false;
}

// Notifications go to the parent as a real user action would raise them; posted, so a
// handler that opens a modal box does not block us.
void Notify(HWND c, WORD code) {
    // WM_COMMAND carries the control id in the low word, the notification code in the high word
    // and the control's handle in lParam.
    PostMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), code),
                 reinterpret_cast<LPARAM>(c));
}

// ---- commands ----

int CmdWindows(const Options& o) {
    unsigned long long pid = 0;
    o.Number(L"pid", &pid);
    JsonList list('[');
    for (HWND h : TopWindows())
        if (IsWindowVisible(h) && (!pid || ProcessOf(h) == pid)) list.Add(WindowJson(h));
    Write(STD_OUTPUT_HANDLE, list.Str() + "\n");
    return 0;
}

int CmdWait(const Options& o) {
    // With --gone the wait succeeds as soon as no visible window matches, which includes the case
    // that none was ever there. A test should therefore first make sure the window has appeared.
    bool gone = o.Has(L"gone");
    WindowQuery q = QueryFrom(o);
    HWND h = nullptr;
    Waited w = WaitFor(q, TimeoutOf(o), gone, &h);
    if (w == Waited::kTimedOut && gone) return Fail("window still there");
    if (w != Waited::kFound && w != Waited::kGone) return Fail(WaitError(w, q));
    Write(STD_OUTPUT_HANDLE, (gone ? std::string("{\"gone\":true}") : WindowJson(h)) + "\n");
    return 0;
}

int Done(HWND c) {
    // Tells that the action was carried out or posted, not that the program has finished reacting
    // to it. A test waits for the visible effect separately.
    Write(STD_OUTPUT_HANDLE, JsonList('{').Add("ok", "true").Add("hwnd", Handle(c)).Str() + "\n");
    return 0;
}

// BM_CLICK makes the button itself go through press and release and notify its parent,
// exactly like a mouse click; --command only posts the notification.
std::vector<HWND> ShownWindowsOf(DWORD pid) {
    std::vector<HWND> shown;
    for (HWND h : TopWindows())
        if (IsWindowVisible(h) && ProcessOf(h) == pid) shown.push_back(h);
    return shown;
}

// Polls every millisecond: the step being measured is tens of milliseconds long.
HWND WaitNewWindow(DWORD pid, const std::vector<HWND>& before, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        for (HWND h : ShownWindowsOf(pid)) {
            bool old = false;
            for (HWND b : before)
                old = old || b == h;
            if (!old) return h;
        }
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(1);
    }
}

int CmdClick(HWND c, const Options& o) {
    std::string error;
    if (!Usable(c, &error)) return Fail(error);
    if (o.Has(L"next-window")) {
        if (!SameClass(c, L"Button")) return Fail("not a button: " + Narrow(ClassOf(c)));
        DWORD pid = static_cast<DWORD>(ProcessOf(c));
        std::vector<HWND> before = ShownWindowsOf(pid);
        LARGE_INTEGER freq, t0, t1;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        PostMessageW(c, BM_CLICK, 0, 0);
        HWND next = WaitNewWindow(pid, before, TimeoutOf(o));
        QueryPerformanceCounter(&t1);
        if (!next) return Fail("no new window after the click");
        double ms = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 /
                    static_cast<double>(freq.QuadPart);
        char buf[32];
        snprintf(buf, sizeof buf, "%.2f", ms);
        Write(STD_OUTPUT_HANDLE,
              JsonList('{').Add("ok", "true").Add("next", Handle(next)).Add("ms", buf).Str() + "\n");
        return 0;
    }
    if (o.Has(L"command")) {
        Notify(c, BN_CLICKED);
    } else {
        if (!SameClass(c, L"Button")) return Fail("not a button: " + Narrow(ClassOf(c)));
        PostMessageW(c, BM_CLICK, 0, 0);
    }
    return Done(c);
}

int CmdSetText(HWND c, const Options& o) {
    std::string error;
    // An empty --value is allowed and clears the text. Unlike a click the text is sent, so the
    // control has handled it before Done reports.
    if (!o.Has(L"value")) return Fail("give --value");
    if (!Usable(c, &error)) return Fail(error);
    std::wstring value = o.Text(L"value");
    // Edit controls raise EN_CHANGE themselves on WM_SETTEXT.
    if (!Send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str())))
        return Fail("WM_SETTEXT was not answered");
    return Done(c);
}

bool FindItem(HWND c, const std::wstring& text, const ItemMessages& m, unsigned long long* index) {
    std::vector<std::wstring> items = ItemTexts(c, m);
    // Exact comparison, without stripping '&' as TextMatches does. Among equal texts the first one
    // wins.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) {
            *index = i;
            return true;
        }
    return false;
}

int CmdSelect(HWND c, const Options& o) {
    std::string error;
    if (!Usable(c, &error)) return Fail(error);
    bool combo = SameClass(c, L"ComboBox");
    if (!combo && !SameClass(c, L"ListBox"))
        return Fail("not a list or combo box: " + Narrow(ClassOf(c)));
    ItemMessages m = combo ? ItemMessages{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT}
                           : ItemMessages{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT};
    unsigned long long index = 0;
    // --text already names the control, so the entry has its own option, --item, which takes
    // precedence over --index.
    if (o.Has(L"item")) {
        if (!FindItem(c, o.Text(L"item"), m, &index))
            return Fail("no item \"" + Narrow(o.Text(L"item")) + "\"");
    } else if (!o.Number(L"index", &index)) {
        return Fail("give --index or --item");
    }
    if (index >= static_cast<unsigned long long>(SendValue(c, m.count)))
        return Fail("index out of range");
    if (combo) {
        // Setting a selection by message doesn't make the control notify its parent, so the
        // notification a user's choice would cause is posted afterwards.
        SendValue(c, CB_SETCURSEL, index);
        Notify(c, CBN_SELCHANGE);
    } else {
        bool multi = Style(c) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        // The two messages order their arguments differently: for index 2, LB_SETSEL takes (TRUE,
        // 2) and LB_SETCURSEL takes (2, 0). LB_SETSEL adds to the selection and leaves other
        // selected items as they are.
        SendValue(c, multi ? LB_SETSEL : LB_SETCURSEL, multi ? TRUE : index,
                  multi ? static_cast<LPARAM>(index) : 0);
        // Only list boxes with LBS_NOTIFY report selection changes to their parent, so others stay
        // silent here too.
        if (Style(c) & LBS_NOTIFY) Notify(c, LBN_SELCHANGE);
    }
    return Done(c);
}

// Clicks until the box shows the wanted state, as a person would; the owner may refuse
// the change (a radio button cannot be cleared by clicking it).
int CmdCheck(HWND c, const Options& o) {
    std::string error;
    if (!Usable(c, &error)) return Fail(error);
    if (!IsCheckable(c)) return Fail("not a check box or radio button");
    unsigned long long wanted = 1;
    if (o.Has(L"state") && !o.Number(L"state", &wanted)) return Fail("bad --state");
    LONG type = Style(c) & BS_TYPEMASK;
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    if (radio && wanted == 0 && SendValue(c, BM_GETCHECK) != 0)
        return Fail("a radio button is cleared by choosing another");
    // Each round checks before it clicks, so a box already in the wanted state isn't touched. A
    // three-state box going from 1 to 0 passes through 2: two clicks, and the third round finds 0
    // and finishes.
    for (int clicks = 0; clicks < 3; ++clicks) {
        LRESULT before = SendValue(c, BM_GETCHECK);
        if (static_cast<unsigned long long>(before) == wanted) return Done(c);
        PostMessageW(c, BM_CLICK, 0, 0);
        // The click is only posted, so the state is polled until it changes. Clicking again too
        // early would count the same state twice and overshoot.
        DWORD start = GetTickCount();
        while (SendValue(c, BM_GETCHECK) == before && GetTickCount() - start < kSendTimeoutMs)
            Sleep(10);
    }
    if (static_cast<unsigned long long>(SendValue(c, BM_GETCHECK)) == wanted) return Done(c);
    return Fail("the control did not take the state");
}

int CmdClose(HWND c) {
    // Only asks the window to close; the program may show a question or refuse. "wait --gone"
    // tells whether it went.
    PostMessageW(c, WM_CLOSE, 0, 0);
    return Done(c);
}

int CmdKill(const Options& o) {
    // The exit code is 255 unless --code is given, so the parent of the killed process sees a
    // failure by default.
    unsigned long long pid = 0, code = 255;
    if (!o.Number(L"pid", &pid)) return Fail("give --pid");
    o.Number(L"code", &code);
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!p) return Fail("no process " + std::to_string(pid));
    BOOL ok = TerminateProcess(p, static_cast<UINT>(code));
    CloseHandle(p);
    if (!ok) return Fail("TerminateProcess failed");
    Write(STD_OUTPUT_HANDLE, "{\"ok\":true}\n");
    return 0;
}

int Usage() {
    Write(STD_ERROR_HANDLE,
          "usage: uidriver windows|wait|click|settext|select|check|close|kill [options]\n"
          "  see the head of tests/support/uidriver_win.cpp\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    std::wstring cmd = argv[1];
    Options o;
    std::string error;
    if (!o.Parse(argc, argv, 2, {L"gone", L"command", L"next-window"}, &error)) {
        Fail(error);
        return 2;
    }
    if (cmd == L"windows") return CmdWindows(o);
    if (cmd == L"wait") return CmdWait(o);
    if (cmd == L"kill") return CmdKill(o);

    int (*action)(HWND, const Options&) = nullptr;
    if (cmd == L"click")
        action = CmdClick;
    else if (cmd == L"settext")
        action = CmdSetText;
    else if (cmd == L"select")
        action = CmdSelect;
    else if (cmd == L"check")
        action = CmdCheck;
    else if (cmd == L"close")
        action = [](HWND c, const Options&) { return CmdClose(c); };
    else
        return Usage();

    HWND target = nullptr, control = nullptr;
    if (!ResolveTarget(o, &target, &error) || !ResolveControl(o, target, &control, &error))
        return Fail(error);
    return action(control, o);
}
