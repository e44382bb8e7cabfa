// The capture reader: walks the host's capture through a fetch callback and
// reports the sample positions at which the selected channels change level.
//
// The capture is seen as runs of constant samples; one host call is made per
// run, and runs in which only unselected channels change are skipped.
// cTrWave reads through the settings record's fetch callback; cTrWaveLive
// through the context fetch callback, guarding against a host that does not
// advance.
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
  void ClearChannels();
  void SelectChannel(int32_t channel);
  int64_t Position() const { return rangeStart_; }

  // True with *out set to the start of the next run in which a selected
  // channel differs from the last report; false at the end of the range.
  virtual bool NextEdge(int64_t* out, uint8_t* sample);

 protected:
  virtual int64_t Fetch(int64_t position, uint8_t* sample);
  // The fetch that advances the search inside NextEdge.
  virtual int64_t AdvancingFetch(int64_t position, uint8_t* sample, int* stalls);

  SettingsRecord* settings_ = nullptr;
  int64_t rangeStart_ = 0;
  int64_t rangeEnd_ = 0;
  int64_t scan_ = 0;
  int64_t runStart_ = 0;
  uint8_t mask_[kSampleVectorSize] = {};
  bool maskInUse_ = false;
  uint8_t reference_[kSampleVectorSize] = {};
};

class cTrWaveLive : public cTrWave {
 protected:
  int64_t Fetch(int64_t position, uint8_t* sample) override;
  int64_t AdvancingFetch(int64_t position, uint8_t* sample, int* stalls) override;
};

}  // namespace lx
