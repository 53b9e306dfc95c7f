#include "package/version_compare.h"

#include <stdint.h>

namespace vd {
namespace {

// Walks a version text one number at a time; the letter is known at the end.
class VersionParts {
  public:
    explicit VersionParts(const char* text) : p_(text ? text : "") {}

    // The next number, or false at the end of the text.
    bool Next(uint64_t* number) {
        for (; *p_; ++p_) {
            const char c = *p_;
            if (c >= '0' && c <= '9') {
                uint64_t n = 0;
                for (; *p_ >= '0' && *p_ <= '9'; ++p_) {
                    n = n * 10 + uint64_t(*p_ - '0');
                    if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull; // no overflow on absurd input
                }
                *number = n;
                started_ = true;
                return true;
            }
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                letter_ = uint8_t(c);
            } else if (c == '.' && !started_) {
                ++p_;
                started_ = true;
                *number = 0;
                return true;
            }
        }
        return false;
    }

    // The suffix letter; call after Next() has returned false.
    int Letter() const { return letter_; }

  private:
    const char* p_;
    bool started_ = false;
    int letter_ = 0;
};

} // namespace

int CompareVersions(const char* a, const char* b) {
    VersionParts left(a), right(b);
    for (;;) {
        uint64_t x = 0, y = 0;
        const bool hasX = left.Next(&x);
        const bool hasY = right.Next(&y);
        if (!hasX || !hasY) {
            if (hasX) return 1;
            if (hasY) return -1;
            return left.Letter() - right.Letter();
        }
        if (x != y) return x < y ? -1 : 1;
    }
}

} // namespace vd
