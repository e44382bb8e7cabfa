#include "host/output/pcapng_writer.h"

#include <limits>
#include <stdexcept>

namespace lxhost::pcapng {

namespace {

constexpr uint16_t kMajorVersion = 1;
constexpr uint16_t kMinorVersion = 0;
constexpr uint64_t kSectionLengthUnknown = ~uint64_t{0};
constexpr size_t kBlockFramingBytes = 12;  // type, length, trailing length

constexpr size_t Padding(size_t length) { return (4 - length % 4) % 4; }

void AppendLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

void Options::Add(uint16_t code, const void* value, size_t length) {
  if (length > std::numeric_limits<uint16_t>::max())
    throw std::length_error("pcapng option " + std::to_string(code) + ": " + std::to_string(length) +
                            " bytes do not fit its 16-bit length");
  AppendLittleEndian(bytes_, code, 2);
  AppendLittleEndian(bytes_, length, 2);
  bytes_.append(static_cast<const char*>(value), length);
  bytes_.append(Padding(length), '\0');
}

void Options::AddText(uint16_t code, std::string_view text) { Add(code, text.data(), text.size()); }

void Options::AddU8(uint16_t code, uint8_t value) { Add(code, &value, 1); }

void Options::AddU32(uint16_t code, uint32_t value) {
  std::string bytes;
  AppendLittleEndian(bytes, value, 4);
  Add(code, bytes.data(), bytes.size());
}

void Options::AddU64(uint16_t code, uint64_t value) {
  std::string bytes;
  AppendLittleEndian(bytes, value, 8);
  Add(code, bytes.data(), bytes.size());
}

std::string Options::Encoded() const {
  if (bytes_.empty()) return {};
  std::string encoded = bytes_;
  AppendLittleEndian(encoded, kOptEndOfOptions, 2);
  AppendLittleEndian(encoded, 0, 2);
  return encoded;
}

void BlockWriter::PutU16(uint16_t value) { AppendLittleEndian(out_, value, 2); }

void BlockWriter::PutU32(uint32_t value) { AppendLittleEndian(out_, value, 4); }

void BlockWriter::PutPadded(const uint8_t* data, size_t length) {
  out_.append(reinterpret_cast<const char*>(data), length);
  out_.append(Padding(length), '\0');
}

size_t BlockWriter::Begin(uint32_t type) {
  const size_t start = out_.size();
  PutU32(type);
  PutU32(0);  // the total length, filled in by End
  return start;
}

void BlockWriter::End(size_t start, const Options& options) {
  out_ += options.Encoded();
  const size_t total = out_.size() - start + 4;
  if (total > std::numeric_limits<uint32_t>::max()) {
    out_.resize(start);
    throw std::length_error("pcapng block of " + std::to_string(total) +
                            " bytes does not fit its 32-bit length");
  }
  PutU32(static_cast<uint32_t>(total));
  for (int i = 0; i < 4; ++i) out_[start + 4 + static_cast<size_t>(i)] = static_cast<char>(total >> (8 * i));
}

void BlockWriter::SectionHeader(const Options& options) {
  const size_t start = Begin(kSectionHeaderBlock);
  PutU32(kByteOrderMagic);
  PutU16(kMajorVersion);
  PutU16(kMinorVersion);
  AppendLittleEndian(out_, kSectionLengthUnknown, 8);
  End(start, options);
}

void BlockWriter::InterfaceDescription(uint16_t linkType, uint32_t snapLength, const Options& options) {
  const size_t start = Begin(kInterfaceDescriptionBlock);
  PutU16(linkType);
  PutU16(0);
  PutU32(snapLength);
  End(start, options);
}

void BlockWriter::EnhancedPacket(uint32_t interface, uint64_t timestamp, const uint8_t* data, size_t length,
                                 uint32_t snapLength, const Options& options) {
  if (length > std::numeric_limits<uint32_t>::max() - kBlockFramingBytes)
    throw std::length_error("pcapng packet of " + std::to_string(length) +
                            " bytes does not fit its 32-bit length");
  const size_t captured = length < snapLength ? length : snapLength;
  const size_t start = Begin(kEnhancedPacketBlock);
  PutU32(interface);
  PutU32(static_cast<uint32_t>(timestamp >> 32));
  PutU32(static_cast<uint32_t>(timestamp));
  PutU32(static_cast<uint32_t>(captured));
  PutU32(static_cast<uint32_t>(length));
  PutPadded(data, captured);
  End(start, options);
}

}  // namespace lxhost::pcapng
