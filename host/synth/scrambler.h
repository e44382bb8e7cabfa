// The transmit scrambler for x^17 + x^14 + 1, the inverse of the line
// decoder's self-synchronising descrambler:
//   sent(k) = data(k) ^ sent(k - 14) ^ sent(k - 17),
// lowest bit of each value first.
//
// The decoder clears its descrambler register at every SSD. Its output for
// bit k of a frame is sent(k) ^ sent(k - 14) ^ sent(k - 17) with every
// sent(j), j < 0, taken as 0, so:
//   - a scrambler whose register is cleared at the SSD as well gives back
//     every bit of the frame;
//   - a scrambler that runs on from the previous frame gives back bits 17
//     on exactly; bit k < 17 comes out as data(k) ^ sent(k - 17) and, for
//     k < 14, also ^ sent(k - 14), the sent bits being those of the end of
//     the previous frame. Bits 0..16 are the first two preamble bytes after
//     the SSD and bit 0 of the third, which frame checks do not look at.
#pragma once

#include <cstdint>

namespace lxhost::synth {

class Scrambler {
 public:
  void Reset() { register_ = 0; }

  // Scrambles the low `count` bits of `value`, bit 0 first.
  uint32_t Scramble(uint32_t value, int count) {
    uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t sent = ((value >> i) ^ (register_ >> kTapHigh) ^ (register_ >> kTapLow)) & 1u;
      register_ = ((register_ << 1) | sent) & kKeep;
      result |= sent << i;
    }
    return result;
  }

 private:
  static constexpr int kTapHigh = 16;  // sent(k - 17)
  static constexpr int kTapLow = 13;   // sent(k - 14)
  static constexpr uint32_t kKeep = (1u << 17) - 1;
  uint32_t register_ = 0;
};

}  // namespace lxhost::synth
