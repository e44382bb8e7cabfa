// A decoded item stream: item codes and sample positions, element k of both
// arrays together describing item k. Item k lasts until position k + 1.
#pragma once

#include <algorithm>
#include <cstdint>

#include "decoder/paged_array.h"

namespace lx {

struct ItemStream {
  PagedArray<uint32_t> codes;
  PagedArray<int64_t> positions;

  void Bind(ResultStore* store) {
    codes.Bind(store, kItemCodeStream);
    positions.Bind(store, kPositionStream);
  }
  void Reset() {
    codes.Reset();
    positions.Reset();
  }
  void Append(int64_t position, uint32_t code) {
    positions.Append(position);
    codes.Append(code);
  }
  // Items whose code and position can both be read. The two local arrays
  // only differ when one of them refused an element for want of memory.
  int64_t Count() const {
    if (codes.IsBound()) return codes.Count();
    return std::min(codes.Count(), positions.Count());
  }
  bool IsEmpty() const { return codes.IsEmpty(); }
  // Whether an item was refused since the last Reset (no memory left).
  bool IsTruncated() const { return codes.IsTruncated() || positions.IsTruncated(); }
  uint32_t CodeAt(int64_t index) { return codes.At(index); }
  int64_t PositionAt(int64_t index) { return positions.At(index); }
};

}  // namespace lx
