// The one reader of wire fields (the frame assembler's IPv4 header, the
// payload dissector): big-endian, bounds-checked. A read that would pass the end fails and consumes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx {

class BigEndianReader {
 public:
  BigEndianReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  size_t Remaining() const { return size_ - offset_; }
  size_t Offset() const { return offset_; }

  bool ReadU8(uint8_t* value) { return ReadUnsigned(1, value); }
  bool ReadU16(uint16_t* value) { return ReadUnsigned(2, value); }
  bool ReadU24(uint32_t* value) { return ReadUnsigned(3, value); }
  bool ReadU32(uint32_t* value) { return ReadUnsigned(4, value); }
  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    offset_ += count;
    return true;
  }
  // A reader over the next `count` bytes, which this one consumes.
  bool Sub(size_t count, BigEndianReader* part) {
    if (count > Remaining()) return false;
    *part = BigEndianReader(data_ + offset_, count);
    offset_ += count;
    return true;
  }
  // The unread bytes (null when none are left).
  const uint8_t* Here() const { return Remaining() ? data_ + offset_ : nullptr; }

 private:
  template <typename T>
  bool ReadUnsigned(size_t width, T* value) {
    if (width > Remaining()) return false;
    T result = 0;
    for (size_t i = 0; i < width; ++i) result = static_cast<T>((result << 8) | data_[offset_ + i]);
    offset_ += width;
    *value = result;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace lx
