#pragma once
// zlib-format inflate of the settings block, of stored file blocks and of the
// wizard's pictures, by our own small decoder.
//
// Only an output that cannot be stored fails. A fault in the data ends the
// work where it comes, as zlib's inflate does (everything before it is
// output, the check value is not looked at), so damaged data gives a short
// output that the package checksums reject.

#include <stdint.h>

#include "core/string.h"
#include "package/block_buffer.h"

namespace vd {

// Replaces the buffer by its inflated content. An output beyond maxOutput
// bytes counts as one that cannot be stored: a small damaged or hostile block
// must not claim gigabytes.
bool Inflate(String& buffer, int32_t maxOutput);
// The same for length bytes at in, into `buffer` from its start: its first
// *used bytes are the result. A buffer that is already large enough is used
// as it is, so one buffer serves block after block without fresh memory; one
// that cannot grow fails the step as an output that cannot be stored.
bool InflateInto(const uint8_t* in, int32_t length, BlockBuffer& buffer, int32_t* used,
                 int32_t maxOutput);

} // namespace vd
