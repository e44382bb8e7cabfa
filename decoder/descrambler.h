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
  }

  uint32_t Descramble(uint32_t value, int count) {
    uint32_t result = 0;
    const uint64_t keep = (uint64_t{1} << length_) - 1;
    for (int i = 0; i < count; ++i) {
      const uint32_t in = (value >> i) & 1u;
      const uint32_t out = in ^ static_cast<uint32_t>((reg_ >> kTapHigh) & 1u) ^
                           static_cast<uint32_t>((reg_ >> kTapLow) & 1u);
      reg_ = ((reg_ << 1) | in) & keep;
      result |= out << i;
    }
    return result;
  }

 private:
  static constexpr int kTapHigh = 16;
  static constexpr int kTapLow = 13;
  uint64_t reg_ = 0;
  int length_ = 17;
};

}  // namespace lx
