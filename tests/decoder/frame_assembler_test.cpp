// The frame assembler: the Ethernet view of a frame (addresses, length/type,
// IPv4 fields, payload rows, data limit, FCS in either order), the plain byte
// list of frames that fail the check or are too short, and what reaches the
// PCAP file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "decoder/item_codes.h"
#include "frame/module_state.h"
#include "host/synth/crc32.h"
#include "host/synth/synthesizer.h"
#include "pcap/pcap_file_name.h"
#include "pcap/wall_clock.h"
#include "tests/decoder/decode_harness.h"
#include "tests/pcap/pcap_file_reader.h"

namespace lx::testing {
namespace {

namespace cg = code_group;
using item::ByteField;
using lxtest::Bytes;
using std::vector;

constexpr int64_t kFixedNow = 1706745599;
int64_t FixedClock() { return kFixedNow; }

constexpr uint32_t kCopiedJ = item::kCommit | item::kCopied;
constexpr uint32_t kCopiedH = item::kSsdH | item::kCopied;
constexpr size_t kPcapHeader = 24;
constexpr size_t kRecordHeader = 16;

const vector<uint8_t> kDestination{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const vector<uint8_t> kSource{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// Destination, source, length/type and `payload`.
vector<uint8_t> MacFrame(uint16_t lengthType, const vector<uint8_t>& payload) {
  vector<uint8_t> frame = kDestination;
  frame.insert(frame.end(), kSource.begin(), kSource.end());
  frame.push_back(static_cast<uint8_t>(lengthType >> 8));
  frame.push_back(static_cast<uint8_t>(lengthType));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
  vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The bytes after the SSD: the rest of the preamble, SFD, the frame and its
// FCS (least significant byte first), or `fcs` as given.
vector<uint8_t> Wire(const vector<uint8_t>& mac, const vector<uint8_t>* fcs = nullptr) {
  vector<uint8_t> wire{0x55, 0x55, 0x55, 0x55, 0x55, 0xD5};
  wire.insert(wire.end(), mac.begin(), mac.end());
  if (fcs) {
    wire.insert(wire.end(), fcs->begin(), fcs->end());
  } else {
    const uint32_t crc = lxhost::synth::Crc32(mac.data(), mac.size());
    for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  }
  return wire;
}

uint32_t Crc(const vector<uint8_t>& mac) { return lxhost::synth::Crc32(mac.data(), mac.size()); }

struct FrameRun {
  vector<Item> items;
  Bytes pcap;  // empty when no file was written
};

class FrameAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostInfo();
    SetWallClock(FixedClock);
    ASSERT_TRUE(dir_.isValid());
    directory_ = dir_.path().toStdString() + "/";
    StoreHostMessage(message::kDirectory, directory_.c_str());
  }
  void TearDown() override {
    SetWallClock(nullptr);
    ResetHostInfo();
  }

  FrameRun DecodeCapture(lxhost::Capture capture, uint32_t option1, uint32_t option3) {
    DecodeHarness harness(std::move(capture));
    harness.Settings().option1 = option1;
    harness.Settings().option3 = option3;
    FrameRun run{harness.Decode(), {}};
    run.pcap = lxtest::ReadBytes(QString::fromStdString(PcapFilePath(directory_, PcapFileName(kFixedNow))));
    return run;
  }

  FrameRun DecodeWire(const vector<uint8_t>& wire, uint32_t option1 = option1::kShowMacData,
                      uint32_t option3 = option3::kExportPcap) {
    const vector<int64_t> edges =
        BurstEdges({Concat({{cg::kJ, cg::kJ, cg::kH, cg::kH}, DataGroups(wire), {cg::kT, cg::kR}})});
    return DecodeCapture(EdgeCapture(edges, edges.back() + 1000), option1, option3);
  }

  QTemporaryDir dir_;
  std::string directory_;
};

// The items of one sub-kind of frame byte, in order.
vector<uint32_t> Field(const vector<Item>& items, ByteField field) {
  vector<uint32_t> codes;
  for (const Item& i : items)
    if (item::KindOf(i.code) == item::Kind::FrameByte && item::SubKindOf(i.code) == static_cast<uint32_t>(field))
      codes.push_back(i.code);
  return codes;
}

// The payload items: shown and hidden data bytes, in order.
vector<uint32_t> Payload(const vector<Item>& items) {
  vector<uint32_t> codes;
  for (const Item& i : items) {
    const uint32_t sub = item::SubKindOf(i.code);
    if (item::KindOf(i.code) == item::Kind::FrameByte &&
        (sub == static_cast<uint32_t>(ByteField::Data) || sub == static_cast<uint32_t>(ByteField::HiddenData)))
      codes.push_back(i.code);
  }
  return codes;
}

bool PositionsNeverFall(const vector<Item>& items) {
  return std::is_sorted(items.begin(), items.end(),
                        [](const Item& a, const Item& b) { return a.position < b.position; });
}

Bytes FirstPacket(const Bytes& pcap) {
  if (pcap.size() < kPcapHeader + kRecordHeader) return {};
  const uint32_t stored = lxtest::U32At(pcap, kPcapHeader + 8);
  const auto begin = pcap.begin() + static_cast<std::ptrdiff_t>(kPcapHeader + kRecordHeader);
  return Bytes(begin, begin + std::min<std::ptrdiff_t>(stored, pcap.end() - begin));
}

uint32_t D(ByteField field, uint32_t flags, uint32_t byte) { return item::FrameByteCode(field, flags, byte); }

// --- The Ethernet view ------------------------------------------------------

TEST_F(FrameAssembly, FortySixBytePayloadFrameFromTheSynthesizer) {
  const vector<uint8_t> payload = Counting(46, 0x40);
  lxhost::synth::Frame frame;
  frame.bytes = MacFrame(0x88B5, payload);
  lxhost::synth::SynthOptions options;
  options.plca.enabled = false;
  const FrameRun run =
      DecodeCapture(lxhost::synth::SynthesizeCapture({frame}, options), option1::kShowMacData, option3::kExportPcap);

  vector<uint32_t> expected{kCopiedJ, kCopiedJ, kCopiedH, kCopiedH,
                            D(ByteField::Preamble, item::kCopied, 0), D(ByteField::Sfd, item::kCopied, 0)};
  for (uint32_t i = 0; i < 6; ++i)
    expected.push_back(D(ByteField::Destination, i == 0 ? item::kFieldFirst : i == 5 ? item::kFieldLast : 0, i + 1));
  for (uint32_t i = 0; i < 6; ++i)
    expected.push_back(D(ByteField::Source, i == 0 ? item::kFieldFirst : i == 5 ? item::kFieldLast : 0, 0x0A + i));
  expected.push_back(0xD5200088);
  expected.push_back(0xD51088B5);
  for (uint32_t j = 0; j < 46; ++j) {
    const uint32_t flags = j == 0 ? item::kFieldFirst
                           : j == 45    ? item::kFieldLast
                           : j % 8 == 0 ? item::kCopied
                           : j % 8 == 7 ? item::kRowEndLast
                                        : 0;
    expected.push_back(D(ByteField::Data, flags, payload[j]));
  }
  const uint32_t crc = Crc(frame.bytes);
  for (int i = 0; i < 4; ++i)  // the CRC value from its most significant byte down
    expected.push_back(D(ByteField::FcsGood, i == 0 ? item::kFieldFirst : i == 3 ? item::kRowEndLast : 0,
                         crc >> (8 * (3 - i))));
  expected.push_back(item::kEsdHb | item::kCopied);
  expected.push_back(item::kEsdOk | item::kCopied);
  expected.push_back(item::kGap);

  const vector<uint32_t> codes = CodesOf(run.items);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(vector<uint32_t>(codes.begin() + 1, codes.end() - 1), expected);
  EXPECT_TRUE(PositionsNeverFall(run.items));
  // The six destination items share the position of the first one.
  const auto first = std::find_if(run.items.begin(), run.items.end(),
                                  [](const Item& i) { return i.code == 0xD4200001; });
  ASSERT_NE(first, run.items.end());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(first[i].position, first->position);

  // The PCAP record: destination to payload, stamped at the destination.
  EXPECT_EQ(FirstPacket(run.pcap), frame.bytes);
  EXPECT_EQ(lxtest::U32At(run.pcap, kPcapHeader), static_cast<uint32_t>(kFixedNow));
  EXPECT_EQ(lxtest::U32At(run.pcap, kPcapHeader + 4), static_cast<uint32_t>(first->position / 100));
}

TEST_F(FrameAssembly, ChangedByteFailsTheFcsAndIsStillWritten) {
  const vector<uint8_t> mac = MacFrame(0x88B5, Counting(46));
  vector<uint8_t> wire = Wire(mac);
  wire[6 + 20] ^= 0x01;  // a payload byte, after the FCS was computed
  const FrameRun run = DecodeWire(wire);
  EXPECT_EQ(Field(run.items, ByteField::FcsGood).size(), 0u);
  EXPECT_EQ(Field(run.items, ByteField::FcsBad).size(), 4u);
  EXPECT_EQ(lxtest::PcapRecordCount(run.pcap), 1);
  EXPECT_EQ(FirstPacket(run.pcap).size(), mac.size());
}

struct FcsOrderCase {
  const char* name;
  uint32_t option3;
  vector<uint32_t> shown;
};

class FcsOrder : public FrameAssembly, public ::testing::WithParamInterface<FcsOrderCase> {};

TEST_P(FcsOrder, ShowsTheReceivedBytesInTheChosenOrder) {
  const vector<uint8_t> fcs{0x11, 0x22, 0x33, 0x44};
  const FrameRun run = DecodeWire(Wire(MacFrame(0x88B5, Counting(46)), &fcs), option1::kShowMacData,
                                  GetParam().option3);
  const vector<uint32_t> items = Field(run.items, ByteField::FcsBad);
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(item::ValueOf(items[i]), GetParam().shown[i]) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(Fcs, FcsOrder,
                         ::testing::Values(FcsOrderCase{"AsCrcValue", 0, {0x44, 0x33, 0x22, 0x11}},
                                           FcsOrderCase{"InByteOrder", option3::kFcsInByteOrder,
                                                        {0x11, 0x22, 0x33, 0x44}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- IPv4 fields and the payload rows -------------------------------------------------

// An IPv4 header of 20 bytes (total length 0x0028, protocol 17, 10.0.0.1 to
// 10.0.0.2) followed by 20 bytes of data.
vector<uint8_t> Ipv4Payload() {
  vector<uint8_t> p{0x45, 0x00, 0x00, 0x28, 0x00, 0x01, 0x00, 0x00, 0x40, 0x11,
                    0x00, 0x00, 10,   0,    0,    1,    10,   0,    0,    2};
  const vector<uint8_t> data = Counting(20, 0xA0);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

TEST_F(FrameAssembly, Ipv4FieldsAndTheHeaderSkip) {
  const FrameRun run = DecodeWire(Wire(MacFrame(0x0800, Ipv4Payload())));
  EXPECT_EQ(Field(run.items, ByteField::Ipv4Protocol), vector<uint32_t>{0xDB000011});
  EXPECT_EQ(Field(run.items, ByteField::Ipv4TotalLength), (vector<uint32_t>{0xDC200000, 0xDC100028}));
  EXPECT_EQ(Field(run.items, ByteField::Ipv4Source), (vector<uint32_t>{0xD920000A, 0xD9000000, 0xD9000000, 0xD9100001}));
  EXPECT_EQ(Field(run.items, ByteField::Ipv4Destination),
            (vector<uint32_t>{0xDA20000A, 0xDA000000, 0xDA000000, 0xDA100002}));
  const vector<uint32_t> payload = Payload(run.items);
  ASSERT_EQ(payload.size(), 40u);
  for (size_t k = 0; k < 20; ++k) EXPECT_EQ(payload[k], D(ByteField::HiddenData, 0, Ipv4Payload()[k])) << k;
  EXPECT_EQ(payload[20], D(ByteField::Data, item::kFieldFirst, 0xA0));  // the first shown byte
  EXPECT_EQ(payload[28], D(ByteField::Data, item::kCopied, 0xA8));     // the second row
  EXPECT_EQ(payload[39], D(ByteField::Data, item::kFieldLast, 0xB3));
}

TEST_F(FrameAssembly, TransportHeaderOptionShowsTheIpv4HeaderAsData) {
  const FrameRun run = DecodeWire(Wire(MacFrame(0x0800, Ipv4Payload())),
                                  option1::kShowMacData | option1::kTransportHeader);
  const vector<uint32_t> payload = Payload(run.items);
  ASSERT_EQ(payload.size(), 40u);
  EXPECT_EQ(payload[0], D(ByteField::Data, item::kFieldFirst, 0x45));
  EXPECT_EQ(Field(run.items, ByteField::Ipv4Protocol).size(), 1u);  // the fields are still given
}

// IPv4 headers with options: "Transport Layer Data" hides IHL x 4 bytes when
// the payload holds them, else the 20 fixed bytes.
struct Ipv4OptionsCase {
  const char* name;
  uint8_t firstByte;       // version and IHL
  size_t headerBytes;      // fixed header and options before the data
  size_t dataBytes;
  uint32_t option1;
  size_t hidden;           // payload bytes hidden before the first shown one
};

class Ipv4Options : public FrameAssembly, public ::testing::WithParamInterface<Ipv4OptionsCase> {};

TEST_P(Ipv4Options, HideTheWholeHeader) {
  const Ipv4OptionsCase& c = GetParam();
  vector<uint8_t> payload = Ipv4Payload();
  payload.resize(20);
  payload[0] = c.firstByte;
  payload.resize(c.headerBytes, 0x01);  // NOP options
  const vector<uint8_t> data = Counting(c.dataBytes, 0xA0);
  payload.insert(payload.end(), data.begin(), data.end());
  const FrameRun run = DecodeWire(Wire(MacFrame(0x0800, payload)), option1::kShowMacData | c.option1);
  const vector<uint32_t> items = Payload(run.items);
  ASSERT_EQ(items.size(), payload.size());
  for (size_t k = 0; k < c.hidden; ++k) EXPECT_EQ(items[k], D(ByteField::HiddenData, 0, payload[k])) << k;
  // The first shown byte opens its field; a lone shown byte also closes it.
  const uint32_t firstFlags = items.size() == c.hidden + 1 ? item::kFieldFirst | item::kFieldLast : item::kFieldFirst;
  EXPECT_EQ(items[c.hidden], D(ByteField::Data, firstFlags, payload[c.hidden]));
  EXPECT_EQ(Field(run.items, ByteField::Ipv4Source).size(), 4u);  // the fields are read as before
}

INSTANTIATE_TEST_SUITE_P(
    Ihl, Ipv4Options,
    ::testing::Values(Ipv4OptionsCase{"Ihl5", 0x45, 20, 20, 0, 20},
                      Ipv4OptionsCase{"Ihl6", 0x46, 24, 20, 0, 24},
                      Ipv4OptionsCase{"Ihl15", 0x4F, 60, 20, 0, 60},
                      Ipv4OptionsCase{"Ihl15WithNoDataAfterIt", 0x4F, 60, 1, 0, 60},
                      Ipv4OptionsCase{"Ihl15LongerThanThePayload", 0x4F, 20, 20, 0, 20},
                      Ipv4OptionsCase{"IhlBelow5", 0x44, 20, 20, 0, 20},
                      Ipv4OptionsCase{"Ihl6WithTheTransportHeader", 0x46, 24, 20, option1::kTransportHeader, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameAssembly, ShortIpv4PayloadHasNoFieldsAndNoSkip) {
  const FrameRun run = DecodeWire(Wire(MacFrame(0x0800, Counting(19, 0x45))));
  EXPECT_TRUE(Field(run.items, ByteField::Ipv4Protocol).empty());
  EXPECT_EQ(Payload(run.items)[0], D(ByteField::Data, item::kFieldFirst, 0x45));
}

TEST_F(FrameAssembly, DataFilterOfTwentyHidesTheRest) {
  const vector<uint8_t> data = Counting(100);
  const FrameRun run = DecodeWire(Wire(MacFrame(0x88B5, data)), option1::kShowMacData | option1::kDataFilter | 20);
  const vector<uint32_t> payload = Payload(run.items);
  ASSERT_EQ(payload.size(), 100u);
  for (size_t j = 0; j < 19; ++j) {
    const uint32_t flags = j == 0 ? item::kFieldFirst : j == 8 || j == 16 ? item::kCopied : j == 7 || j == 15 ? item::kRowEndLast : 0;
    EXPECT_EQ(payload[j], D(ByteField::Data, flags, data[j])) << j;
  }
  EXPECT_EQ(payload[19], 0xD6100000 | 19);
  for (size_t j = 20; j < 100; ++j) EXPECT_EQ(payload[j], D(ByteField::HiddenData, 0, data[j])) << j;
}

TEST_F(FrameAssembly, SixteenBytesPerRow) {
  const FrameRun run = DecodeWire(Wire(MacFrame(0x88B5, Counting(40))),
                                  option1::kShowMacData | 1u << option1::kBytesPerRowShift);
  const vector<uint32_t> payload = Payload(run.items);
  ASSERT_EQ(payload.size(), 40u);
  for (size_t j = 0; j < 40; ++j) {
    const uint32_t flags = payload[j] & (item::kCopied | item::kRowEndLast);
    const uint32_t expected = j == 0              ? item::kFieldFirst
                              : j == 16 || j == 32 ? item::kCopied
                              : j == 15 || j == 31 ? item::kRowEndLast
                              : j == 39            ? item::kFieldLast
                                                   : 0;
    EXPECT_EQ(flags, expected) << "byte " << j;
  }
}

// --- Plain byte lists -------------------------------------------------------------------

// Every byte of the frame, SFD and FCS included, as its own data item in
// rows of eight; the last byte ends its row wherever it is.
vector<uint32_t> ByteList(const vector<uint8_t>& wire) {
  vector<uint32_t> codes;
  const size_t n = wire.size();
  for (size_t j = 0; j < n; ++j) {
    const uint32_t start = j == 0 ? item::kFieldFirst : j % 8 == 0 ? item::kCopied : 0;
    const uint32_t flags = j == n - 1 || j % 8 == 7 ? start | item::kRowEndLast : start;
    codes.push_back(D(ByteField::Data, flags, wire[j]));
  }
  return codes;
}

vector<uint32_t> FrameBytes(const vector<Item>& items) {
  vector<uint32_t> codes;
  for (const Item& i : items)
    if (item::KindOf(i.code) == item::Kind::FrameByte) codes.push_back(i.code);
  return codes;
}

TEST_F(FrameAssembly, BadPreambleByteIsListedPlainlyAndNotWritten) {
  vector<uint8_t> wire = Wire(MacFrame(0x88B5, Counting(46)));
  wire[3] = 0x54;  // the first preamble byte that is checked
  const FrameRun run = DecodeWire(wire);
  EXPECT_EQ(FrameBytes(run.items), ByteList(wire));
  EXPECT_EQ(run.pcap.size(), kPcapHeader);
}

TEST_F(FrameAssembly, WithoutMacDataOrExportTheFrameIsNotChecked) {
  vector<uint8_t> wire = Wire(MacFrame(0x88B5, Counting(46)));
  const FrameRun run = DecodeWire(wire, 0, 0);
  EXPECT_EQ(FrameBytes(run.items), ByteList(wire));
  EXPECT_TRUE(run.pcap.empty());  // no file at all
}

TEST_F(FrameAssembly, WithoutMacDataAGoodFrameStillReachesThePcapFile) {
  const vector<uint8_t> mac = MacFrame(0x88B5, Counting(46));
  const FrameRun run = DecodeWire(Wire(mac), 0, option3::kExportPcap);
  EXPECT_EQ(FrameBytes(run.items), ByteList(Wire(mac)));
  EXPECT_EQ(FirstPacket(run.pcap), mac);
}

TEST_F(FrameAssembly, DataLimitOfAByteListCountsFromTheFirstByte) {
  const vector<uint8_t> wire = Wire(MacFrame(0x88B5, Counting(46)));
  const FrameRun run = DecodeWire(wire, option1::kDataFilter | 10, 0);
  const vector<uint32_t> bytes = FrameBytes(run.items);
  ASSERT_EQ(bytes.size(), wire.size());
  EXPECT_EQ(item::SubKindOf(bytes[9]), static_cast<uint32_t>(ByteField::Data));
  EXPECT_EQ(item::SubKindOf(bytes[10]), static_cast<uint32_t>(ByteField::HiddenData));
}

// A frame that ends before its header and FCS are complete has no fields to
// show: it is listed plainly, its items keep their order, and nothing goes to
// the PCAP file.
struct ShortFrameCase {
  const char* name;
  size_t bytes;  // after the SSD
};

class ShortFrame : public FrameAssembly, public ::testing::WithParamInterface<ShortFrameCase> {};

TEST_P(ShortFrame, IsListedPlainlyWithoutPcapRecord) {
  const vector<uint8_t> full = Wire(MacFrame(0x88B5, Counting(46)));
  const vector<uint8_t> wire(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(GetParam().bytes));
  const FrameRun run = DecodeWire(wire);
  EXPECT_EQ(FrameBytes(run.items), ByteList(wire));
  EXPECT_TRUE(PositionsNeverFall(run.items));
  EXPECT_EQ(run.pcap.size(), kPcapHeader);
}

INSTANTIATE_TEST_SUITE_P(Frames, ShortFrame,
                         ::testing::Values(ShortFrameCase{"InsideTheAddresses", 10},
                                           ShortFrameCase{"HeaderWithoutFcs", 20},
                                           ShortFrameCase{"HeaderAndThreeBytes", 23}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameAssembly, HeaderAndFourBytesIsAFrameWithAnEmptyPayload) {
  const vector<uint8_t> mac = MacFrame(0x88B5, {});
  const FrameRun run = DecodeWire(Wire(mac));
  EXPECT_EQ(Field(run.items, ByteField::FcsGood).size(), 4u);
  EXPECT_TRUE(Payload(run.items).empty());
  EXPECT_EQ(FirstPacket(run.pcap), mac);
}

TEST_F(FrameAssembly, FrameLongerThanTheBufferGivesEveryItemAndA4096BytePacket) {
  const vector<uint8_t> mac = MacFrame(0x88B5, Counting(4200));
  const FrameRun run = DecodeWire(Wire(mac));
  EXPECT_EQ(Payload(run.items).size(), 4200u);
  EXPECT_EQ(Field(run.items, ByteField::FcsBad).size(), 4u);  // the check covers the first 4096 bytes
  EXPECT_EQ(FirstPacket(run.pcap), Bytes(mac.begin(), mac.begin() + 4096));
  EXPECT_EQ(lxtest::U32At(run.pcap, kPcapHeader + 12), 4096u);
}

}  // namespace
}  // namespace lx::testing
