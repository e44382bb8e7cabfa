// One item of a decoded item stream as the tests see it: its position and
// its item code.
#pragma once

#include <cstdint>
#include <ostream>

namespace lx::testing {

struct Item {
  int64_t position;
  uint32_t code;
  bool operator==(const Item& o) const { return position == o.position && code == o.code; }
  bool operator!=(const Item& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Item& item) {
  return os << "(" << item.position << ", 0x" << std::hex << item.code << std::dec << ")";
}

}  // namespace lx::testing
