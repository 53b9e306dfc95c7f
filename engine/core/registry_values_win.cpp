// Values of the key object: reading with its size limit and type rules, writing
// with the type flags, deletion.
#include "core/registry.h"
#include "core/win.h"

namespace vd {
namespace {

// The registry functions hand back their error code as the result, so it is stored here for
// callers that use GetLastError. Success stores 0 and wipes an older error.
bool Check(LONG rc) {
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

// One query through either API: a 32-byte first try, then the reported size. The
// value may grow between the calls, so a few rounds are allowed.
LONG QueryBytes(HKEY key, const void* name, bool wide, DWORD& type, String& data) {
    DWORD size = 32;
    // A value of 100 bytes takes two rounds: the first offers 32 and gets ERROR_MORE_DATA with
    // `got` at 100, the second offers 100 and succeeds. A value that outgrows the reported size in
    // all four rounds ends as ERROR_MORE_DATA with no data.
    for (int round = 0; round < 4; round++) {
        data.SetLengthExact(static_cast<int32_t>(size));
        // In and out: the buffer size going in, the size of the value coming out, so it is set
        // anew for each round.
        DWORD got = size;
        auto* buf = reinterpret_cast<BYTE*>(data.Data());
        LONG rc =
            wide ? RegQueryValueExW(key, static_cast<const wchar_t*>(name), nullptr, &type, buf,
                                    &got)
                 : RegQueryValueExA(key, static_cast<const char*>(name), nullptr, &type, buf, &got);
        if (rc == ERROR_SUCCESS && got > static_cast<DWORD>(kRegMaxValueSize)) rc = ERROR_MORE_DATA;
        if (rc == ERROR_SUCCESS) {
            data.SetLength(static_cast<int32_t>(got));
            return rc;
        }
        if (rc != ERROR_MORE_DATA || got > static_cast<DWORD>(kRegMaxValueSize)) {
            data.Clear();
            return rc; // values above 1 MiB are refused
        }
        size = got;
    }
    data.Clear();
    return ERROR_MORE_DATA;
}

// Applies the type rules to what was read. `unit` is the width of a character.
bool Interpret(RegistryValue& out, int unit, RegFlags flags) {
    // Strings, binary data and lists stay in `data`; a REG_DWORD moves to `number` and leaves
    // `data` empty. Other types, and a REG_DWORD that is not four bytes long, leave the switch and
    // fail with ERROR_INVALID_DATA.
    switch (out.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        int32_t n = out.data.Length();
        // The registry does not check the length of string data, so a UTF-16 text can have an odd
        // byte at its end: 7 bytes count as 6.
        if (unit == 2) n &= ~1;
        const uint8_t* b = out.data.Bytes();
        // A stored string may lack its NUL. For UTF-16 both last bytes must be zero, because the
        // high byte of a plain letter is zero too: "A" with its NUL is 4 bytes and becomes 2. At
        // most one NUL is taken off.
        bool nul = n >= unit && b[n - 1] == 0 && b[n - unit] == 0;
        if (nul && !(flags & kRegKeepNul)) n -= unit;
        out.data.SetLength(n);
        return true;
    }
    case REG_BINARY:
    case REG_MULTI_SZ:
        return true;
    case REG_DWORD:
        if (out.data.Length() != 4) break;
        out.number = *reinterpret_cast<const uint32_t*>(out.data.Bytes());
        out.data.Clear();
        return true;
    default:
        break;
    }
    out.data.Clear();
    return Check(ERROR_INVALID_DATA);
}

String AnsiName(const char* name) {
    return Utf16FromAnsi(name ? name : "");
}

} // namespace

bool RegistryKey::ReadValue(const char* name, RegistryValue& out, RegFlags flags) {
    // The result is then UTF-16 text as well, not just the name. The other overload does not look
    // at kRegReadWide, so the flag can stay set.
    if (flags & kRegReadWide) {
        String wide = AnsiName(name);
        return ReadValue(wide.WStr(), out, flags);
    }
    out = RegistryValue();
    LONG rc =
        handle_ ? QueryBytes(handle_, name ? name : "", false, out.type, out.data) : ERROR_BADKEY;
    return Check(rc) && Interpret(out, 1, flags);
}

bool RegistryKey::ReadValue(const char16_t* name, RegistryValue& out, RegFlags flags) {
    // Emptied first, so that a failed read leaves no data of an earlier one.
    out = RegistryValue();
    const wchar_t* n = W(name ? name : u"");
    LONG rc = handle_ ? QueryBytes(handle_, n, true, out.type, out.data) : ERROR_BADKEY;
    return Check(rc) && Interpret(out, 2, flags);
}

bool RegistryKey::ReadString(const char16_t* name, String& text, RegFlags flags) {
    RegistryValue v;
    text.Clear();
    // Without kRegKeepNul the length of `text` does not count a terminating NUL.
    if (!ReadValue(name, v, flags & ~kRegKeepNul)) return false;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return Check(ERROR_INVALID_DATA);
    text.Swap(v.data);
    return true;
}

// `number` is written on success only, so a caller can put a default there beforehand.
bool RegistryKey::ReadDword(const char16_t* name, uint32_t& number, RegFlags flags) {
    RegistryValue v;
    if (!ReadValue(name, v, flags)) return false;
    if (v.type != REG_DWORD) return Check(ERROR_INVALID_DATA);
    number = v.number;
    return true;
}

bool RegistryKey::WriteValue(const char16_t* name, const String& data, RegFlags flags) {
    if (!handle_) return Check(ERROR_INVALID_HANDLE);
    if ((flags & kRegDeleteEmpty) && data.IsEmpty()) {
        // Asked to delete: a value that is not there is as good as deleted.
        LONG rc = RegDeleteValueW(handle_, W(name ? name : u""));
        return Check(rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc);
    }
    // kRegBinary wins when kRegExpand is set too.
    DWORD type = (flags & kRegBinary) ? REG_BINARY : (flags & kRegExpand) ? REG_EXPAND_SZ : REG_SZ;
    // A string goes with its terminating NUL, which the buffer always has.
    DWORD size = static_cast<DWORD>(data.Length() & (type == REG_BINARY ? ~0 : ~1));
    // The two-letter text u"ab" is 4 bytes and is stored as 6; binary data of 5 bytes is stored as
    // 5.
    if (type != REG_BINARY) size += 2;
    LONG rc = RegSetValueExW(handle_, W(name ? name : u""), 0, type, data.Bytes(), size);
    return Check(rc);
}

bool RegistryKey::WriteString(const char16_t* name, const char16_t* text, RegFlags flags) {
    // kRegBinary is masked out, since with it the text would be stored as REG_BINARY and without
    // its NUL.
    return WriteValue(name, String(text ? text : u""), flags & ~kRegBinary);
}

bool RegistryKey::WriteValue(const char* name, const String& data, RegFlags flags) {
    // Only the name is converted. `data` goes through unchanged, so text in it must be UTF-16
    // already.
    String wide = (flags & kRegAnsiName) ? AnsiName(name) : Utf16FromNarrowForm(name ? name : "");
    return WriteValue(wide.WStr(), data, flags);
}

bool RegistryKey::WriteDword(const char16_t* name, uint32_t number) {
    if (!handle_) return Check(ERROR_INVALID_HANDLE);
    LONG rc = RegSetValueExW(handle_, W(name ? name : u""), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), 4);
    return Check(rc);
}

bool RegistryKey::WriteDword(const char* name, uint32_t number, RegFlags flags) {
    String wide = (flags & kRegAnsiName) ? AnsiName(name) : Utf16FromNarrowForm(name ? name : "");
    return WriteDword(wide.WStr(), number);
}

// A missing value is a failure here (ERROR_FILE_NOT_FOUND), unlike in WriteValue with
// kRegDeleteEmpty.
bool RegistryKey::DeleteValue(const char16_t* name) {
    if (!handle_) return Check(ERROR_INVALID_HANDLE);
    return Check(RegDeleteValueW(handle_, W(name ? name : u"")));
}

bool RegistryKey::DeleteValue(const char* name) {
    String wide = Utf16FromNarrowForm(name ? name : "");
    return DeleteValue(wide.WStr());
}

} // namespace vd
