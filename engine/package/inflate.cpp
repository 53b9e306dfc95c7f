#include "package/inflate.h"

#include <string.h>

// Every byte of every file passes through here: this one unit is built for speed,
// not size (the engine otherwise is), which keeps large installations fast.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

// Our own decoder of the zlib format: the whole stream is in memory and the
// output is one block of memory, so a small decoder that reads back straight
// from what it wrote is enough, and the engine does without zlib's 30 KB.
// It gives zlib's output byte for byte, damaged streams included: every
// symbol that can be decoded before the first fault or the end of the input
// is written (a stored block's bytes as far as they go), then the work ends.
// The check value at the end changes no output, so it is not computed.

namespace vd {
namespace {

constexpr int32_t kGrowthStep = 16384;

// Where inflated bytes go. Growth doubles (String's own growth adds a fixed
// slack, which would copy a large output over and over); `used` counts what
// is real.
class Output {
  public:
    Output(int64_t reserve, int32_t limit) : reserve_(reserve), limit_(limit) {}
    virtual ~Output() = default;

    // False when the byte cannot be stored: at the limit, or out of memory.
    bool Put(uint8_t b) {
        if (used_ == room_ && !Grow()) return false;
        data_[used_++] = b;
        return true;
    }
    // Copies n bytes from distance back in what is written (they may overlap).
    bool Repeat(int32_t distance, int32_t n) {
        while (n-- > 0)
            if (!Put(data_[used_ - distance])) return false;
        return true;
    }
    int32_t Used() const { return used_; }

  protected:
    virtual int32_t Capacity() const = 0;
    virtual uint8_t* Data() = 0;
    virtual bool Resize(int32_t size) = 0;
    int32_t used_ = 0;

  private:
    // A buffer that is already large enough is used as it is.
    bool Grow() {
        if (used_ >= limit_) return false;
        if (used_ >= Capacity()) {
            int64_t grown = int64_t(Capacity()) * 2;
            if (grown < reserve_) grown = reserve_;
            if (grown < int64_t(used_) + kGrowthStep) grown = int64_t(used_) + kGrowthStep;
            if (grown > limit_) grown = limit_;
            if (!Resize(int32_t(grown))) return false;
        }
        data_ = Data();
        room_ = Capacity() < limit_ ? Capacity() : limit_;
        return true;
    }

    uint8_t* data_ = nullptr;
    int32_t room_ = 0;
    int64_t reserve_;
    int32_t limit_;
};

class StringOutput : public Output {
  public:
    StringOutput(String& s, int64_t reserve, int32_t limit) : Output(reserve, limit), s_(s) {}

  protected:
    int32_t Capacity() const override { return s_.Length(); }
    uint8_t* Data() override { return reinterpret_cast<uint8_t*>(s_.Data()); }
    bool Resize(int32_t size) override {
        s_.SetLength(size);
        return true;
    }

  private:
    String& s_;
};

class BufferOutput : public Output {
  public:
    BufferOutput(BlockBuffer& b, int64_t reserve, int32_t limit) : Output(reserve, limit), b_(b) {}

  protected:
    int32_t Capacity() const override { return b_.Capacity(); }
    uint8_t* Data() override { return b_.Data(); }
    bool Resize(int32_t size) override { return b_.Reserve(size, used_, false); }

  private:
    BlockBuffer& b_;
};

// A canonical prefix code: how many codes of each length, the symbols in code
// order, and for codes of at most kFastBits bits a table indexed by the next
// input bits (entry: symbol + 1 | length << 12; 0 for a longer code).
constexpr int kFastBits = 9;

struct Code {
    uint16_t count[16];
    uint16_t symbol[288];
    uint16_t fast[1 << kFastBits];
};

enum class Built { kGood, kBad };

// Lengths of n symbols (0: unused). An over-subscribed set is bad, and so is
// an incomplete one, except one code of one bit or no code at all: the bits
// that are no code are a fault only where they come. (zlib refuses these two
// for the code of the code lengths, but with them no block can be whole.)
Built Build(Code& c, const uint8_t* lengths, int n) {
    memset(&c, 0, sizeof c);
    for (int s = 0; s < n; ++s) ++c.count[lengths[s]];
    c.count[0] = 0;
    int left = 1, longest = 0;
    uint16_t offset[16];
    offset[1] = 0;
    for (int len = 1; len <= 15; ++len) {
        left = left * 2 - c.count[len];
        if (left < 0) return Built::kBad;
        if (c.count[len]) longest = len;
        if (len < 15) offset[len + 1] = uint16_t(offset[len] + c.count[len]);
    }
    if (left > 0 && longest > 1) return Built::kBad;
    // Codes of one length are consecutive, in symbol order, after the shorter
    // ones; the input holds each code's bits first bit first.
    int code = 0, index = 0;
    for (int s = 0; s < n; ++s)
        if (lengths[s]) c.symbol[offset[lengths[s]]++] = uint16_t(s);
    for (int len = 1; len <= kFastBits; ++len, code <<= 1)
        for (int k = 0; k < c.count[len]; ++k, ++code, ++index) {
            int reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
            for (int at = reversed; at < (1 << kFastBits); at += 1 << len)
                c.fast[at] = uint16_t((c.symbol[index] + 1) | len << 12);
        }
    return Built::kGood;
}

constexpr int kEnd = -1;     // the input ran out
constexpr int kInvalid = -2; // bits that are no code

// Length and distance symbols: base values; their extra bits follow from the
// symbol's place.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                    24577};

class Decoder {
  public:
    Decoder(const uint8_t* in, int32_t length, Output& out)
        : in_(in), end_(in + length), out_(out) {}

    // False only when output cannot be stored.
    bool Run() {
        uint32_t header;
        if (!Bits(16, &header)) return true;
        const uint32_t cmf = header & 0xFF, flags = header >> 8;
        // Check, method 8, a window of at most 32 KB, no preset dictionary.
        if ((cmf * 256 + flags) % 31 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flags & 0x20))
            return true;
        for (;;) {
            uint32_t last, type;
            if (!Bits(1, &last) || !Bits(2, &type)) return true;
            int result;
            if (type == 0) {
                result = Stored();
            } else if (type == 1) {
                uint8_t lengths[288 + 32];
                memset(lengths, 8, 144);
                memset(lengths + 144, 9, 112);
                memset(lengths + 256, 7, 24);
                memset(lengths + 280, 8, 8);
                memset(lengths + 288, 5, 32);
                Build(literals_, lengths, 288);
                Build(distances_, lengths + 288, 32);
                result = Codes();
            } else if (type == 2) {
                result = Dynamic();
                if (result == kDone) result = Codes();
            } else {
                return true;
            }
            if (result == kFull) return false;
            if (result != kDone || last) return true;
        }
    }

  private:
    static constexpr int kDone = 0;  // the block is complete
    static constexpr int kStop = 1;  // a fault or the end of the input
    static constexpr int kFull = 2;  // output that cannot be stored

    // The next n (at most 16) bits, first bit lowest; false at the end of the input.
    bool Bits(int n, uint32_t* value) {
        if (!Fill(n)) return false;
        *value = bits_ & ((1u << n) - 1);
        bits_ >>= n;
        count_ -= n;
        return true;
    }
    bool Fill(int n) {
        while (count_ < n) {
            if (in_ == end_) return false;
            bits_ |= uint32_t(*in_++) << count_;
            count_ += 8;
        }
        return true;
    }

    // One symbol of the code, kEnd or kInvalid.
    int Decode(const Code& c) {
        if (Fill(kFastBits)) {
            const uint16_t e = c.fast[bits_ & ((1u << kFastBits) - 1)];
            if (e) {
                bits_ >>= e >> 12;
                count_ -= e >> 12;
                return (e & 0xFFF) - 1;
            }
        }
        // A longer code, or too few bits left for the table: bit by bit.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            uint32_t bit;
            if (!Bits(1, &bit)) return kEnd;
            code |= int(bit);
            const int n = c.count[len];
            if (code - n < first) return c.symbol[index + code - first];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return kInvalid;
    }

    int Stored() {
        // The rest of the current byte is dropped; bytes already read ahead stay.
        bits_ >>= count_ & 7;
        count_ &= ~7;
        uint32_t length, check;
        if (!Bits(16, &length) || !Bits(16, &check)) return kStop;
        if ((length ^ check) != 0xFFFF) return kStop;
        for (; length > 0; --length) {
            uint32_t b;
            if (count_ >= 8) {
                Bits(8, &b);
            } else if (in_ < end_) {
                b = *in_++;
            } else {
                return kStop;
            }
            if (!out_.Put(uint8_t(b))) return kFull;
        }
        return kDone;
    }

    int Dynamic() {
        uint32_t literals, distances, lengthCodes;
        if (!Bits(5, &literals) || !Bits(5, &distances) || !Bits(4, &lengthCodes)) return kStop;
        const int nlen = int(literals) + 257, ndist = int(distances) + 1;
        if (nlen > 286 || ndist > 30) return kStop;
        static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
        uint8_t lengths[286 + 30];
        memset(lengths, 0, 19);
        for (uint32_t i = 0; i < lengthCodes + 4; ++i) {
            uint32_t len;
            if (!Bits(3, &len)) return kStop;
            lengths[kOrder[i]] = uint8_t(len);
        }
        if (Build(literals_, lengths, 19) == Built::kBad) return kStop;
        for (int i = 0; i < nlen + ndist;) {
            const int symbol = Decode(literals_);
            if (symbol < 0) return kStop;
            if (symbol < 16) {
                lengths[i++] = uint8_t(symbol);
                continue;
            }
            // 16: the previous length 3-6 times; 17: 3-10 zeros; 18: 11-138 zeros.
            uint32_t extra;
            const int bits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
            if (!Bits(bits, &extra)) return kStop;
            int times = int(extra) + (symbol == 18 ? 11 : 3);
            if (symbol == 16 && i == 0) return kStop;
            if (i + times > nlen + ndist) return kStop;
            const uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
            while (times-- > 0) lengths[i++] = value;
        }
        if (lengths[256] == 0) return kStop;
        if (Build(literals_, lengths, nlen) == Built::kBad) return kStop;
        if (Build(distances_, lengths + nlen, ndist) == Built::kBad) return kStop;
        return kDone;
    }

    int Codes() {
        for (;;) {
            int symbol = Decode(literals_);
            if (symbol < 0) return kStop;
            if (symbol < 256) {
                if (!out_.Put(uint8_t(symbol))) return kFull;
                continue;
            }
            if (symbol == 256) return kDone;
            symbol -= 257;
            if (symbol >= 29) return kStop;
            uint32_t extra;
            if (!Bits(symbol < 8 || symbol == 28 ? 0 : (symbol - 4) >> 2, &extra)) return kStop;
            const int length = kLengthBase[symbol] + int(extra);
            symbol = Decode(distances_);
            if (symbol < 0 || symbol >= 30) return kStop;
            if (!Bits(symbol < 4 ? 0 : (symbol - 2) >> 1, &extra)) return kStop;
            const int distance = kDistanceBase[symbol] + int(extra);
            if (distance > out_.Used()) return kStop;
            if (!out_.Repeat(distance, length)) return kFull;
        }
    }

    const uint8_t* in_;
    const uint8_t* end_;
    uint32_t bits_ = 0;
    int count_ = 0;
    Output& out_;
    Code literals_;
    Code distances_;
};

bool Run(const uint8_t* in, int32_t length, Output& out) {
    Decoder d(in, length, out);
    return d.Run();
}

} // namespace

bool Inflate(String& buffer, int32_t maxOutput) {
    String result;
    StringOutput out(result, int64_t(buffer.Length()) * 3 + 1024, maxOutput);
    if (!Run(buffer.Bytes(), buffer.Length(), out)) return false;
    result.SetLength(out.Used());
    buffer.Swap(result);
    return true;
}

bool InflateInto(const uint8_t* in, int32_t length, BlockBuffer& buffer, int32_t* used,
                 int32_t maxOutput) {
    // Reserved, not written: only the pages the output fills are touched.
    BufferOutput o(buffer, int64_t(length) * 3 + 1024, maxOutput);
    if (!Run(in, length, o)) return false;
    *used = o.Used();
    return true;
}

} // namespace vd
