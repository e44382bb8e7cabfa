#include "host/capture/sample_runs.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace lxhost {

namespace {

constexpr size_t kBatchRuns = 4096;
constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
// Multiplied by the high bits of a word's bytes, gathers them into its top
// byte, byte i's into bit 56 + i.
constexpr uint64_t kGatherHighBits = 0x0002040810204081u;
// The lowest bit of each group of Unit bits, for Unit 1, 2, 4, 8, 16.
constexpr uint64_t kFirstOfGroup[] = {~uint64_t{0}, 0x5555555555555555u, 0x1111111111111111u,
                                      0x0101010101010101u, 0x0001000100010001u};

uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// One bit per byte of the word, set where the byte is not 0.
uint64_t NonZeroBytes(uint64_t word) {
  const uint64_t high = (((word & kLowBits) + kLowBits) | word) & kHighBits;
  return (high * kGatherHighBits) >> 56;
}

// The sample of Unit bytes at `p` under the mask.
template <size_t Unit>
SampleWords SampleAt(const uint8_t* p, const SampleWords& mask) {
  if constexpr (Unit == 16) return SampleWords{Load64(p) & mask.low, Load64(p + 8) & mask.high};
  if constexpr (Unit == 8) return SampleWords{Load64(p) & mask.low, 0};
  if constexpr (Unit < 8) {
    uint64_t value = 0;
    std::memcpy(&value, p, Unit);
    return SampleWords{value & mask.low, 0};
  }
}

constexpr unsigned Log2(size_t unit) { return unit <= 1 ? 0 : 1 + Log2(unit / 2); }

// Bits of bytes that differ folded onto the first byte of each sample of
// Unit bytes: one bit per sample that differs from the one before.
template <size_t Unit>
uint64_t SampleBits(uint64_t byteBits) {
  for (size_t shift = 1; shift < Unit; shift *= 2) byteBits |= byteBits >> shift;
  return byteBits & kFirstOfGroup[Log2(Unit)];
}

}  // namespace

SampleRuns::SampleRuns(size_t unit, const SampleVector& mask, RunBatchSink sink)
    : unit_(unit), mask_(LoadWords(mask)), sink_(std::move(sink)), batch_(kBatchRuns) {
  if (unit == 0 || unit > lx::kSampleVectorSize) throw std::invalid_argument("SampleRuns: unit size out of range");
  uint8_t block[kBlock];
  for (size_t i = 0; i < kBlock; ++i) block[i] = mask[i % unit];
  std::memcpy(blockMask_, block, kBlock);
}

void SampleRuns::Take(const uint8_t* data, uint64_t count) {
  if (count == 0) return;
  switch (unit_) {
    case 1: TakeBlocks<1>(data, count); break;
    case 2: TakeBlocks<2>(data, count); break;
    case 4: TakeBlocks<4>(data, count); break;
    case 8: TakeBlocks<8>(data, count); break;
    case 16: TakeBlocks<16>(data, count); break;
    default: TakeSamples(data, 0, count); break;
  }
  position_ += static_cast<int64_t>(count);
  last_ = Masked(data + (count - 1) * unit_);
}

void SampleRuns::Flush() {
  if (held_) sink_(batch_.data(), held_);
  held_ = 0;
}

SampleWords SampleRuns::Masked(const uint8_t* sample) const {
  uint8_t bytes[lx::kSampleVectorSize] = {};
  std::memcpy(bytes, sample, unit_);
  SampleWords words;
  std::memcpy(&words.low, bytes, 8);
  std::memcpy(&words.high, bytes + 8, 8);
  return SampleWords{words.low & mask_.low, words.high & mask_.high};
}

template <size_t Unit>
void SampleRuns::TakeBlocks(const uint8_t* data, uint64_t count) {
  TakeSamples(data, 0, 1);  // against the last sample taken before
  // Blocks from the second sample on, each word XORed with the word one
  // sample before it.
  const size_t bytes = static_cast<size_t>(count) * Unit;
  size_t at = Unit;
  for (; at + kBlock <= bytes; at += kBlock) {
    uint64_t byteBits = 0;
    for (size_t w = 0; w < kBlock / 8; ++w)
      byteBits |= NonZeroBytes((Load64(data + at + 8 * w) ^ Load64(data + at + 8 * w - Unit)) & blockMask_[w])
                  << (8 * w);
    for (uint64_t samples = SampleBits<Unit>(byteBits); samples; samples &= samples - 1) {
      const size_t sample = (at + static_cast<size_t>(__builtin_ctzll(samples))) / Unit;
      Emit(position_ + static_cast<int64_t>(sample), SampleAt<Unit>(data + sample * Unit, mask_));
    }
  }
  TakeSamples(data, at / Unit, count);
}

void SampleRuns::TakeSamples(const uint8_t* data, uint64_t from, uint64_t count) {
  SampleWords last = from == 0 ? last_ : Masked(data + (from - 1) * unit_);
  for (uint64_t i = from; i < count; ++i) {
    const SampleWords sample = Masked(data + i * unit_);
    const int64_t start = position_ + static_cast<int64_t>(i);
    if (start != 0 && sample == last) continue;
    last = sample;
    Emit(start, sample);
  }
}

}  // namespace lxhost
