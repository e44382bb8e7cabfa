// Frames rebuilt from the decoded items, whichever way the decoder listed
// them, and what the pcapng file says about each: its error flags and
// comments.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/output/frame_problems.h"
#include "host/output/item_frames.h"
#include "host/output/pcapng_writer.h"
#include "host/synth/crc32.h"

namespace {

using lxhost::FrameEnd;
using lxhost::ItemFrames;
using Bytes = std::vector<uint8_t>;
namespace pcapng = lxhost::pcapng;

constexpr uint8_t kDataGroups[16] = {0x1E, 0x09, 0x14, 0x15, 0x0A, 0x0B, 0x0E, 0x0F,
                                     0x12, 0x13, 0x16, 0x17, 0x1A, 0x1B, 0x1C, 0x1D};

// Destination to the end of a 46-byte payload of an IPv4 frame.
Bytes MacBytes() {
  Bytes b = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02, 0x08, 0x00};
  for (int i = 0; i < 46; ++i) b.push_back(static_cast<uint8_t>(0x45 + i * 3));
  return b;
}

Bytes Fcs(const Bytes& mac) {  // as received: least significant byte first
  const uint32_t c = lxhost::synth::Crc32(mac.data(), mac.size());
  return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
          static_cast<uint8_t>(c >> 24)};
}

Bytes WithFcs(Bytes mac) {
  const Bytes fcs = Fcs(mac);
  mac.insert(mac.end(), fcs.begin(), fcs.end());
  return mac;
}

Bytes Wire(const Bytes& packet, Bytes preamble = {0x55, 0x55, 0x55, 0x55, 0x55, 0xD5}) {
  preamble.insert(preamble.end(), packet.begin(), packet.end());
  return preamble;
}

struct Items {
  std::vector<uint32_t> codes;
  std::vector<int64_t> positions;
  int64_t next = 100;
  Items& Add(uint32_t code) {
    codes.push_back(code);
    positions.push_back(next);
    next += 40;
    return *this;
  }
  Items& Ssd() { return Add(0x10E00018).Add(0x10E00018).Add(0x20E00004).Add(0x20E00004); }
  // The Ethernet view: FCS items as the decoder orders them.
  Items& MacView(const Bytes& mac, const Bytes& fcs, bool fcsInByteOrder, bool fcsGood = true) {
    Add(0xD1A00000).Add(0xD2A00000);
    for (size_t i = 0; i < 6; ++i) Add(0xD4000000 | mac[i]);
    for (size_t i = 6; i < 12; ++i) Add(0xD3000000 | mac[i]);
    Add(0xD5200000 | mac[12]).Add(0xD5100000 | (mac[12] << 8 | mac[13]));
    Add(0xDB000011).Add(0xDC200000).Add(0xDC100030).Add(0xD920000A).Add(0xDA10000B);  // IPv4 fields
    for (size_t i = 14; i < mac.size(); ++i) Add((i < 34 ? 0xDD000000 : 0xD6000000) | mac[i]);
    const uint32_t kind = fcsGood ? 0xD7000000 : 0xD8000000;
    for (int i = 0; i < 4; ++i) Add(kind | fcs[static_cast<size_t>(fcsInByteOrder ? i : 3 - i)]);
    return *this;
  }
  Items& ByteList(const Bytes& wire) {
    for (size_t i = 0; i < wire.size(); ++i) Add((i % 8 == 0 ? 0xD6A00000 : 0xD6000000) | wire[i]);
    return *this;
  }
  Items& CodeGroups(const Bytes& wire, bool extraNibble = false) {
    for (uint8_t byte : wire)
      for (uint8_t nibble : {static_cast<uint8_t>(byte & 0xF), static_cast<uint8_t>(byte >> 4)})
        Add(0xF0000000 | kDataGroups[(nibble + 5) % 16] << 8 | nibble << 4 | ((nibble + 5) % 16));
    if (extraNibble) Add(0xF0001E00);
    return *this;
  }
  Items& EsdOk() { return Add(0x50E00000).Add(0x60E00000); }
  Items& Gap() { return Add(0x00000000); }
};

ItemFrames Rebuild(const Items& items, bool fcsInByteOrder = false) {
  return lxhost::FramesFromItems(items.codes.data(), items.positions.data(), items.codes.size(), fcsInByteOrder);
}

const Bytes kMac = MacBytes();
const Bytes kPacket = WithFcs(kMac);

Bytes BadFcsPacket() {
  Bytes packet = kPacket;
  packet.back() ^= 0xFF;
  return packet;
}

std::string FcsMismatch(const Bytes& packet) {
  const size_t n = packet.size();
  const uint32_t received = packet[n - 4] | packet[n - 3] << 8 | packet[n - 2] << 16 |
                            static_cast<uint32_t>(packet[n - 1]) << 24;
  char text[80];
  std::snprintf(text, sizeof text, "FCS mismatch: received 0x%08X, computed 0x%08X", received,
                lxhost::synth::Crc32(packet.data(), n - 4));
  return text;
}

struct FrameCase {
  const char* name;
  std::function<Items()> items;
  bool fcsInByteOrder;
  Bytes packet;
  FrameEnd end;
  uint32_t flags;
  std::vector<std::string> comments;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class PcapngFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PcapngFrame, BytesEndFlagsAndComments) {
  const FrameCase& c = GetParam();
  const Items items = c.items();
  const ItemFrames rebuilt = Rebuild(items, c.fcsInByteOrder);
  ASSERT_EQ(rebuilt.frames.size(), 1u);
  EXPECT_EQ(rebuilt.withoutBytes, 0u);
  const lxhost::ItemFrame& frame = rebuilt.frames[0];
  EXPECT_EQ(frame.position, items.positions[4]) << "the first item after the SSD";
  EXPECT_EQ(frame.bytes, c.packet);
  EXPECT_EQ(frame.end, c.end);
  const lxhost::FrameProblems problems = lxhost::ProblemsOf(frame);
  EXPECT_EQ(problems.flags, c.flags) << std::hex << problems.flags;
  EXPECT_EQ(problems.comments, c.comments);
}

constexpr uint32_t kTooShort = pcapng::kFlagPacketTooShort;
constexpr uint32_t kSymbol = pcapng::kFlagSymbolError;
constexpr uint32_t kCrc = pcapng::kFlagCrcError;
const Bytes kCut(kPacket.begin(), kPacket.begin() + 24);

INSTANTIATE_TEST_SUITE_P(
    Endings, PcapngFrame,
    ::testing::Values(
        FrameCase{"ethernet_view", [] { return Items().Ssd().MacView(kMac, Fcs(kMac), false).EsdOk().Gap(); },
                  false, kPacket, FrameEnd::EsdOk, 0, {}},
        FrameCase{"ethernet_view_fcs_in_byte_order",
                  [] { return Items().Ssd().MacView(kMac, Fcs(kMac), true).EsdOk().Gap(); }, true, kPacket,
                  FrameEnd::EsdOk, 0, {}},
        FrameCase{"ethernet_view_bad_fcs",
                  [] {
                    const Bytes bad = BadFcsPacket();
                    return Items().Ssd().MacView(kMac, Bytes(bad.end() - 4, bad.end()), false, false).EsdOk().Gap();
                  },
                  false, BadFcsPacket(), FrameEnd::EsdOk, kCrc, {FcsMismatch(BadFcsPacket())}},
        FrameCase{"burst_frame_closed_by_r_r",
                  [] { return Items().Ssd().MacView(kMac, Fcs(kMac), false).Add(0x70A00000).Add(0x60A00000).Gap(); },
                  false, kPacket, FrameEnd::EsdOk, 0, {}},
        FrameCase{"byte_list", [] { return Items().Ssd().ByteList(Wire(kPacket)).EsdOk().Gap(); }, false, kPacket,
                  FrameEnd::EsdOk, 0, {}},
        FrameCase{"byte_list_bad_preamble",
                  [] { return Items().Ssd().ByteList(Wire(kPacket, {0x55, 0x55, 0x55, 0x54, 0x55, 0xD5})).EsdOk().Gap(); },
                  false, kPacket, FrameEnd::EsdOk, pcapng::kFlagPreambleError, {"preamble byte 4 is 0x54, not 0x55"}},
        FrameCase{"byte_list_bad_sfd",
                  [] { return Items().Ssd().ByteList(Wire(kPacket, {0x55, 0x55, 0x55, 0x55, 0x55, 0xD4})).EsdOk().Gap(); },
                  false, kPacket, FrameEnd::EsdOk, pcapng::kFlagStartFrameDelimiterError, {"SFD 0xD4, not 0xD5"}},
        FrameCase{"byte_list_ended_by_esderr",
                  [] { return Items().Ssd().ByteList(Wire(kPacket)).Add(0x50A00000).Add(0x40A00000).Gap(); }, false,
                  kPacket, FrameEnd::EsdErr, kSymbol, {"ended by ESDERR: the sender flagged an error"}},
        FrameCase{"code_groups_ended_by_esdbrs",
                  [] { return Items().Ssd().CodeGroups(Wire(kPacket)).Add(0x70A00000).Gap(); }, false, kPacket,
                  FrameEnd::EsdBrs, kTooShort, {"ESDBRS after 64 bytes"}},
        FrameCase{"code_groups_cut_by_a_group_not_in_the_table",
                  [] { return Items().Ssd().CodeGroups(Wire(kCut)).Add(0xE0000500).Gap(); }, false, kCut,
                  FrameEnd::NotInTable, kSymbol | kTooShort | kCrc,
                  {"code group 0x05 not in the table after byte 24", FcsMismatch(kCut)}},
        FrameCase{"code_groups_cut_by_esdjab",
                  [] { return Items().Ssd().CodeGroups(Wire(kCut)).Add(0x50A00000).Add(0x80A00000).Gap(); }, false,
                  kCut, FrameEnd::EsdJab, kTooShort | kCrc,
                  {"ESDJAB after 24 bytes: the sender's jabber timer cut it off", FcsMismatch(kCut)}},
        FrameCase{"code_groups_cut_by_a_line_error", [] { return Items().Ssd().CodeGroups(Wire(kCut)).Gap(); }, false,
                  kCut, FrameEnd::BrokenOff, kTooShort | kCrc,
                  {"broken off after 24 bytes by a line error", FcsMismatch(kCut)}},
        FrameCase{"code_groups_ended_by_esd_alone",
                  [] { return Items().Ssd().CodeGroups(Wire(kPacket)).Add(0x50A00000).Gap(); }, false, kPacket,
                  FrameEnd::EsdAlone, kTooShort, {"ESD without R or K after 64 bytes"}},
        FrameCase{"code_groups_with_a_misplaced_t",
                  [] { return Items().Ssd().CodeGroups(Wire(kCut)).Add(0xF0500D00).Gap(); }, false, kCut,
                  FrameEnd::Misplaced, kSymbol | kTooShort | kCrc,
                  {"code group 0x0D in the wrong place after byte 24", FcsMismatch(kCut)}},
        FrameCase{"code_groups_with_a_misplaced_data_group",
                  [] { return Items().Ssd().CodeGroups(Wire(kCut)).Add(0xF1A01E00).Gap(); }, false, kCut,
                  FrameEnd::Misplaced, kSymbol | kTooShort | kCrc,
                  {"code group 0x1E in the wrong place after byte 24", FcsMismatch(kCut)}},
        FrameCase{"code_groups_cut_by_an_ssd", [] { return Items().Ssd().CodeGroups(Wire(kCut)).Add(0x20400004).Gap(); },
                  false, kCut, FrameEnd::SsdInFrame, kSymbol | kTooShort | kCrc,
                  {"SSD inside the frame after byte 24", FcsMismatch(kCut)}},
        FrameCase{"code_groups_with_an_odd_nibble", [] { return Items().Ssd().CodeGroups(Wire(kCut), true).Gap(); },
                  false, kCut, FrameEnd::BrokenOff, kTooShort | kCrc,
                  {"broken off after 24 bytes by a line error", FcsMismatch(kCut)}},
        FrameCase{"ended_in_the_preamble", [] { return Items().Ssd().CodeGroups({0x55, 0x55, 0x55}).Gap(); }, false,
                  {}, FrameEnd::BrokenOff, kTooShort,
                  {"broken off after 0 bytes by a line error", "ended in the preamble after 3 bytes"}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(PcapngFrames, AFrameWhoseBytesTheItemsDoNotListIsCountedNotLost) {
  // An ESDERR listed as its symbols only, then a good frame right after it.
  Items items;
  items.Add(0x10400018).Add(0x10400018).Add(0x20400004).Add(0x20400004).Add(0x50400000).Add(0x40000000);
  items.Ssd().MacView(kMac, Fcs(kMac), false).EsdOk().Gap();
  const ItemFrames rebuilt = Rebuild(items);
  EXPECT_EQ(rebuilt.withoutBytes, 1u);
  ASSERT_EQ(rebuilt.frames.size(), 1u);
  EXPECT_EQ(rebuilt.frames[0].bytes, kPacket);
  EXPECT_EQ(rebuilt.frames[0].end, FrameEnd::EsdOk);
}

TEST(PcapngFrames, SymbolsOutsideFramesAreNoFrames) {
  Items items;
  items.Gap().Add(0x30C00000).Add(0x30000000).Gap();   // BEACONs
  items.Add(0x10400018).Add(0x10400018).Gap();         // COMMIT
  items.Add(0xE0000500).Gap();                         // a NIT while hunting
  items.Add(0x20400004).Gap();                         // an unexpected H
  items.Add(0x10400018).Add(0x50400000).Add(0x60400000).Gap();  // a burst's end without a frame
  const ItemFrames rebuilt = Rebuild(items);
  EXPECT_TRUE(rebuilt.frames.empty());
  EXPECT_EQ(rebuilt.withoutBytes, 0u);
}

TEST(PcapngFrames, FramesOneAfterAnotherKeepTheirOwnBytesAndEnds) {
  Items items;
  items.Ssd().CodeGroups(Wire(kPacket)).Add(0x70A00000).Gap();
  items.Ssd().MacView(kMac, Fcs(kMac), false).EsdOk().Gap();
  items.Ssd().CodeGroups(Wire(kCut)).Add(0xE0001900).Gap();
  const ItemFrames rebuilt = Rebuild(items);
  ASSERT_EQ(rebuilt.frames.size(), 3u);
  EXPECT_EQ(rebuilt.frames[0].end, FrameEnd::EsdBrs);
  EXPECT_EQ(rebuilt.frames[1].end, FrameEnd::EsdOk);
  EXPECT_EQ(rebuilt.frames[2].end, FrameEnd::NotInTable);
  EXPECT_EQ(rebuilt.frames[2].endGroup, 0x19);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(rebuilt.frames[i].bytes, kPacket) << i;
  EXPECT_EQ(rebuilt.frames[2].bytes, kCut);
  EXPECT_LT(rebuilt.frames[0].position, rebuilt.frames[1].position);
}

}  // namespace
