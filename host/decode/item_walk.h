// The decoded items, and a walk over them from the first to the last that
// keeps the process's resident memory bounded.
//
// The items of a run are as long as its capture (12 bytes per item, about
// 15 MB per second of a loaded bus); the plug-in, and the host's result
// store beyond a bound, hand them over as a mapped spill file. Every output
// reads them front to back, a few items ahead at most, and tells its walk
// how far it got: the walk gives the pages behind it back every
// `itemsPerRelease` items, so that an output holds about that many items
// in memory at a time. Arrays that are not a shared mapping (the items of
// a short run, gathered in memory) are read as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/decode/shared_pages.h"

namespace lxhost {

// The decoded items as the plug-in hands them back: codes and positions,
// `count` of each. Positions do not decrease.
struct ItemSpan {
  const uint32_t* codes = nullptr;
  const int64_t* positions = nullptr;
  size_t count = 0;
};

constexpr size_t kItemsPerRelease = size_t{1} << 16;  // 768 KB of items

class ItemWalk {
 public:
  explicit ItemWalk(const ItemSpan& items, size_t itemsPerRelease = kItemsPerRelease);

  // Every item before `index` has been read and is not read again.
  void Passed(size_t index) {
    if (index >= nextRelease_) Release(index);
  }

 private:
  void Release(size_t index);

  SharedPages codes_;
  SharedPages positions_;
  size_t itemsPerRelease_;
  size_t nextRelease_;
};

}  // namespace lxhost
