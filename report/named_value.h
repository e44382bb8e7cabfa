// Constant tables of {value, "Text"} and the one lookup over them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

struct NamedValue {
  uint32_t value;
  const char* text;
};

// The text of the first row with `value`, or `fallback`.
template <size_t N>
constexpr const char* LookupName(const NamedValue (&table)[N], uint32_t value,
                                 const char* fallback = nullptr) {
  for (const NamedValue& row : table)
    if (row.value == value) return row.text;
  return fallback;
}

}  // namespace lx
