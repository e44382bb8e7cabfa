#include "frame/vm_xbase_t1s.h"

#include "frame/tr_wave.h"

namespace lx {

namespace {
constexpr uint32_t kReflectedCrcPolynomial = 0xEDB88320;

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedCrcPolynomial : crc >> 1;
    table[i] = crc;
  }
  return table;
}
}  // namespace

void FrameAssembly::Clear() {
  std::vector<int64_t> keepPayloadPositions = std::move(payloadPositions);
  std::vector<uint32_t> keepPayloadBytes = std::move(payloadBytes);
  std::vector<int64_t> keepFramePositions = std::move(framePositions);
  std::vector<uint32_t> keepFrameBytes = std::move(frameBytes);
  *this = FrameAssembly{};
  // The lists keep their capacity, so frames after the first allocate nothing.
  payloadPositions = std::move(keepPayloadPositions);
  payloadBytes = std::move(keepPayloadBytes);
  framePositions = std::move(keepFramePositions);
  frameBytes = std::move(keepFrameBytes);
  payloadPositions.clear();
  payloadBytes.clear();
  framePositions.clear();
  frameBytes.clear();
}

VmXBase_T1S::VmXBase_T1S() : crcTable_(MakeCrcTable()) {}

// Members go in reverse order: the PCAP writer (closing its file), the report
// mapping handle, the reader, then the streams with their spill files.
VmXBase_T1S::~VmXBase_T1S() {
  if (pcap_.isOpen()) pcap_.close();
  reportMapping_.reset();
}

uint32_t VmXBase_T1S::Crc32(const uint8_t* data, size_t length) const {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) crc = crcTable_[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace lx
