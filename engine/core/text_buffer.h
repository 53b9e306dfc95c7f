#pragma once
// A text builder over memory given to it: the crash reporter builds its texts
// in room reserved at start-up, since a crashed process cannot trust its heap.
// Text that does not fit is cut; the buffer always stays zero-terminated.
#include <stdarg.h>
#include <stdint.h>

namespace vd {

class TextBuffer {
  public:
    TextBuffer(char* data, int32_t capacity);
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void Clear();
    void Append(const char* text, int32_t len = -1);
    void Format(const char* fmt, ...);
    // Eight upper-case hexadecimal digits.
    void Hex(uint32_t value);

    const char* Text() const { return data_; }
    int32_t Length() const { return len_; }
    bool Truncated() const { return truncated_; }

  private:
    char* data_;
    int32_t cap_;
    int32_t len_ = 0;
    bool truncated_ = false;
};

} // namespace vd
