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
// host's function pointer. The line decoder runs every search of a range in
// one loop (ForEachEdge) that keeps the search state in locals from edge to
// edge; which callback it calls is decided once per loop, not per fetch.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/host_records.h"

namespace lx {

class cTrWave {
 public:
  cTrWave() = default;
  // Deleted through the base: the decoder holds either reader as a cTrWave.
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
  bool NextEdge(int64_t* out, uint8_t* sample);
  // Calls NextEdge(out, sample) until it returns false, and onEdge(*out)
  // after every true result; true at the end of the range, false as soon
  // as onEdge returns false. The fetch callback is read from the record
  // once and the search state stays in locals from edge to edge: for a
  // caller that reads a whole range (the line decoder).
  template <typename OnEdge>
  bool ForEachEdge(int64_t* out, uint8_t* sample, OnEdge onEdge);

 protected:
  // A reader through the context fetch callback (cTrWaveLive) when true.
  explicit cTrWave(bool throughContext) : throughContext_(throughContext) {}

  // ForEachEdge through each of the two callbacks.
  template <typename OnEdge>
  bool ForEachEdgeThroughFetch(int64_t* out, uint8_t* sample, OnEdge& onEdge);
  template <typename OnEdge>
  bool ForEachEdgeThroughContext(int64_t* out, uint8_t* sample, OnEdge& onEdge);

  // The positions a search carries from one NextEdge to the next, and the
  // range end. The mask and the reference sample stay in the reader: they
  // are read once per fetch and cost no more there than in registers.
  struct SearchState {
    int64_t scan;
    int64_t runStart;
    int64_t furthest;
    int64_t rangeEnd;
  };
  SearchState LoadSearch() const;
  void StoreSearch(const SearchState& state);

  // One NextEdge on `state` through `fetch` (fetch(position, sample) ->
  // next), comparing the first `kWords` words of the sample. Inline, so that
  // the caller's loop holds the whole search.
  // The scan must not be kNoChange, which no search leaves behind.
  template <int kWords, typename Fetch>
  bool Search(SearchState& state, int64_t* out, uint8_t* sample, const Fetch& fetch);
  // ForEachEdge through `fetch`; a null sample buffer ends it at once.
  template <typename Fetch, typename OnEdge>
  bool SearchEach(int64_t* out, uint8_t* sample, const Fetch& fetch, OnEdge& onEdge);
  template <int kWords, typename Fetch, typename OnEdge>
  bool SearchEachComparing(int64_t* out, uint8_t* sample, const Fetch& fetch, OnEdge& onEdge);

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
  const bool throughContext_ = false;
};

// The reader through the context fetch callback.
class cTrWaveLive : public cTrWave {
 public:
  cTrWaveLive() : cTrWave(true) {}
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

// Masks the first `kWords` words of `sample` into `masked` and tells
// whether they differ from the reference. The word-wise compare finds what a
// byte-wise compare from byte 0 finds; the sample itself is not masked in
// place, since nobody reads the working buffer.
template <int kWords>
[[gnu::always_inline]] inline bool MaskedDiffers(const uint8_t* sample, const uint8_t* mask, const uint8_t* reference,
                                                 uint64_t (&masked)[kWords]) {
  uint64_t differing = 0;
  for (int w = 0; w < kWords; ++w) {
    masked[w] = LoadWord(sample + 8 * w) & LoadWord(mask + 8 * w);
    differing |= masked[w] ^ LoadWord(reference + 8 * w);
  }
  return differing != 0;
}

}  // namespace tr_wave_detail

inline cTrWave::SearchState cTrWave::LoadSearch() const {
  return {scan_, runStart_, furthest_, rangeEnd_};
}

inline void cTrWave::StoreSearch(const SearchState& state) {
  scan_ = state.scan;
  runStart_ = state.runStart;
  furthest_ = state.furthest;
}

// Every fetch of a search is guarded against a host that does not advance.
// An answer that is not past the furthest position asked so far (the same
// position again, or an earlier one) is followed once as a second fetch at
// that furthest position; when the next answer fails to advance too, the
// scan moves to one past it. So the scan never moves backwards, a host that
// repeats itself or jumps back cannot hold it in place, and since the
// forced step is one sample no change is ever skipped. A forced step that
// reaches the range end ends the data: there is nothing left to find there.
// For a host whose every answer lies past the position asked nothing of this
// ever happens. The count of stalls starts at 0 in every search; the
// furthest position lives in the state.
template <int kWords, typename Fetch>
[[gnu::always_inline]] inline bool cTrWave::Search(SearchState& state, int64_t* out, uint8_t* sample,
                                                   const Fetch& fetch) {
  using namespace tr_wave_detail;
  if (state.scan >= state.rangeEnd) {
    if (out) *out = state.scan;
    return false;
  }
  int64_t furthest = state.furthest;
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
    if (furthest >= state.rangeEnd - 1 || furthest == std::numeric_limits<int64_t>::max()) return kNoChange;
    return furthest + 1;
  };

  int64_t runStart = state.scan;
  int64_t scan = guardedFetch(runStart);
  if (scan != kNoChange) {
    uint64_t masked[kWords];
    while (!MaskedDiffers<kWords>(sample, mask_, reference_, masked)) {
      runStart = scan;
      scan = guardedFetch(scan);
      if (scan == kNoChange) {
        MaskedDiffers<kWords>(sample, mask_, reference_, masked);  // the last sample fetched
        break;
      }
    }
    for (int w = 0; w < kWords; ++w) StoreWord(reference_ + 8 * w, masked[w]);
  }
  state.furthest = furthest;
  state.runStart = runStart;
  state.scan = scan == kNoChange ? state.rangeEnd : scan;
  if (out) *out = runStart;
  return true;
}

template <typename Fetch, typename OnEdge>
[[gnu::always_inline]] inline bool cTrWave::SearchEach(int64_t* out, uint8_t* sample, const Fetch& fetch,
                                                       OnEdge& onEdge) {
  if (!sample) {
    if (out) *out = scan_;
    return true;
  }
  // A mask that selects no channel above 63, with none of them left in the
  // reference, makes the high words of every compare equal: they are left
  // out, and the reference's high word stays 0.
  using tr_wave_detail::LoadWord;
  if (LoadWord(mask_ + 8) == 0 && LoadWord(reference_ + 8) == 0)
    return SearchEachComparing<1>(out, sample, fetch, onEdge);
  return SearchEachComparing<2>(out, sample, fetch, onEdge);
}

template <int kWords, typename Fetch, typename OnEdge>
[[gnu::always_inline]] inline bool cTrWave::SearchEachComparing(int64_t* out, uint8_t* sample, const Fetch& fetch,
                                                                OnEdge& onEdge) {
  SearchState state = LoadSearch();
  // A search never leaves kNoChange as its scan, so only the first one can
  // find it there: then the range holds nothing, and no search is made.
  if (state.scan == tr_wave_detail::kNoChange) {
    if (out) *out = state.scan;
    return true;
  }
  bool finished = true;
  int64_t edge = 0;
  while (Search<kWords>(state, &edge, sample, fetch)) {
    if (out) *out = edge;
    if (!onEdge(edge)) {
      finished = false;
      break;
    }
  }
  if (finished && out) *out = edge;
  StoreSearch(state);
  return finished;
}

template <typename OnEdge>
inline bool cTrWave::ForEachEdge(int64_t* out, uint8_t* sample, OnEdge onEdge) {
  if (throughContext_) return ForEachEdgeThroughContext(out, sample, onEdge);
  return ForEachEdgeThroughFetch(out, sample, onEdge);
}

template <typename OnEdge>
inline bool cTrWave::ForEachEdgeThroughFetch(int64_t* out, uint8_t* sample, OnEdge& onEdge) {
  const FetchCallback callback = settings_ ? settings_->fetch : nullptr;
  if (!callback) {
    if (out) *out = scan_;
    return true;
  }
  return SearchEach(out, sample, [callback](int64_t position, uint8_t* s) { return callback(position, s); }, onEdge);
}

template <typename OnEdge>
inline bool cTrWave::ForEachEdgeThroughContext(int64_t* out, uint8_t* sample, OnEdge& onEdge) {
  const ContextFetchCallback callback = settings_ ? settings_->contextFetch : nullptr;
  void* const context = settings_ ? settings_->callbackContext : nullptr;
  if (!callback) {
    if (out) *out = scan_;
    return true;
  }
  return SearchEach(
      out, sample, [callback, context](int64_t position, uint8_t* s) { return callback(context, position, s); },
      onEdge);
}

}  // namespace lx
