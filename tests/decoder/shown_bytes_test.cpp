// Every byte that the layout shows reaches the report's Data column exactly
// once, whatever the payload length, the bytes per row and the data limit:
// the Ethernet view's payload rows and a plain byte list's rows, read back
// from the report of a decoded frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/synth/crc32.h"
#include "tests/decoder/decoded_report.h"

namespace lx::testing {
namespace {

namespace cg = code_group;
using std::vector;

constexpr size_t kFullData = 8, kFullSpecial = 0, kPhyData = 1;

vector<uint8_t> Counting(size_t n) {
  vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
  return bytes;
}

// Preamble rest, SFD, addresses, length/type 0x88B5, `payload`, FCS.
vector<uint8_t> EthernetWire(const vector<uint8_t>& payload) {
  vector<uint8_t> mac{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x88, 0xB5};
  mac.insert(mac.end(), payload.begin(), payload.end());
  vector<uint8_t> wire{0x55, 0x55, 0x55, 0x55, 0x55, 0xD5};
  wire.insert(wire.end(), mac.begin(), mac.end());
  const uint32_t crc = lxhost::synth::Crc32(mac.data(), mac.size());
  for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return wire;
}

lxhost::Capture FrameCapture(const vector<uint8_t>& wire) {
  const vector<int64_t> edges =
      BurstEdges({Concat({{cg::kJ, cg::kJ, cg::kH, cg::kH}, DataGroups(wire), {cg::kT, cg::kR}})});
  return EdgeCapture(edges, edges.back() + 1000);
}

std::string Hex(const vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    if (!text.empty()) text += ' ';
    text += byte;
  }
  return text;
}

// The Data cells of the rows, joined, and the most bytes one row held.
struct DataColumn {
  std::string joined;
  size_t widestRow = 0;
};

DataColumn DataOf(const vector<lxtest::Row>& rows, size_t column) {
  DataColumn data;
  for (const lxtest::Row& row : rows) {
    const std::string cell = CellOf(row, column);
    if (cell.empty()) continue;
    if (!data.joined.empty()) data.joined += ' ';
    data.joined += cell;
    data.widestRow = std::max<size_t>(data.widestRow, (cell.size() + 1) / 3);
  }
  return data;
}

struct ShownCase {
  std::string name;
  uint32_t rowCode;  // option word 1 bits 11-12
  size_t row;        // bytes per row
  size_t length;     // payload bytes (Ethernet view) or frame bytes (byte list)
  uint32_t limit;    // data limit; 0: no filter
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

uint32_t Option1(const ShownCase& c, uint32_t more) {
  uint32_t word = more | c.rowCode << option1::kBytesPerRowShift;
  if (c.limit) word |= option1::kDataFilter | c.limit;
  return word;
}

std::string NameOf(const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; }

vector<ShownCase> Lengths() {
  vector<ShownCase> cases;
  const struct { uint32_t code; size_t row; } rows[] = {{0, 8}, {1, 16}, {2, 32}};
  for (const auto& r : rows)
    for (size_t n = 1; n <= 70; ++n)
      cases.push_back({"Row" + std::to_string(r.row) + "Length" + std::to_string(n), r.code, r.row, n, 0});
  return cases;
}

// Data limits one past a whole number of rows, and a limit of one byte.
vector<ShownCase> Limits() {
  vector<ShownCase> cases;
  const struct { uint32_t code; size_t row; } rows[] = {{0, 8}, {1, 16}, {2, 32}};
  for (const auto& r : rows)
    for (uint32_t limit : {1u, static_cast<uint32_t>(r.row + 1), static_cast<uint32_t>(2 * r.row + 1)})
      cases.push_back({"Row" + std::to_string(r.row) + "Limit" + std::to_string(limit), r.code, r.row, 70, limit});
  return cases;
}

class EthernetPayloadRows : public ::testing::TestWithParam<ShownCase> {};

TEST_P(EthernetPayloadRows, ShowEveryShownByteOnceInRowsOfTheChosenLength) {
  const ShownCase& c = GetParam();
  const vector<uint8_t> payload = Counting(c.length);
  DecodeHarness harness(FrameCapture(EthernetWire(payload)));
  harness.Settings().option1 = Option1(c, option1::kShowMacData);
  const vector<lxtest::Row> rows = DecodeAndReport(harness);
  const size_t shown = c.limit ? std::min<size_t>(c.limit, c.length) : c.length;
  const DataColumn data = DataOf(rows, kFullData);
  EXPECT_EQ(data.joined, Hex(vector<uint8_t>(payload.begin(), payload.begin() + static_cast<long>(shown))));
  EXPECT_LE(data.widestRow, c.row);
  for (const lxtest::Row& row : rows) {
    if (CellOf(row, kFullData).empty()) continue;
    EXPECT_EQ(CellOf(row, kFullSpecial), "DATA") << row.clock;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, EthernetPayloadRows, ::testing::ValuesIn(Lengths()), NameOf);
INSTANTIATE_TEST_SUITE_P(Limits, EthernetPayloadRows, ::testing::ValuesIn(Limits()), NameOf);

// "Show MAC Data" clear: every byte after the SSD is listed plainly.
class ByteListRows : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ByteListRows, ShowEveryByteOnceInRowsOfTheChosenLength) {
  const ShownCase& c = GetParam();
  const vector<uint8_t> bytes = Counting(c.length);
  DecodeHarness harness(FrameCapture(bytes));
  harness.Settings().option1 = Option1(c, 0);
  const DataColumn data = DataOf(DecodeAndReport(harness), kPhyData);
  EXPECT_EQ(data.joined, Hex(bytes));
  EXPECT_LE(data.widestRow, c.row);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ByteListRows, ::testing::ValuesIn(Lengths()), NameOf);

}  // namespace
}  // namespace lx::testing
