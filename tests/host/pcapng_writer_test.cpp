// The pcapng block writer: block and option layout, padding, both length
// fields, the snap length, and the lengths that do not fit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/output/pcapng_writer.h"

namespace {

using namespace lxhost::pcapng;

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

uint16_t U16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

struct Option {
  uint16_t code;
  std::string value;
};

// The options of a block body from `at` to `end`, checking the padding and
// the closing opt_endofopt.
std::vector<Option> ParseOptions(const std::string& s, size_t at, size_t end) {
  std::vector<Option> options;
  while (at < end) {
    const uint16_t code = U16(s, at), length = U16(s, at + 2);
    at += 4;
    if (code == kOptEndOfOptions) {
      EXPECT_EQ(length, 0);
      EXPECT_EQ(at, end) << "opt_endofopt before the end of the block";
      return options;
    }
    options.push_back({code, s.substr(at, length)});
    const size_t padded = (length + 3u) / 4u * 4u;
    EXPECT_EQ(s.substr(at + length, padded - length), std::string(padded - length, '\0'));
    at += padded;
  }
  EXPECT_TRUE(options.empty()) << "options without opt_endofopt";
  return options;
}

// Checks the framing of the one block at `at` and returns its length.
uint32_t CheckFraming(const std::string& s, size_t at, uint32_t type) {
  EXPECT_EQ(U32(s, at), type);
  const uint32_t length = U32(s, at + 4);
  EXPECT_EQ(length % 4, 0u);
  EXPECT_LE(at + length, s.size());
  EXPECT_EQ(U32(s, at + length - 4), length) << "trailing length";
  return length;
}

TEST(PcapngWriter, SectionHeaderIsLittleEndianVersionOneWithUnknownLength) {
  std::string out;
  BlockWriter writer(out);
  Options options;
  options.AddText(kShbUserApplication, "lxhost");
  writer.SectionHeader(options);
  const uint32_t length = CheckFraming(out, 0, kSectionHeaderBlock);
  ASSERT_EQ(length, out.size());
  EXPECT_EQ(out.substr(8, 4), std::string("\x4D\x3C\x2B\x1A", 4));
  EXPECT_EQ(U16(out, 12), 1);
  EXPECT_EQ(U16(out, 14), 0);
  EXPECT_EQ(out.substr(16, 8), std::string(8, '\xFF'));
  const std::vector<Option> parsed = ParseOptions(out, 24, length - 4);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].code, kShbUserApplication);
  EXPECT_EQ(parsed[0].value, "lxhost");
}

struct PacketCase {
  const char* name;
  size_t length;
  uint32_t snapLength;
  std::vector<std::string> comments;
};

void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class PcapngPacket : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PcapngPacket, FieldsPaddingAndOptionsReadBack) {
  const PacketCase& c = GetParam();
  std::vector<uint8_t> data(c.length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  Options options;
  options.AddU32(kEpbFlags, kFlagCrcError | kFlagSymbolError);
  for (const std::string& comment : c.comments) options.AddText(kOptComment, comment);
  std::string out = "prefix";  // blocks are appended
  BlockWriter writer(out);
  const uint64_t timestamp = 0x0123456789ABCDEFull;
  writer.EnhancedPacket(3, timestamp, data.data(), data.size(), c.snapLength, options);

  const size_t at = 6;
  const uint32_t length = CheckFraming(out, at, kEnhancedPacketBlock);
  EXPECT_EQ(at + length, out.size());
  EXPECT_EQ(U32(out, at + 8), 3u);
  EXPECT_EQ(U32(out, at + 12), 0x01234567u);
  EXPECT_EQ(U32(out, at + 16), 0x89ABCDEFu);
  const size_t captured = std::min<size_t>(c.length, c.snapLength);
  EXPECT_EQ(U32(out, at + 20), captured);
  EXPECT_EQ(U32(out, at + 24), c.length);
  EXPECT_EQ(out.substr(at + 28, captured), std::string(data.begin(), data.begin() + static_cast<long>(captured)));
  const size_t optionsAt = at + 28 + (captured + 3) / 4 * 4;
  EXPECT_EQ(out.substr(at + 28 + captured, optionsAt - (at + 28 + captured)),
            std::string(optionsAt - (at + 28 + captured), '\0'));
  const std::vector<Option> parsed = ParseOptions(out, optionsAt, at + length - 4);
  ASSERT_EQ(parsed.size(), 1 + c.comments.size());
  EXPECT_EQ(parsed[0].code, kEpbFlags);
  EXPECT_EQ(U32(parsed[0].value, 0), kFlagCrcError | kFlagSymbolError);
  for (size_t i = 0; i < c.comments.size(); ++i) {
    EXPECT_EQ(parsed[i + 1].code, kOptComment);
    EXPECT_EQ(parsed[i + 1].value, c.comments[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PcapngPacket,
    ::testing::Values(PacketCase{"empty", 0, 1000, {"c"}}, PacketCase{"one_byte", 1, 1000, {"ab", "abcd"}},
                      PacketCase{"three_bytes", 3, 1000, {"abc"}}, PacketCase{"aligned", 64, 1000, {}},
                      PacketCase{"odd", 65, 1000, {"abcde"}},
                      PacketCase{"cut_at_snap_length", 70, 33, {"cut"}}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

TEST(PcapngWriter, InterfaceBlockHoldsLinkTypeSnapLengthAndOptions) {
  std::string out;
  BlockWriter writer(out);
  Options options;
  options.AddText(kIfName, "demo.vcd");
  options.AddU8(kIfTsResolution, 9);
  options.AddU64(kIfSpeed, 10'000'000);
  writer.InterfaceDescription(kLinkTypeEthernet, 262144, options);
  const uint32_t length = CheckFraming(out, 0, kInterfaceDescriptionBlock);
  EXPECT_EQ(U16(out, 8), kLinkTypeEthernet);
  EXPECT_EQ(U16(out, 10), 0);
  EXPECT_EQ(U32(out, 12), 262144u);
  const std::vector<Option> parsed = ParseOptions(out, 16, length - 4);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].value, "demo.vcd");
  EXPECT_EQ(parsed[1].value, std::string("\x09", 1));
  EXPECT_EQ(parsed[2].value, std::string("\x80\x96\x98\x00\x00\x00\x00\x00", 8));
}

TEST(PcapngWriter, AnOptionLongerThanItsLengthFieldIsRefused) {
  Options options;
  options.AddText(kOptComment, std::string(65535, 'x'));
  EXPECT_THROW(options.AddText(kOptComment, std::string(65536, 'x')), std::length_error);
  EXPECT_EQ(options.Encoded().size(), 4 + 65535 + 1 + 4);  // the refused one left nothing behind
}

TEST(PcapngWriter, ABlockWithoutOptionsHasNoEndOfOptions) {
  std::string out;
  BlockWriter writer(out);
  const uint8_t byte = 0xAB;
  writer.EnhancedPacket(0, 0, &byte, 1, 100, Options());
  EXPECT_EQ(CheckFraming(out, 0, kEnhancedPacketBlock), 32u + 4u);
}

}  // namespace
