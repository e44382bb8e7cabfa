#include "host/capture/sample_runs.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lxhost {

namespace {

constexpr size_t kBatchRuns = 4096;
// The lowest bit of each group of Unit bits, for Unit 1, 2, 4, 8, 16.
constexpr uint64_t kFirstOfGroup[] = {~uint64_t{0}, 0x5555555555555555u, 0x1111111111111111u,
                                      0x0101010101010101u, 0x0001000100010001u};

uint64_t Load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// One bit per byte of the 16 bytes at `p`, set where the byte differs
// from the byte Unit before it under `mask`.
#if defined(__SSE2__)
template <size_t Unit>
uint64_t DifferingBytes(const uint8_t* p, const uint8_t* mask) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - Unit));
  const __m128i bits = _mm_and_si128(_mm_xor_si128(here, before), _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
  return ~static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128()))) & 0xFFFFu;
}
#else
constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
// Multiplied by the high bits of a word's bytes, gathers them into its top
// byte, byte i's into bit 56 + i.
constexpr uint64_t kGatherHighBits = 0x0002040810204081u;

// One bit per byte of the word, set where the byte is not 0.
uint64_t NonZeroBytes(uint64_t word) {
  const uint64_t high = (((word & kLowBits) + kLowBits) | word) & kHighBits;
  return (high * kGatherHighBits) >> 56;
}

template <size_t Unit>
uint64_t DifferingBytes(const uint8_t* p, const uint8_t* mask) {
  return NonZeroBytes((Load64(p) ^ Load64(p - Unit)) & Load64(mask)) |
         NonZeroBytes((Load64(p + 8) ^ Load64(p + 8 - Unit)) & Load64(mask + 8)) << 8;
}
#endif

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
  for (size_t i = 0; i < kBlock; ++i) blockMask_[i] = mask[i % unit];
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
  // The batch's cursor, mask and position in locals: the runs' stores
  // could alias the members.
  const size_t bytes = static_cast<size_t>(count) * Unit;
  const SampleWords mask = mask_;
  uint8_t blockMask[kBlock];
  std::memcpy(blockMask, blockMask_, kBlock);
  const int64_t position = position_;
  Run* out = batch_.data() + held_;
  Run* const outEnd = batch_.data() + batch_.size();
  size_t at = Unit;
  for (; at + kBlock <= bytes; at += kBlock) {
    uint64_t byteBits = 0;
    for (size_t b = 0; b < kBlock; b += 16) byteBits |= DifferingBytes<Unit>(data + at + b, blockMask + b) << b;
    for (uint64_t samples = SampleBits<Unit>(byteBits); samples; samples &= samples - 1) {
      if (__builtin_expect(out == outEnd, 0)) {
        held_ = batch_.size();
        Flush();
        out = batch_.data();
      }
      const size_t sample = (at + static_cast<size_t>(__builtin_ctzll(samples))) / Unit;
      out->start = position + static_cast<int64_t>(sample);
      StoreWords(out->sample, SampleAt<Unit>(data + sample * Unit, mask));
      ++out;
    }
  }
  held_ = static_cast<size_t>(out - batch_.data());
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
