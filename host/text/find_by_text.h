// The entry of a constant table whose `text` member equals `text`, or null:
// the tables that name keywords, units and formats by their spelling.
#pragma once

#include <cstddef>
#include <string_view>

namespace lxhost {

template <typename Entry, size_t N>
constexpr const Entry* FindByText(const Entry (&table)[N], std::string_view text) {
  for (const Entry& e : table)
    if (e.text == text) return &e;
  return nullptr;
}

}  // namespace lxhost
