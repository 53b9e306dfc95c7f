#pragma once
// Byte sizes and durations as shown in dialogs, logs and reports.
#include <stdint.h>

#include "core/string.h"
#include "core/text_buffer.h"

namespace vd {

// "%d bytes", "%.2f KB", "MB", "GB", "TB" (binary units); at most 31 bytes.
void AppendByteSize(String& out, int64_t bytes);
String FormatByteSize(int64_t bytes);

// Milliseconds: "%I64d millisecond%s" .. "%I64d day%s, %I64d hours".
String FormatDurationMs(int64_t ms);
// Whole seconds; option bit 0 drops a zero remainder ("2 hours").
constexpr int kDropZeroRemainder = 1;
String FormatDurationSeconds(int64_t seconds, int options = 0);
// The same into memory of the caller's (the crash report has no heap to trust).
void AppendDurationMs(TextBuffer& out, int64_t ms);
void AppendDurationSeconds(TextBuffer& out, int64_t seconds, int options = 0);

} // namespace vd
