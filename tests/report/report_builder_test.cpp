// The report row builders over item streams written straight into a
// decoder object's main stream, and the two report drivers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "frame/entry_points.h"
#include "frame/vm_xbase_t1s.h"
#include "platform/shared_mapping.h"
#include "tests/report/frame_items.h"
#include "tests/report/report_sink.h"

namespace {

using namespace lx::item;
using lx::option1::kDisplay5B;
using lx::option1::kHideBeacon;
using lx::option1::kMacOnEachRow;
using lx::option1::kShowMacData;
using lx::option1::kShowSync;
using lx::option1::kTransportHeader;
using lxtest::Row;

constexpr int kSpecial = 0, kMacDst = 1, kMacSrc = 2, kEtherType = 3, kTotalLength = 4, kProtocol = 5,
              kIpSrc = 6, kIpDst = 7, kData = 8, kFcs = 9, kInfo = 10;
constexpr int kPhyData = 1, kPhyInfo = 2;

class ReportBuilderTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = lxtest::ZeroedSettings();
    settings_->rowCallback = &lxtest::CollectRow;
    settings_->abortFlag = &abort_;
    settings_->option1 = kShowMacData;
    settings_->option2 = lx::defaults::kOption2;
  }

  void Add(int64_t position, uint32_t code) { decoder_.MainStream().Append(position, code); }

  std::vector<Row> Run() {
    lxtest::RowCallbackLines().Clear();
    decoder_.RunReport(settings_.get());
    const auto& lines = lxtest::RowCallbackLines().lines;
    EXPECT_GE(lines.size(), 1u);
    if (!lines.empty()) header_ = lines[0];
    std::vector<Row> rows;
    for (size_t i = 1; i < lines.size(); ++i) {
      Row row;
      EXPECT_TRUE(lxtest::ParseRow(lines[i], &row)) << lines[i];
      rows.push_back(row);
    }
    return rows;
  }

  lx::VmXBase_T1S decoder_;
  std::unique_ptr<lx::SettingsRecord> settings_;
  int32_t abort_ = 0;
  std::string header_;
};

TEST_F(ReportBuilderTest, HeaderOfBothLayoutsWithTheDefaultColours) {
  Run();
  // Pair 0 is index 15, pair 1 the BEACON index 0, ..., pair 14 index 7.
  EXPECT_EQ(header_,
            "||000000FFFFFF"
            "FFFFFF000000" "0000003099FF" "00000000CCFF" "000000FFCC00" "000000FFCC99" "00000000FF00"
            "000000FF99CC" "00000099CCFF" "000000FFFFFF" "000000FF00FF" "000000FFFF00" "00000000FFFF"
            "000000CCFFCC" "FFFFFF3333E1" "000000FFFFFF"
            "||Clock,Special Code,MAC Destination,MAC Source,EtherType,Total Length,Protocol,IP Source,"
            "IP Destination,Data,FCS,Information\r\n");
  settings_->option1 = 0;
  Run();
  EXPECT_NE(header_.find("||Clock,Special Code,Data,Information\r\n"), std::string::npos);
}

TEST_F(ReportBuilderTest, NoOrOneItemGivesTheHeaderAndNoRows) {
  EXPECT_TRUE(Run().empty());
  Add(100, kEsdOk | kCopied);
  EXPECT_TRUE(Run().empty());  // the last item is never read
  Add(200, kGap);
  EXPECT_EQ(Run().size(), 1u);
}

TEST_F(ReportBuilderTest, SymbolTextsWithAndWithout5BCodes) {
  struct Case {
    uint32_t code;
    const char* text;
    const char* with5B;
    int pair;
  };
  const Case cases[] = {
      {kCommit | kCopied, "SYNC_COMMIT", "SYNC_COMMIT(0x18)", 2},
      {kSsdH | kCopied, "SSD", "SSD(0x04)", 3},
      {kBeaconFirst | kRowEnd, "BEACON", "BEACON(0x08)", 1},
      {kEsdErr | kRowStart | kRowEnd, "ESD ERR", "ESD ERR(0x11)", 13},
      {kEsdHb | kCopied, "ESD HB", "ESD HB(0x0D)", 4},
      {kEsdOk | kCopied, "ESD OK", "ESD OK(0x07)", 5},
      {kEsdBrs | kCopied | kRowEnd, "ESD BRS", "ESD BRS(0x07)", 6},
      {0x80C00000, "ESD JAB", "ESD JAB(0x19)", 7},
      {0x90C00000, "SLIENCE", "SLIENCE(0x1F)", 8},
  };
  for (uint32_t layout : {kShowMacData, 0u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (layout ? " full" : " PHY-only"));
      decoder_.MainStream().Reset();
      Add(10, c.code);
      Add(20, kGap);
      for (bool fiveB : {false, true}) {
        settings_->option1 = layout | kShowSync | (fiveB ? kDisplay5B : 0);
        const std::vector<Row> rows = Run();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].clock, 10);
        EXPECT_EQ(rows[0].cells[kSpecial], fiveB ? c.with5B : c.text);
        EXPECT_EQ(rows[0].pairs[kSpecial], c.pair);
        for (size_t col = 1; col < rows[0].pairs.size(); ++col) EXPECT_EQ(rows[0].pairs[col], 14);
      }
    }
  }
}

// A hidden SYNC_COMMIT with both row bits begins a row but does not end it:
// the next item's cells join a row whose clock is the SYNC_COMMIT's.
TEST_F(ReportBuilderTest, HiddenSyncCodeLeavesARowPending) {
  Add(100, kCommit | kCopied);
  Add(150, (kNit & ~(kRowStart | kRowEnd)) | (0x19 << 8));  // no row marks of its own
  Add(200, kGap);
  for (uint32_t layout : {kShowMacData, 0u}) {
    SCOPED_TRACE(layout ? "full" : "PHY-only");
    settings_->option1 = layout;
    std::vector<Row> rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clock, 100);
    EXPECT_EQ(rows[0].cells[kSpecial], "NIT");
    EXPECT_EQ(rows[0].pairs[kSpecial], 1);
    EXPECT_EQ(rows[0].cells[layout ? kInfo : kPhyInfo], "Not In Table");

    settings_->option1 = layout | kShowSync;
    rows = Run();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[kSpecial], "SYNC_COMMIT");
    EXPECT_EQ(rows[1].clock, 100);  // the NIT carries no row mark
  }
}

TEST_F(ReportBuilderTest, HiddenBeaconChangesNeitherClockNorPendingState) {
  Add(10, kEsdOk | kCopied);
  Add(50, kBeaconFirst);
  Add(60, kBeaconNext | kRowEnd);
  Add(70, kGap);
  settings_->option1 = kShowMacData | kHideBeacon;
  EXPECT_EQ(Run().size(), 1u);

  settings_->option1 = kShowMacData;
  std::vector<Row> rows = Run();
  ASSERT_EQ(rows.size(), 3u);
  for (size_t r = 1; r < 3; ++r) {
    EXPECT_EQ(rows[r].clock, 50);  // the second BEACON begins no row of its own
    EXPECT_EQ(rows[r].cells[kSpecial], "BEACON");
  }

  // The PHY-only layout hides BEACON with the sync codes, and it makes no
  // row end then: the row stays pending and Close writes it.
  settings_->option1 = 0;
  rows = Run();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].clock, 50);
  EXPECT_EQ(rows[1].cells[kSpecial], "");
}

TEST_F(ReportBuilderTest, BeaconRunAtTheEndGivesOneRow) {
  Add(0, kGap);
  Add(50, kBeaconFirst);  // the line decoder marks only the first of a run
  for (int64_t p = 54; p <= 62; p += 4) Add(p, kBeaconNext);
  Add(66, kGap);
  Add(70, kGap);
  for (uint32_t layout : {kShowMacData, kShowSync}) {
    SCOPED_TRACE(layout == kShowMacData ? "full" : "PHY-only");
    settings_->option1 = layout;
    const std::vector<Row> rows = Run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clock, 50);
    EXPECT_EQ(rows[0].cells[kSpecial], "BEACON");
  }
}

TEST_F(ReportBuilderTest, FrameWithoutIpv4) {
  lxtest::MacFrameFields frame;
  frame.destination = std::vector<uint8_t>(6, 0xFF);
  frame.lengthType = 0x86DD;
  frame.payload = std::vector<uint8_t>(10, 0x42);
  frame.fcsMatched = false;
  lxtest::AppendMacFrame(decoder_.MainStream(), 1000, frame);
  Add(99999, kGap);
  const std::vector<Row> rows = Run();
  ASSERT_EQ(rows.size(), 4u);  // payload 8 + (2 and FCS), ESD HB, ESD OK
  const Row& first = rows[0];
  EXPECT_EQ(first.clock, 1050);  // begun by the preamble, then by the SFD
  EXPECT_EQ(first.cells, (std::vector<std::string>{"DATA", "FF-FF-FF-FF-FF-FF", "0A-0B-0C-0D-0E-0F", "86DD", "",
                                                   "", "---", "---", "42 42 42 42 42 42 42 42", "",
                                                   "IPv6, Internet Protocol version 6"}));
  for (int col : {kSpecial, kMacDst, kMacSrc, kEtherType, kIpSrc, kIpDst, kData, kInfo})
    EXPECT_EQ(first.pairs[col], 11) << col;
  EXPECT_EQ(first.pairs[kTotalLength], 14);
  const Row& second = rows[1];
  EXPECT_EQ(second.cells[kData], "42 42");
  EXPECT_EQ(second.cells[kFcs], "A1B2C3D4");
  EXPECT_EQ(second.pairs[kFcs], 13);
  EXPECT_EQ(second.cells[kMacDst], "");  // saved texts only with "Show MAC fo Each Row"
  EXPECT_EQ(rows[2].cells[kSpecial], "ESD HB");
  EXPECT_EQ(rows[3].cells[kSpecial], "ESD OK");
}

// An IPv4/UDP frame whose payload is a SOME/IP message.
lxtest::MacFrameFields SomeIpFrame(bool transportHeader) {
  lxtest::MacFrameFields frame;
  frame.lengthType = 0x0800;
  frame.transportHeader = transportHeader;
  const std::vector<uint8_t> someip = {0x12, 0x34, 0x04, 0x21, 0x00, 0x00, 0x00, 0x08,
                                       0x00, 0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00};
  std::vector<uint8_t> ip = {0x45, 0x00, 0x05, 0xDC, 0, 0, 0, 0, 64, 0x11, 0, 0, 192, 168, 0, 1, 192, 168, 0, 2};
  std::vector<uint8_t> udp = {0x77, 0x1A, 0x77, 0x1A, 0x00, 24, 0, 0};
  frame.payload = ip;
  frame.payload.insert(frame.payload.end(), udp.begin(), udp.end());
  frame.payload.insert(frame.payload.end(), someip.begin(), someip.end());
  return frame;
}

const char kSomeIpInformation[] =
    "Link: 10BASE-T1S Ethernet..Network: UDP(11h) (0x11)..IP: 192.168.0.1 -> 192.168.0.2..Binding: "
    "UDP/Ethernet..SOME/IP Message: Service 0x1234, Method/Event 0x0421, Client 0x0001, Session 0x0002, "
    "REQUEST, E_OK..Length 8, ProtocolVer 0x01, InterfaceVer 0x01";

TEST_F(ReportBuilderTest, UdpFrameCarriesTheIpFieldsAndTheDissection) {
  for (bool transportHeader : {false, true}) {
    SCOPED_TRACE(transportHeader ? "with headers" : "transport data");
    decoder_.MainStream().Reset();
    lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(transportHeader));
    Add(99999, kGap);
    settings_->option1 = kShowMacData | (transportHeader ? kTransportHeader : 0);
    const std::vector<Row> rows = Run();
    const Row& first = rows[0];
    EXPECT_EQ(first.cells[kTotalLength], "05DCh");
    EXPECT_EQ(first.cells[kProtocol], "UDP(11h)");
    EXPECT_EQ(first.cells[kIpSrc], "192.168.0.1");
    EXPECT_EQ(first.cells[kIpDst], "192.168.0.2");
    EXPECT_EQ(first.cells[kInfo], "IP, Internet Protocol");
    EXPECT_EQ(first.cells[kData], transportHeader ? "45 00 05 DC 00 00 00 00" : "77 1A 77 1A 00 18 00 00");
    const Row& last = rows[transportHeader ? 5 : 2];
    EXPECT_EQ(last.cells[kFcs], "A1B2C3D4");
    EXPECT_EQ(last.pairs[kFcs], 12);
    EXPECT_EQ(last.cells[kInfo], kSomeIpInformation);
    EXPECT_EQ(last.pairs[kInfo], 11);
  }
}

// A UDP frame: an IPv4 header with IHL `ihl` (NOP options after the 20
// fixed bytes), the UDP header, `datagram`, then `padding` zero bytes.
lxtest::MacFrameFields UdpFrame(uint8_t ihl, const std::vector<uint8_t>& datagram, size_t padding, bool transportHeader) {
  lxtest::MacFrameFields frame;
  frame.lengthType = 0x0800;
  frame.transportHeader = transportHeader;
  const size_t udpLength = 8 + datagram.size();
  frame.payload = {static_cast<uint8_t>(0x40 | ihl), 0x00, 0x05, 0xDC, 0, 0, 0, 0, 64, 0x11, 0, 0,
                   192, 168, 0, 1, 192, 168, 0, 2};
  frame.payload.resize(ihl * 4u, 0x01);
  frame.payload.insert(frame.payload.end(), {0x77, 0x1A, 0x77, 0x1A, static_cast<uint8_t>(udpLength >> 8),
                                             static_cast<uint8_t>(udpLength), 0, 0});
  frame.payload.insert(frame.payload.end(), datagram.begin(), datagram.end());
  frame.payload.insert(frame.payload.end(), padding, 0x00);
  return frame;
}

const std::vector<uint8_t> kSomeIpMessage = {0x12, 0x34, 0x04, 0x21, 0x00, 0x00, 0x00, 0x08,
                                             0x00, 0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x00};

// Which UDP frames the report dissects: only the datagram's own bytes count
// (not a short frame's padding), behind an IPv4 header of any length.
struct DissectionCase {
  const char* name;
  uint8_t ihl;
  std::vector<uint8_t> datagram;
  size_t padding;
  bool dissected;
};

class UdpDissection : public ReportBuilderTest, public testing::WithParamInterface<DissectionCase> {};

TEST_P(UdpDissection, InEitherTransportLayerView) {
  const DissectionCase& c = GetParam();
  for (bool transportHeader : {false, true}) {
    SCOPED_TRACE(transportHeader ? "with headers" : "transport data");
    decoder_.MainStream().Reset();
    lxtest::AppendMacFrame(decoder_.MainStream(), 0, UdpFrame(c.ihl, c.datagram, c.padding, transportHeader));
    Add(99999, kGap);
    settings_->option1 = kShowMacData | (transportHeader ? kTransportHeader : 0);
    std::string information;
    for (const Row& row : Run())
      if (!row.cells[kFcs].empty()) information = row.cells[kInfo];
    EXPECT_EQ(information, c.dissected ? kSomeIpInformation : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, UdpDissection,
    testing::Values(DissectionCase{"MessageFillingItsDatagram", 5, kSomeIpMessage, 0, true},
                    DissectionCase{"MessageBeforePadding", 5, kSomeIpMessage, 6, true},
                    // 20 + 8 + 2 bytes of a 46-byte Ethernet payload.
                    DissectionCase{"HiPaddedTo60Bytes", 5, {'h', 'i'}, 16, false},
                    DissectionCase{"Ihl6", 6, kSomeIpMessage, 0, true},
                    DissectionCase{"Ihl15", 15, kSomeIpMessage, 0, true},
                    DissectionCase{"Ihl6HiPadded", 6, {'h', 'i'}, 12, false}),
    [](const testing::TestParamInfo<DissectionCase>& info) { return std::string(info.param.name); });

TEST_F(ReportBuilderTest, MacOnEachRowRepeatsTheSavedTexts) {
  lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(false));
  Add(99999, kGap);
  settings_->option1 = kShowMacData | kMacOnEachRow;
  const std::vector<Row> rows = Run();
  const std::vector<std::string> saved = {"05DCh", "UDP(11h)", "192.168.0.2", "192.168.0.1",
                                          "0A-0B-0C-0D-0E-0F", "01-02-03-04-05-06", "0800"};
  for (size_t r = 1; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ((std::vector<std::string>{rows[r].cells[kTotalLength], rows[r].cells[kProtocol],
                                        rows[r].cells[kIpDst], rows[r].cells[kIpSrc], rows[r].cells[kMacSrc],
                                        rows[r].cells[kMacDst], rows[r].cells[kEtherType]}),
              saved);
    EXPECT_EQ(rows[r].pairs[kMacDst], 14);  // texts come back, pairs stay as they are
  }
}

// The remembered IP protocol is forgotten at the next EtherType: a frame
// that is not IPv4 is never dissected, even right after a UDP frame.
TEST_F(ReportBuilderTest, OnlyUdpFramesAreDissected) {
  int64_t position = lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(false));
  lxtest::MacFrameFields arp;
  arp.lengthType = 0x0806;
  arp.payload = std::vector<uint8_t>(24, 0x00);  // would parse as a SOME/IP message
  lxtest::AppendMacFrame(decoder_.MainStream(), position, arp);
  Add(999999, kGap);
  const std::vector<Row> rows = Run();
  int dissections = 0;
  for (const Row& row : rows) dissections += row.cells[kInfo].rfind("Link:", 0) == 0;
  EXPECT_EQ(dissections, 1);
  EXPECT_EQ(rows.back().cells[kSpecial], "ESD OK");
}

TEST_F(ReportBuilderTest, LongDissectionIsCutTo255Bytes) {
  lxtest::MacFrameFields frame = SomeIpFrame(false);
  // An SD message with many entries.
  std::vector<uint8_t> sd = {0xC0, 0, 0, 0, 0, 0, 0, 16 * 8};
  for (int e = 0; e < 8; ++e)
    sd.insert(sd.end(), {0x01, 0, 0, 0x10, 0x12, 0x34, 0x00, 0x01, 0x01, 0x00, 0x00, 0x03, 0, 0, 0, 0x0A});
  sd.insert(sd.end(), {0, 0, 0, 0});
  frame.payload.resize(28);
  const uint32_t length = static_cast<uint32_t>(8 + sd.size());
  const std::vector<uint8_t> header = {0xFF, 0xFF, 0x81, 0x00, 0, 0, 0, static_cast<uint8_t>(length),
                                       0, 0, 0, 1, 1, 1, 2, 0};
  frame.payload.insert(frame.payload.end(), header.begin(), header.end());
  frame.payload.insert(frame.payload.end(), sd.begin(), sd.end());
  const size_t udpLength = frame.payload.size() - 20;
  frame.payload[24] = static_cast<uint8_t>(udpLength >> 8);
  frame.payload[25] = static_cast<uint8_t>(udpLength);
  lxtest::AppendMacFrame(decoder_.MainStream(), 0, frame);
  Add(99999, kGap);
  const std::vector<Row> rows = Run();
  std::string info;
  for (const Row& row : rows)
    if (row.cells[kInfo].rfind("Link:", 0) == 0) info = row.cells[kInfo];
  EXPECT_EQ(info.size(), 255u);
  EXPECT_EQ(info.find('\r'), std::string::npos);
}

TEST_F(ReportBuilderTest, CodeGroupErrorsAndTheirFormatErrors) {
  Add(10, kCodeGroup | kFieldFirst | (0x09 << 8) | 0x21);
  Add(20, kCodeGroup | (0x14 << 8) | 0x32);
  Add(30, kCodeGroup | kRowEndLast | (0x15 << 8) | 0x43);
  Add(40, kMisplacedGroup | kCopied | (0x0A << 8));
  Add(50, kMisplacedDelimiter | (0x0D << 8));
  Add(60, kGap);
  for (uint32_t layout : {kShowMacData, 0u}) {
    SCOPED_TRACE(layout ? "full" : "PHY-only");
    settings_->option1 = layout;
    const std::vector<Row> rows = Run();
    ASSERT_EQ(rows.size(), 2u);
    const int data = layout ? kData : kPhyData, info = layout ? kInfo : kPhyInfo;
    EXPECT_EQ(rows[0].cells[kSpecial], "UNKNOWN");
    EXPECT_EQ(rows[0].cells[data], "2/1(5B:09) 3/2(5B:14) 4/3(5B:15)");
    EXPECT_EQ(rows[0].pairs[data], 13);
    EXPECT_EQ(rows[1].clock, 40);
    EXPECT_EQ(rows[1].cells[info], "Format Error (5B:0A)");
    EXPECT_EQ(rows[1].pairs[info], 13);
  }
}

TEST_F(ReportBuilderTest, PhyOnlyDataRowsBeginAtTheirFirstByte) {
  settings_->option1 = 0;
  const uint32_t data = kFrameByte | (0x6u << 24);
  Add(10, kSsdH | kCopied);
  Add(20, data | kFieldFirst | 0x55);
  Add(30, data | 0x55);
  Add(40, data | kRowEndLast | 0xD5);
  Add(50, data | kRowStart | kFieldFirst | 0x01);
  Add(60, kFrameByte | (0xDu << 24) | kRowEndLast | 0x02);  // hidden bytes show too
  Add(70, kGap);
  const std::vector<Row> rows = Run();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].clock, 20);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"DATA", "55 55 D5", ""}));
  EXPECT_EQ(rows[0].pairs, (std::vector<int>{11, 11, 14}));
  EXPECT_EQ(rows[1].clock, 50);
  EXPECT_EQ(rows[1].cells[kPhyData], "01 02");
}

TEST_F(ReportBuilderTest, ProgressOnlyRisesAndStopsAt1000) {
  lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(false));
  struct Case {
    int32_t before, after;
  };
  // The range of a fresh decoder object is empty: the report's share is 500.
  for (const Case& c : {Case{0, 500}, Case{499, 500}, Case{700, 700}, Case{1000, 1000}}) {
    settings_->progress = c.before;
    Run();
    EXPECT_EQ(settings_->progress, c.after);
  }
}

// A result store that has three items but answers every index, and sets
// the abort flag when the builder reads item 100.
struct EndlessStore {
  lx::ResultStore table{};
  int32_t* abortFlag = nullptr;
  int64_t highestRead = -1;
  int64_t position = 0;
  uint32_t code = 0;

  EndlessStore() {
    table.context = this;
    table.clear = [](void*, int32_t) {};
    table.count = [](void*, int32_t) { return int32_t{3}; };
    table.afterAppend = [](void*, int32_t) { return int32_t{3}; };
    table.append = [](void*, int32_t, const void*) {};
    table.element = [](void* context, int32_t stream, int64_t index) -> const void* {
      auto& self = *static_cast<EndlessStore*>(context);
      self.highestRead = std::max(self.highestRead, index);
      if (index == 100) *self.abortFlag = 1;
      self.position = index * 10;
      self.code = kEsdOk | kCopied;
      return stream == lx::kPositionStream ? static_cast<const void*>(&self.position) : &self.code;
    };
  }
};

TEST_F(ReportBuilderTest, WithACallbackContextTheRunEndsOnlyAtTheAbortFlag) {
  lxtest::ReceivedLines received;
  settings_->rowCallback = nullptr;
  settings_->contextRowCallback = &lxtest::CollectContextRow;
  settings_->callbackContext = &received;
  const std::string name = lxtest::UniqueMappingName("context");
  lxtest::SetMappingName(*settings_, name);
  EndlessStore store;
  store.abortFlag = &abort_;
  lx::VmXBase_T1S decoder;
  decoder.BindMainStream(&store.table);
  EXPECT_TRUE(decoder.RunReport(settings_.get()));
  EXPECT_EQ(store.highestRead, 100);
  // The header, the rows of items 0..99, and the row of item 100 (read
  // before the loop saw the flag); then the end call.
  ASSERT_EQ(received.lines.size(), 102u);
  EXPECT_EQ(received.clocks[0], -1);
  EXPECT_EQ(received.clocks[101], 1000);
  EXPECT_EQ(received.endCalls, 1);
  EXPECT_EQ(lx::platform::SharedMapping::Open(name), nullptr) << "a mapping beside the callback";
}

TEST_F(ReportBuilderTest, OwnStreamKeepsItsBoundWithACallbackContext) {
  lxtest::ReceivedLines received;
  settings_->rowCallback = nullptr;
  settings_->contextRowCallback = &lxtest::CollectContextRow;
  settings_->callbackContext = &received;
  Add(10, kEsdOk | kCopied);
  Add(20, kEsdHb | kCopied);
  Add(30, kGap);
  EXPECT_TRUE(decoder_.RunReport(settings_.get()));
  EXPECT_EQ(abort_, 0);
  EXPECT_EQ(received.clocks, (std::vector<int64_t>{-1, 10, 20}));
}

TEST_F(ReportBuilderTest, AbortFlagStopsABoundedRunBeforeTheNextItem) {
  lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(false));
  abort_ = 1;
  EXPECT_TRUE(Run().empty());
}

class AnalysisReportTest : public ReportBuilderTest {
 protected:
  void SetUp() override {
    ReportBuilderTest::SetUp();
    settings_->rowCallback = nullptr;
    name_ = lxtest::UniqueMappingName("analysis");
    lxtest::SetMappingName(*settings_, name_);
  }
  std::string name_;
};

// The decoder keeps the mapping's handle: the name stays open to the host
// until the next report.
TEST_F(AnalysisReportTest, WritesTheMappingAndKeepsItsHandle) {
  lxtest::AppendMacFrame(decoder_.MainStream(), 0, SomeIpFrame(false));
  EXPECT_TRUE(decoder_.MakeAnalysisReport(settings_.get()));
  EXPECT_EQ(settings_->itemCodes, decoder_.MainStream().codes.Data());
  EXPECT_EQ(settings_->positions, decoder_.MainStream().positions.Data());
  auto reader = lx::platform::SharedMapping::Open(name_);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Size(), static_cast<size_t>(decoder_.MainStream().Count() + 1) * 256);
  const std::string text(reader->MapView());
  EXPECT_EQ(text.rfind("||000000FFFFFF", 0), 0u);
  EXPECT_NE(text.find(kSomeIpInformation), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // The next report closes the first mapping, even one that cannot be
  // opened: the name is gone once the reader lets go.
  reader.reset();
  lxtest::SetMappingName(*settings_, "not/a/name");
  EXPECT_TRUE(decoder_.MakeAnalysisReport(settings_.get()));
  EXPECT_EQ(lx::platform::SharedMapping::Open(name_), nullptr);
}

TEST_F(AnalysisReportTest, RunReportKeepsTheHandleEvenWhenOpenFails) {
  lxtest::SetMappingName(*settings_, "bad/name");
  EXPECT_TRUE(decoder_.RunReport(settings_.get()));
  lxtest::SetMappingName(*settings_, name_);
  Add(1, kEsdOk | kCopied);
  Add(2, kGap);
  EXPECT_TRUE(decoder_.RunReport(settings_.get()));
  const auto reader = lx::platform::SharedMapping::Open(name_);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Size(), 3u * 256);
}

TEST(ReportColumns, TitlesOfBothLayouts) {
  struct Case {
    uint32_t option1;
    const char* text;
  };
  const Case cases[] = {
      {kShowMacData,
       "Clock,Special Code,MAC Destination,MAC Source,EtherType,Total Length,Protocol,IP Source,IP Destination,"
       "Data,FCS,Information"},
      {kShowMacData | 0xFFFBFFFF, nullptr},  // every other bit is ignored
      {0, "Clock,Special Code,Data,Information"},
  };
  for (const Case& c : cases) {
    auto settings = lxtest::ZeroedSettings();
    settings->option1 = c.option1;
    char text[124];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(lx::WriteReportColumns(settings.get(), text), 1);
    const char* expected = c.text ? c.text : cases[0].text;
    EXPECT_STREQ(text, expected);
  }
  EXPECT_EQ(std::strlen(cases[0].text), 123u);
  EXPECT_EQ(std::strlen(cases[2].text), 35u);
}

}  // namespace
