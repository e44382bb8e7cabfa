// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final XOR all ones), by a table of 256 entries built at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lx {

namespace crc32_detail {
constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
    table[i] = crc;
  }
  return table;
}
}  // namespace crc32_detail

constexpr std::array<uint32_t, 256> kCrc32Table = crc32_detail::MakeTable();

inline uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) crc = kCrc32Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace lx
