#include "package/checksum.h"

namespace vd {

// Takes a size_t: a range may be longer than a String's signed length.
uint32_t PackageChecksum(const void* data, size_t length) {
    HashStream sum;
    sum.Add(data, length);
    return sum.Finish();
}

} // namespace vd
