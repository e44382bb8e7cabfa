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
// The search is written once as a template over the fetch (Search), so that
// the fetch inside the per-run loop is a direct call through the host's
// function pointer, not a virtual call.
#pragma once

#include <cstdint>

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

 protected:
  // One NextEdge over `fetcher`, whose Fetch(position, sample) makes the
  // first fetch and Advance(position, sample) each fetch that moves the
  // search on; both return the new scan position.
  template <typename Fetcher>
  bool Search(int64_t* out, uint8_t* sample, Fetcher& fetcher);

  // Masks `sample` in place and compares it with the reference sample, byte
  // by byte, masking up to and including the first byte that differs. True
  // when all 16 masked bytes equal the reference.
  bool MaskedEqualsReference(uint8_t* sample) const;
  // reference sample := sample AND channel mask, all 16 bytes.
  void StoreMaskedReference(const uint8_t* sample);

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
};

}  // namespace lx
