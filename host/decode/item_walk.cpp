#include "host/decode/item_walk.h"

namespace lxhost {

ItemWalk::ItemWalk(const ItemSpan& items, size_t itemsPerRelease)
    : codes_(items.codes, items.count * sizeof(uint32_t)),
      positions_(items.positions, items.count * sizeof(int64_t)),
      itemsPerRelease_(itemsPerRelease > 0 ? itemsPerRelease : 1),
      nextRelease_(itemsPerRelease_) {}

void ItemWalk::Release(size_t index) {
  codes_.Release(index * sizeof(uint32_t));
  positions_.Release(index * sizeof(int64_t));
  nextRelease_ = index + itemsPerRelease_;
}

}  // namespace lxhost
