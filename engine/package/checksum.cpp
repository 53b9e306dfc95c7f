#include "package/checksum.h"

namespace vd {

// Takes a size_t: a range may be longer than a String's signed length.
uint32_t PackageChecksum(const void* data, size_t length) {
    HashStream sum;
    sum.Add(data, length);
    return sum.Finish();
}

uint32_t StubChecksum(const uint8_t* stub, size_t length, size_t from, size_t certificateEntry) {
    HashStream sum;
    if (from > length) return sum.Finish();
    size_t zeroFrom = length, zeroTo = length;
    if (certificateEntry >= from && certificateEntry < length) {
        zeroFrom = certificateEntry;
        zeroTo = length - zeroFrom < 8 ? length : zeroFrom + 8;
    }
    static const uint8_t kZeros[8] = {};
    sum.Add(stub + from, zeroFrom - from);
    sum.Add(kZeros, zeroTo - zeroFrom);
    sum.Add(stub + zeroTo, length - zeroTo);
    return sum.Finish();
}

} // namespace vd
