// Self-synchronising descrambler for x^17 + x^14 + 1:
// out(k) = in(k) ^ in(k - 14) ^ in(k - 17), lowest bit of each value first.
#pragma once

#include <cstdint>

namespace lx {

class Descrambler {
 public:
  void Reset(int length) {
    reg_ = 0;
    length_ = length;
    keep_ = (uint64_t{1} << length_) - 1;
    highTaps_ = length_ > kTapHigh ? kNibbleMask : 0;
    lowTaps_ = length_ > kTapLow ? kNibbleMask : 0;
  }

  uint32_t Descramble(uint32_t value, int count) {
    uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t in = (value >> i) & 1u;
      const uint32_t out = in ^ static_cast<uint32_t>((reg_ >> kTapHigh) & 1u) ^
                           static_cast<uint32_t>((reg_ >> kTapLow) & 1u);
      reg_ = ((reg_ << 1) | in) & keep_;
      result |= out << i;
    }
    return result;
  }

  // Descramble(nibble, 4) in one step. Both taps of the four bits reach back
  // at least 14 bits, so into the register as it stands before the nibble:
  // out(i) = in(i) ^ reg(16 - i) ^ reg(13 - i). The register holds the most
  // recent bit lowest, so the nibble enters it bit-reversed.
  uint32_t DescrambleNibble(uint32_t nibble) {
    const uint32_t taps = static_cast<uint32_t>(((reg_ >> (kTapHigh - 3)) & highTaps_) ^
                                                ((reg_ >> (kTapLow - 3)) & lowTaps_));
    const uint32_t in = nibble & kNibbleMask;
    reg_ = ((reg_ << 4) | kReversedNibble[in]) & keep_;
    return in ^ kReversedNibble[taps];
  }

 private:
  static constexpr int kTapHigh = 16;
  static constexpr int kTapLow = 13;
  static constexpr uint32_t kNibbleMask = 0xF;
  static constexpr uint8_t kReversedNibble[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                                   0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
  uint64_t reg_ = 0;
  int length_ = 17;
  uint64_t keep_ = (uint64_t{1} << 17) - 1;
  uint64_t highTaps_ = kNibbleMask;
  uint64_t lowTaps_ = kNibbleMask;
};

}  // namespace lx
