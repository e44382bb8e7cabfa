// The frame assembler on its own: nibbles in, items and packets out through
// its two outputs (a line output over a local item stream and a recording
// packet sink), with no capture, bit recovery or symbol decoder around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoder/frame_assembler.h"
#include "decoder/item_codes.h"
#include "frame/host_records.h"
#include "host/synth/crc32.h"

namespace {

using lx::item::ByteField;
using std::vector;

constexpr int64_t kFirstNibble = 100;
constexpr int64_t kNibbleSpacing = 10;
constexpr size_t kDestinationOffset = 6;  // leading bytes, preamble, SFD

struct Packet {
  vector<uint8_t> bytes;
  int64_t position;
};

class RecordingSink : public lx::PacketSink {
 public:
  explicit RecordingSink(bool wanted) : wanted_(wanted) {}
  bool PacketsWanted() const override { return wanted_; }
  void WritePacket(const uint8_t* data, size_t size, int64_t position) override {
    packets.push_back({vector<uint8_t>(data, data + size), position});
  }
  vector<Packet> packets;

 private:
  bool wanted_;
};

// Three leading bytes, the rest of the preamble, SFD, a frame of 46 counting
// payload bytes and its FCS (least significant byte first); `damage` edits
// the result.
vector<uint8_t> WireFrame(void (*damage)(vector<uint8_t>&)) {
  vector<uint8_t> mac = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x88, 0xB5};
  for (uint8_t i = 0; i < 46; ++i) mac.push_back(i);
  const uint32_t crc = lxhost::synth::Crc32(mac.data(), mac.size());
  vector<uint8_t> wire(kDestinationOffset + mac.size() + 4, 0x55);
  wire[kDestinationOffset - 1] = 0xD5;
  std::copy(mac.begin(), mac.end(), wire.begin() + kDestinationOffset);
  for (size_t i = 0; i < 4; ++i) wire[kDestinationOffset + mac.size() + i] = static_cast<uint8_t>(crc >> (8 * i));
  if (damage) damage(wire);
  return wire;
}

struct AloneCase {
  const char* name;
  void (*damage)(vector<uint8_t>&);
  uint32_t option1;
  bool packetsWanted;
  bool packetWritten;  // then from the destination address to the payload's end
  ByteField fcsKind;   // of the four FCS items; Data: a plain byte list
};

class FrameAssemblerAlone : public testing::TestWithParam<AloneCase> {};

TEST_P(FrameAssemblerAlone, WritesTheItemsAndThePacketOfAGoodFrame) {
  const AloneCase& c = GetParam();
  lx::ItemStream main;
  const int64_t edge = 5000;
  lx::LineOutput out(main, edge);
  out.BeginRun(10000);
  RecordingSink sink(c.packetsWanted);
  lx::FrameAssembler frames(out, sink);
  frames.Setup(c.option1, 0);

  const vector<uint8_t> wire = WireFrame(c.damage);
  int64_t position = kFirstNibble;
  for (uint8_t byte : wire) {
    frames.AddNibble(byte & 0xF, position);
    frames.AddNibble(byte >> 4, position + kNibbleSpacing);
    position += 2 * kNibbleSpacing;
  }
  lx::ItemStream symbols;
  for (uint32_t code : {lx::item::kCommit, lx::item::kCommit, lx::item::kSsdH, lx::item::kSsdH})
    symbols.Append(0, code);
  symbols.Append(position, lx::item::kEsdHb);
  symbols.Append(position + 50, lx::item::kEsdOk);
  frames.Complete(symbols);

  ASSERT_EQ(sink.packets.size(), c.packetWritten ? 1u : 0u);
  if (c.packetWritten) {
    EXPECT_EQ(sink.packets[0].bytes, vector<uint8_t>(wire.begin() + kDestinationOffset, wire.end() - 4));
    EXPECT_EQ(sink.packets[0].position, kFirstNibble + 2 * kNibbleSpacing * static_cast<int64_t>(kDestinationOffset));
  }
  size_t fcsItems = 0, dataItems = 0;
  for (int64_t i = 0; i < main.Count(); ++i) {
    const uint32_t code = main.CodeAt(i);
    if (lx::item::KindOf(code) != lx::item::Kind::FrameByte) continue;
    const auto field = static_cast<ByteField>(lx::item::SubKindOf(code));
    fcsItems += field == c.fcsKind;
    dataItems += field == ByteField::Data;
  }
  if (c.fcsKind == ByteField::Data) {
    EXPECT_EQ(dataItems, wire.size());  // every byte listed
  } else {
    EXPECT_EQ(fcsItems, 4u);
  }
  EXPECT_EQ(main.CodeAt(main.Count() - 1), lx::item::kGap);
  EXPECT_EQ(main.PositionAt(main.Count() - 1), edge);  // the gap at the current edge
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameAssemblerAlone,
    testing::Values(
        AloneCase{"ByteListNeitherCheckedNorExported", nullptr, 0, false, false, ByteField::Data},
        AloneCase{"ExportedWithoutTheEthernetView", nullptr, 0, true, true, ByteField::Data},
        AloneCase{"EthernetViewWithAGoodFcs", nullptr, lx::option1::kShowMacData, false, false, ByteField::FcsGood},
        AloneCase{"EthernetViewAndExport", nullptr, lx::option1::kShowMacData, true, true, ByteField::FcsGood},
        AloneCase{"BadFcsIsExportedAndShownBad", [](vector<uint8_t>& w) { w.back() ^= 1; },
                  lx::option1::kShowMacData, true, true, ByteField::FcsBad},
        AloneCase{"PayloadByteChangedFailsTheFcs", [](vector<uint8_t>& w) { w[30] ^= 0x80; },
                  lx::option1::kShowMacData, false, false, ByteField::FcsBad},
        AloneCase{"WrongPreambleIsAByteList", [](vector<uint8_t>& w) { w[4] = 0x54; },
                  lx::option1::kShowMacData, true, false, ByteField::Data},
        AloneCase{"WrongSfdIsAByteList", [](vector<uint8_t>& w) { w[5] = 0xD4; }, 0, true, false, ByteField::Data},
        AloneCase{"TooShortForHeaderAndFcsIsAByteList", [](vector<uint8_t>& w) { w.resize(23); },
                  lx::option1::kShowMacData, true, false, ByteField::Data}),
    [](const testing::TestParamInfo<AloneCase>& info) { return std::string(info.param.name); });

}  // namespace
