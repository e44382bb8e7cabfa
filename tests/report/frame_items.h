// Test helpers: item streams as the line decoder writes them for one frame
// (the Ethernet view with its row marks), and a reader of report lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/ipv4_header_length.h"
#include "decoder/item_codes.h"
#include "decoder/item_stream.h"

namespace lxtest {

// The fields of one Ethernet frame and the view options it is shown with.
struct MacFrameFields {
  std::vector<uint8_t> destination = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  std::vector<uint8_t> source = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  uint16_t lengthType = 0x88B5;
  std::vector<uint8_t> payload;       // every byte between length/type and FCS
  std::vector<uint8_t> fcs = {0xA1, 0xB2, 0xC3, 0xD4};  // in item order
  bool fcsMatched = true;
  bool transportHeader = false;        // option word 1 bit 17
  uint32_t bytesPerRow = 8;
  uint32_t dataLimit = 4096;
};

// Appends the items of one frame, positions rising by 10 from `position`;
// returns the position after the frame.
inline int64_t AppendMacFrame(lx::ItemStream& stream, int64_t position, const MacFrameFields& f) {
  using namespace lx::item;
  auto add = [&](uint32_t code) { stream.Append(position, code); };
  auto next = [&](uint32_t code) {
    add(code);
    position += 10;
  };
  for (uint32_t code : {kCommit, kCommit, kSsdH, kSsdH}) next(code | kCopied);
  next(FrameByteCode(ByteField::Preamble, kRowStart | kFieldFirst, 0));
  next(FrameByteCode(ByteField::Sfd, kRowStart | kFieldFirst, 0));
  auto address = [&](ByteField field, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      add(FrameByteCode(field, (i == 0 ? kFieldFirst : 0) | (i + 1 == bytes.size() ? kFieldLast : 0), bytes[i]));
    position += 60;
  };
  address(ByteField::Destination, f.destination);
  address(ByteField::Source, f.source);
  add(FrameByteCode(ByteField::LengthType, kFieldFirst, f.lengthType >> 8));
  add(kFrameByte | (static_cast<uint32_t>(ByteField::LengthType) << 24) | kFieldLast | f.lengthType);
  size_t skip = 0;
  if (f.lengthType == 0x0800 && f.payload.size() >= 20) {
    const auto& p = f.payload;
    add(FrameByteCode(ByteField::Ipv4Protocol, 0, p[9]));
    add(FrameByteCode(ByteField::Ipv4TotalLength, kFieldFirst, p[2]));
    add(FrameByteCode(ByteField::Ipv4TotalLength, kFieldLast, p[3]));
    for (int i = 0; i < 4; ++i)
      add(FrameByteCode(ByteField::Ipv4Source, (i == 0 ? kFieldFirst : 0) | (i == 3 ? kFieldLast : 0), p[12 + i]));
    for (int i = 0; i < 4; ++i)
      add(FrameByteCode(ByteField::Ipv4Destination, (i == 0 ? kFieldFirst : 0) | (i == 3 ? kFieldLast : 0),
                        p[16 + i]));
    if (!f.transportHeader) skip = lx::Ipv4HeaderLength(p[0], p.size());
  }
  position += 20;
  const size_t m = f.payload.size();
  for (size_t k = 0; k < m; ++k) {
    const uint8_t b = f.payload[k];
    if (k < skip) {
      next(FrameByteCode(ByteField::HiddenData, 0, b));
      continue;
    }
    const size_t j = k - skip;
    const uint32_t R = f.bytesPerRow, L = f.dataLimit;
    if (j >= L) {
      next(FrameByteCode(ByteField::HiddenData, 0, b));
      continue;
    }
    const bool lastShown = j + 1 == std::min<size_t>(m - skip, L);
    uint32_t flags = j % R == 0 ? (j == 0 ? kFieldFirst : (kRowStart | kFieldFirst)) : 0;
    if (lastShown)
      flags |= kFieldLast;
    else if (j % R == R - 1)
      flags = kRowEndLast;
    next(FrameByteCode(ByteField::Data, flags, b));
  }
  const ByteField fcs = f.fcsMatched ? ByteField::FcsGood : ByteField::FcsBad;
  for (size_t i = 0; i < 4; ++i)
    add(FrameByteCode(fcs, i == 0 ? kFieldFirst : i == 3 ? kRowEndLast : 0, f.fcs[i]));
  position += 40;
  next(kEsdHb | kCopied);
  next(kEsdOk | kCopied);
  next(kGap);
  return position;
}

// One report row line, read back.
struct Row {
  int64_t clock = 0;
  std::vector<std::string> cells;  // unquoted; an empty cell reads as ""
  std::vector<int> pairs;          // the colour pair of each column
};

inline bool ParseRow(const std::string& line, Row* row) {
  if (line.compare(0, 4, "|@01") != 0) return false;
  const size_t marker = line.find("|@", 4);
  if (marker == std::string::npos) return false;
  row->pairs.clear();
  for (size_t i = 4; i + 1 < marker; i += 2) {
    const char c = line[i];
    const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
    row->pairs.push_back((digit - 2) / 2);
  }
  size_t i = marker + 2;
  const size_t comma = line.find(',', i);
  row->clock = std::stoll(line.substr(i, (comma == std::string::npos ? line.size() - 2 : comma) - i));
  row->cells.clear();
  if (comma == std::string::npos) return true;
  i = comma + 1;
  while (i < line.size() && line[i] == '"') {
    std::string cell;
    ++i;
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      cell += line[i++];
    }
    ++i;  // closing quote
    row->cells.push_back(cell == " " ? "" : cell);
    if (i < line.size() && line[i] == ',') ++i;
  }
  return true;
}

}  // namespace lxtest
