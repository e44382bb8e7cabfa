// Appends big-endian wire fields to a byte vector; Patch16 rewrites a
// field already written (a length or checksum), checked against the size.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace lxhost::synth {

class WireWriter {
 public:
  void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) { U8(v >> 8), U8(v); }
  void U24(uint32_t v) { U8(v >> 16), U16(v); }
  void U32(uint32_t v) { U16(v >> 16), U16(v); }
  void Bytes(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
  void Patch16(size_t offset, uint32_t v) {
    if (offset + 2 > bytes_.size()) throw std::out_of_range("WireWriter::Patch16 past the end");
    bytes_[offset] = static_cast<uint8_t>(v >> 8);
    bytes_[offset + 1] = static_cast<uint8_t>(v);
  }
  void Patch32(size_t offset, uint32_t v) { Patch16(offset, v >> 16), Patch16(offset + 2, v); }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace lxhost::synth
