// The line decoder's output: the main item stream, with the position of the
// last item written and of the edge the decoder is at, which is where an
// item "at the current edge" goes.
#pragma once

#include <cstdint>

#include "decoder/item_stream.h"

namespace lx {

class LineOutput {
 public:
  // `edge` is the decoder's current edge, which the capture reader updates.
  LineOutput(ItemStream& main, const int64_t& edge) : main_(main), edge_(edge) {}

  void BeginRun(int64_t rangeEnd) { rangeEnd_ = rangeEnd; }

  // Every append to the main item stream goes through here, so that the
  // last position is known without asking a bound store.
  void Append(int64_t position, uint32_t code) {
    main_.Append(position, code);
    lastPosition_ = position;
  }
  int64_t LastPosition() const { return lastPosition_; }

  // Where a gap "at the current edge" goes: the edge, or the range end when
  // the reader's last edge lies beyond it, so that no item follows the
  // run's closing (range end, 0).
  int64_t GapPosition() const { return edge_ < rangeEnd_ ? edge_ : rangeEnd_; }

 private:
  ItemStream& main_;
  const int64_t& edge_;
  int64_t rangeEnd_ = 0;
  int64_t lastPosition_ = 0;
};

}  // namespace lx
