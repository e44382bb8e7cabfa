// The capture reader: walks the host's capture through a fetch callback and
// reports the sample positions at which the selected channels change level.
//
// The capture is seen as runs of constant samples; one host call is made per
// run, and runs in which only unselected channels change are skipped.
// cTrWave reads through the settings record's fetch callback; cTrWaveLive
// through the context fetch callback. Both guard against a host that does
// not advance (repeats the position asked or answers an earlier one): the
// scan never moves backwards and always gets on, so a decode ends whatever
// the host answers.
//
// The search is written once, inline, as a template over the fetch (Search),
// so that the fetch inside the per-run loop is a direct call through the
// host's function pointer, not a virtual call, and the line decoder, which
// knows the reader's class, runs it without a call of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/host_records.h"

namespace lx {

class cTrWave {
 public:
  cTrWave() = default;
  virtual ~cTrWave() = default;
  cTrWave(const cTrWave&) = delete;
  cTrWave& operator=(const cTrWave&) = delete;

  // Binds the record and clamps [start, end] to the record's data start and
  // data end (marker 0 when data end is 0). The next search starts at the
  // clamped range start. Always true.
  bool SetRange(SettingsRecord* settings, int64_t start, int64_t end);
  // Every channel bit := 0.
  void ClearChannels();
  // Sets the bit of channel 0..127; other numbers select nothing.
  void SelectChannel(int32_t channel);
  int64_t Position() const { return rangeStart_; }

  // True with *out set to the start of the next run in which a selected
  // channel differs from the last report; false at the end of the range.
  // `sample` is the reader's 16-byte working buffer; `out` may be null.
  virtual bool NextEdge(int64_t* out, uint8_t* sample);
  // This class's NextEdge with the fetch callback read from the settings
  // record once, now, rather than on every call: for a caller that reads a
  // whole range (the line decoder) and knows the reader's class.
  auto BoundNextEdge();

 protected:
  // One NextEdge through `fetch` (fetch(position, sample) -> next). Inline,
  // so that the line decoder's edge loop holds the whole search.
  template <typename Fetch>
  bool Search(int64_t* out, uint8_t* sample, Fetch fetch);

  SettingsRecord* settings_ = nullptr;
  int64_t rangeStart_ = 0;
  int64_t rangeEnd_ = 0;
  int64_t scan_ = 0;
  int64_t runStart_ = 0;
  // The selected channels' bits; all ones (every channel) after SetRange.
  // The compare always masks, which costs the same as testing whether the
  // mask is all ones first.
  uint8_t mask_[kSampleVectorSize] = {};
  uint8_t reference_[kSampleVectorSize] = {};
  // The furthest position fetched since SetRange: the guard's mark.
  int64_t furthest_ = 0;
};

class cTrWaveLive : public cTrWave {
 public:
  // As cTrWave::NextEdge, through the context fetch callback.
  bool NextEdge(int64_t* out, uint8_t* sample) override;
  // As cTrWave::BoundNextEdge, through the context fetch callback.
  auto BoundNextEdge();
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the masked compare reads sample bytes as little-endian words");
static_assert(kSampleVectorSize == 16, "the search handles a sample vector as two 64-bit words");

namespace tr_wave_detail {

constexpr int64_t kNoChange = -1;  // a fetch result: no change after the position

inline uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
inline void StoreWord(uint8_t* bytes, uint64_t word) { std::memcpy(bytes, &word, sizeof word); }

// `value` with its bytes masked up to and including the lowest byte in which
// `differing` (non-zero) has a bit; the bytes above keep their value.
inline uint64_t MaskUpToFirstDifference(uint64_t value, uint64_t mask, uint64_t differing) {
  const int lastMaskedBit = __builtin_ctzll(differing) | 7;
  const uint64_t upTo = ~uint64_t{0} >> (63 - lastMaskedBit);
  return value & (mask | ~upTo);
}

// Masks `sample` in place and compares it with the reference, as a byte-wise
// compare from byte 0 would: the bytes are masked up to and including the
// first one that differs. True when all 16 masked bytes equal the reference.
[[gnu::always_inline]] inline bool MaskedEquals(uint8_t* sample, uint64_t mask0, uint64_t mask1, uint64_t reference0,
                         uint64_t reference1) {
  const uint64_t value0 = LoadWord(sample);
  const uint64_t differing0 = (value0 & mask0) ^ reference0;
  if (differing0 != 0) {
    StoreWord(sample, MaskUpToFirstDifference(value0, mask0, differing0));
    return false;
  }
  StoreWord(sample, value0 & mask0);
  const uint64_t value1 = LoadWord(sample + 8);
  const uint64_t differing1 = (value1 & mask1) ^ reference1;
  if (differing1 != 0) {
    StoreWord(sample + 8, MaskUpToFirstDifference(value1, mask1, differing1));
    return false;
  }
  StoreWord(sample + 8, value1 & mask1);
  return true;
}

}  // namespace tr_wave_detail

// Every fetch of a search is guarded against a host that does not advance.
// An answer that is not past the furthest position asked so far (the same
// position again, or an earlier one) is followed once as a second fetch at
// that furthest position; when the next answer fails to advance too, the
// scan moves to one past it. So the scan never moves backwards, a host that
// repeats itself or jumps back cannot hold it in place, and since the
// forced step is one sample no change is ever skipped. A forced step that
// reaches the range end ends the data: there is nothing left to find there.
// For a host whose every answer lies past the position asked nothing of this
// ever happens. The count of stalls starts at 0 in every NextEdge call; the
// furthest position lives in the reader.
template <typename Fetch>
[[gnu::always_inline]] inline bool cTrWave::Search(int64_t* out, uint8_t* sample, Fetch fetch) {
  using namespace tr_wave_detail;
  int64_t scan = scan_;
  if (!sample || scan >= rangeEnd_ || scan == kNoChange) {
    if (out) *out = scan;
    return false;
  }
  int64_t furthest = furthest_;
  bool stalled = false;
  const auto guardedFetch = [&](int64_t asked) {
    const int64_t next = fetch(asked, sample);
    if (asked > furthest) furthest = asked;
    if (__builtin_expect(next == kNoChange || next > furthest, 1)) {
      stalled = false;
      return next;
    }
    if (!stalled) {
      stalled = true;
      return furthest;
    }
    stalled = false;
    if (furthest >= rangeEnd_ - 1 || furthest == std::numeric_limits<int64_t>::max()) return kNoChange;
    return furthest + 1;
  };

  int64_t runStart = scan;
  scan = guardedFetch(scan);
  if (scan != kNoChange) {
    const uint64_t mask0 = LoadWord(mask_), mask1 = LoadWord(mask_ + 8);
    const uint64_t reference0 = LoadWord(reference_), reference1 = LoadWord(reference_ + 8);
    while (MaskedEquals(sample, mask0, mask1, reference0, reference1)) {
      runStart = scan;
      scan = guardedFetch(scan);
      if (scan == kNoChange) break;
    }
    StoreWord(reference_, LoadWord(sample) & mask0);
    StoreWord(reference_ + 8, LoadWord(sample + 8) & mask1);
  }
  furthest_ = furthest;
  runStart_ = runStart;
  scan_ = scan == kNoChange ? rangeEnd_ : scan;
  if (out) *out = runStart;
  return true;
}

inline auto cTrWave::BoundNextEdge() {
  const FetchCallback callback = settings_ ? settings_->fetch : nullptr;
  return [this, callback](int64_t* out, uint8_t* sample) __attribute__((always_inline)) {
    if (!callback) {
      if (out) *out = scan_;
      return false;
    }
    return Search(out, sample, [callback](int64_t position, uint8_t* s) { return callback(position, s); });
  };
}

inline auto cTrWaveLive::BoundNextEdge() {
  const ContextFetchCallback callback = settings_ ? settings_->contextFetch : nullptr;
  void* const context = settings_ ? settings_->callbackContext : nullptr;
  return [this, callback, context](int64_t* out, uint8_t* sample) __attribute__((always_inline)) {
    if (!callback) {
      if (out) *out = scan_;
      return false;
    }
    return Search(out, sample,
                  [callback, context](int64_t position, uint8_t* s) { return callback(context, position, s); });
  };
}

inline bool cTrWave::NextEdge(int64_t* out, uint8_t* sample) { return BoundNextEdge()(out, sample); }

inline bool cTrWaveLive::NextEdge(int64_t* out, uint8_t* sample) { return BoundNextEdge()(out, sample); }

}  // namespace lx
