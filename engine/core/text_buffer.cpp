/*
 * Builds text in memory owned by the caller by moving an end position forward: appending and
 * formatting both write at len_, cut whatever would pass cap_ - 1, and set truncated_, which then
 * stays set until Clear.
 */
#include "core/text_buffer.h"

#include <string.h>

#include "core/format.h"

namespace vd {

TextBuffer::TextBuffer(char* data, int32_t capacity) : data_(data), cap_(capacity) {
    if (cap_ > 0) data_[0] = 0;
}

void TextBuffer::Clear() {
    len_ = 0;
    truncated_ = false;
    if (cap_ > 0) data_[0] = 0;
}

void TextBuffer::Append(const char* text, int32_t len) {
    if (!text) return;
    if (len < 0) len = int32_t(strlen(text));
    int32_t room = cap_ - 1 - len_;
    if (room < 0) room = 0;
    if (len > room) {
        len = room;
        truncated_ = true;
    }
    memcpy(data_ + len_, text, size_t(len));
    len_ += len;
    if (cap_ > 0) data_[len_] = 0;
}

void TextBuffer::Format(const char* fmt, ...) {
    if (cap_ - len_ < 1) return;
    va_list args;
    va_start(args, fmt);
    int32_t n = FormatToBufferV(data_ + len_, cap_ - len_, fmt, args);
    va_end(args);
    // With capacity 8 and length 5 the room is 3 including the terminator, so a result of 3 or
    // more is cut to 2.
    if (n >= cap_ - len_) {
        n = cap_ - len_ - 1;
        truncated_ = true;
    }
    len_ += n;
}

void TextBuffer::Hex(uint32_t value) {
    Format("%08X", value);
}

} // namespace vd
