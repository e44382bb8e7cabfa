// A bounds-checked little-endian writer over a fixed-size byte buffer: the
// one way the PCAP header and record fields are laid out. A value that does
// not fit is refused whole, and the writer remembers that it failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lx {

template <size_t Capacity>
class LittleEndianWriter {
 public:
  bool PutU16(uint16_t value) { return Put(value, 2); }
  bool PutU32(uint32_t value) { return Put(value, 4); }
  bool PutI32(int32_t value) { return Put(static_cast<uint32_t>(value), 4); }

  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return size_; }
  // True when every value so far fitted and the buffer is exactly full.
  bool Complete() const { return ok_ && size_ == Capacity; }

 private:
  bool Put(uint64_t value, size_t width) {
    if (!ok_ || width > Capacity - size_) {
      ok_ = false;
      return false;
    }
    for (size_t i = 0; i < width; ++i) bytes_[size_++] = static_cast<uint8_t>(value >> (8 * i));
    return true;
  }

  std::array<uint8_t, Capacity> bytes_{};
  size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace lx
