#include "frame/tr_wave.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lx {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the masked compare reads sample bytes as little-endian words");

constexpr int64_t kNoChange = -1;  // a fetch result: no change after the position
constexpr int kWordBytes = 8;

// Calls the fetch callback with or without the context.
struct PlainCallback {
  FetchCallback fetch;
  int64_t operator()(int64_t position, uint8_t* sample) const { return fetch(position, sample); }
};
struct ContextCallback {
  ContextFetchCallback fetch;
  void* context;
  int64_t operator()(int64_t position, uint8_t* sample) const { return fetch(context, position, sample); }
};

// Every fetch of a search, guarded against a host that does not advance.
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
template <typename Callback>
struct GuardedFetcher {
  Callback fetch;
  int64_t& furthest;
  int64_t rangeEnd;
  bool stalled = false;

  int64_t Fetch(int64_t asked, uint8_t* sample) { return Advance(asked, sample); }

  int64_t Advance(int64_t asked, uint8_t* sample) {
    const int64_t next = fetch(asked, sample);
    if (asked > furthest) furthest = asked;
    if (next == kNoChange || next > furthest) {
      stalled = false;
      return next;
    }
    if (!stalled) {
      stalled = true;
      return furthest;
    }
    stalled = false;
    if (furthest >= rangeEnd - 1 || furthest == std::numeric_limits<int64_t>::max()) return kNoChange;
    return furthest + 1;
  }
};

}  // namespace

bool cTrWave::SetRange(SettingsRecord* settings, int64_t start, int64_t end) {
  settings_ = settings;
  if (settings) {
    rangeStart_ = std::max(start, settings->dataStart);
    const int64_t limit = settings->dataEnd != 0 ? settings->dataEnd : settings->markers[0];
    rangeEnd_ = std::min(end, limit);
  } else {
    rangeStart_ = rangeEnd_ = start;  // nothing to read from
  }
  std::memset(mask_, 0xFF, sizeof mask_);
  // The first search starts at the range start: the line decoder measures
  // from there, and changes before it belong to no decoded interval.
  scan_ = rangeStart_;
  furthest_ = std::numeric_limits<int64_t>::min();
  return true;
}

void cTrWave::ClearChannels() { std::memset(mask_, 0, sizeof mask_); }

void cTrWave::SelectChannel(int32_t channel) {
  if (channel < 0 || channel >= kMaxChannels) return;
  mask_[channel / 8] = static_cast<uint8_t>(mask_[channel / 8] | (1u << (channel % 8)));
}

// Word-wise: a byte loop here cannot be vectorised (sample may alias the
// reference) and costs more than the rest of the search.
inline void cTrWave::StoreMaskedReference(const uint8_t* sample) {
  for (int offset = 0; offset < kSampleVectorSize; offset += kWordBytes) {
    uint64_t value, mask;
    std::memcpy(&value, sample + offset, kWordBytes);
    std::memcpy(&mask, mask_ + offset, kWordBytes);
    value &= mask;
    std::memcpy(reference_ + offset, &value, kWordBytes);
  }
}

inline bool cTrWave::MaskedEqualsReference(uint8_t* sample) const {
  for (int offset = 0; offset < kSampleVectorSize; offset += kWordBytes) {
    uint64_t value, mask, reference;
    std::memcpy(&value, sample + offset, kWordBytes);
    std::memcpy(&mask, mask_ + offset, kWordBytes);
    std::memcpy(&reference, reference_ + offset, kWordBytes);
    const uint64_t masked = value & mask;
    const uint64_t differing = masked ^ reference;
    if (differing == 0) {
      std::memcpy(sample + offset, &masked, kWordBytes);
      continue;
    }
    // Mask the bytes up to and including the first one that differs.
    const int firstByte = __builtin_ctzll(differing) / 8;
    const uint64_t upTo = firstByte == kWordBytes - 1 ? ~uint64_t{0}
                                                      : (uint64_t{1} << (8 * (firstByte + 1))) - 1;
    value = (value & ~upTo) | (masked & upTo);
    std::memcpy(sample + offset, &value, kWordBytes);
    return false;
  }
  return true;
}

template <typename Fetcher>
bool cTrWave::Search(int64_t* out, uint8_t* sample, Fetcher& fetcher) {
  if (!sample || scan_ >= rangeEnd_ || scan_ == kNoChange) {
    if (out) *out = scan_;
    return false;
  }
  runStart_ = scan_;
  scan_ = fetcher.Fetch(scan_, sample);
  if (scan_ != kNoChange) {
    while (MaskedEqualsReference(sample)) {
      runStart_ = scan_;
      scan_ = fetcher.Advance(scan_, sample);
      if (scan_ == kNoChange) break;
    }
    StoreMaskedReference(sample);
  }
  if (scan_ == kNoChange) scan_ = rangeEnd_;
  if (out) *out = runStart_;
  return true;
}

bool cTrWave::NextEdge(int64_t* out, uint8_t* sample) {
  if (!settings_ || !settings_->fetch) {
    if (out) *out = scan_;
    return false;
  }
  GuardedFetcher<PlainCallback> fetcher{{settings_->fetch}, furthest_, rangeEnd_};
  return Search(out, sample, fetcher);
}

bool cTrWaveLive::NextEdge(int64_t* out, uint8_t* sample) {
  if (!settings_ || !settings_->contextFetch) {
    if (out) *out = scan_;
    return false;
  }
  GuardedFetcher<ContextCallback> fetcher{{settings_->contextFetch, settings_->callbackContext},
                                          furthest_, rangeEnd_};
  return Search(out, sample, fetcher);
}

}  // namespace lx
