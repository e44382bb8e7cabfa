// Lookups in the host's constant tables (names of signals, formats, kinds,
// file types, keywords): the first entry whose field equals a key, or null.
#pragma once

#include <iterator>
#include <string_view>
#include <type_traits>

namespace lxhost {

template <typename Table, typename Entry, typename Field, typename Key>
constexpr const Entry* FindBy(const Table& table, Field Entry::*field, const Key& key) {
  for (const Entry& e : table)
    if (e.*field == key) return &e;
  return nullptr;
}

// The entry spelt `text`, for tables whose entries name themselves in `text`.
template <typename Table>
constexpr auto FindByText(const Table& table, std::string_view text) {
  using Entry = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(table))>>;
  return FindBy(table, &Entry::text, text);
}

}  // namespace lxhost
