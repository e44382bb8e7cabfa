// Constant tables of {value, "Text"} and the one lookup over them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

struct NamedValue {
  uint32_t value;
  const char* text;
};

// The first row of `table` whose `value` member is `value`, or null: the one
// search, also for tables whose rows carry more than one text.
template <typename Row, size_t N>
constexpr const Row* FindRow(const Row (&table)[N], uint32_t value) {
  for (const Row& row : table)
    if (row.value == value) return &row;
  return nullptr;
}

// The text of the first row with `value`, or `fallback`.
template <size_t N>
constexpr const char* LookupName(const NamedValue (&table)[N], uint32_t value,
                                 const char* fallback = nullptr) {
  const NamedValue* row = FindRow(table, value);
  return row ? row->text : fallback;
}

}  // namespace lx
