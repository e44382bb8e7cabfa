// A decoded item stream: item codes and sample positions, element k of both
// arrays together describing item k. Item k lasts until position k + 1.
#pragma once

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
  int64_t Count() const { return codes.Count(); }
  bool IsEmpty() const { return codes.IsEmpty(); }
  uint32_t CodeAt(int64_t index) { return codes.At(index); }
  int64_t PositionAt(int64_t index) { return positions.At(index); }
};

}  // namespace lx
