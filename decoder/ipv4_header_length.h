// The length of an IPv4 header, from the IHL field of its first byte (the
// low nibble, in 32-bit words). IHL 6 to 15 carries options after the 20
// fixed bytes. IHL 5, an IHL below 5 (not a valid header) and a header
// longer than the bytes at hand all count as the 20 fixed bytes, which are
// the ones the header's fields are read from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

constexpr uint32_t kIpv4FixedHeaderBytes = 20;

constexpr uint32_t Ipv4HeaderLength(uint32_t firstByte, size_t available) {
  constexpr uint32_t kBytesPerWord = 4;
  const uint32_t length = (firstByte & 0x0F) * kBytesPerWord;
  return length > kIpv4FixedHeaderBytes && length <= available ? length : kIpv4FixedHeaderBytes;
}

}  // namespace lx
