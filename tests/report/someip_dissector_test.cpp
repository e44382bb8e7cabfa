// CPayloadDissector: SOME/IP messages, SOME/IP-SD entries and options in
// their wire layout, the failing lengths, the context lines and bus names,
// and the bounds of every text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report/someip_dissector.h"
#include "tests/text_lines.h"

namespace {

using lx::CPayloadDissector;

// Big-endian message bytes.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& u24(uint32_t v) { return u8(v >> 16).u16(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& text(const std::string& s) {
    for (char c : s) u8(static_cast<uint8_t>(c));
    return *this;
  }
  Bytes& append(const Bytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  size_t size() const { return b.size(); }
};

Bytes SomeIpHeader(uint32_t service, uint32_t method, uint32_t length, uint32_t client = 0x0001,
                   uint32_t session = 0x0002, uint32_t messageType = 0x00, uint32_t returnCode = 0x00) {
  Bytes h;
  h.u16(service).u16(method).u32(length).u16(client).u16(session).u8(0x01).u8(0x01).u8(messageType).u8(
      returnCode);
  return h;
}

Bytes ServiceEntry(uint32_t type, uint32_t service, uint32_t instance, uint32_t major, uint32_t ttl,
                   uint32_t minor) {
  Bytes e;
  e.u8(type).u8(0).u8(0).u8(0x10).u16(service).u16(instance).u8(major).u24(ttl).u32(minor);
  return e;
}

// Bytes 12-13: reserved bits, the initial-event flag and the counter.
Bytes EventgroupEntry(uint32_t type, uint32_t service, uint32_t instance, uint32_t major, uint32_t ttl,
                      uint32_t eventgroup, uint32_t flagsAndCounter = 0x0081) {
  Bytes e;
  e.u8(type).u8(0).u8(0).u8(0x10).u16(service).u16(instance).u8(major).u24(ttl).u16(flagsAndCounter).u16(
      eventgroup);
  return e;
}

// An option: its length field counts the bytes after the type byte.
Bytes Option(uint32_t type, const Bytes& body) {
  Bytes o;
  o.u16(static_cast<uint32_t>(body.size())).u8(type).append(body);
  return o;
}

Bytes Ipv4Body(uint32_t address, uint32_t l4, uint32_t port) {
  Bytes b;
  b.u8(0).u32(address).u8(0).u8(l4).u16(port);
  return b;
}

Bytes ConfigBody(const std::vector<std::string>& items) {
  Bytes b;
  b.u8(0);
  for (const std::string& item : items) b.u8(static_cast<uint32_t>(item.size())).text(item);
  b.u8(0);
  return b;
}

// A whole SD message with a correct SOME/IP Length.
Bytes SdMessage(const std::vector<Bytes>& entries, const std::vector<Bytes>& options, uint32_t flags = 0xC0) {
  Bytes entryBytes, optionBytes;
  for (const Bytes& e : entries) entryBytes.append(e);
  for (const Bytes& o : options) optionBytes.append(o);
  Bytes sd;
  sd.u8(flags).u24(0).u32(static_cast<uint32_t>(entryBytes.size())).append(entryBytes);
  sd.u32(static_cast<uint32_t>(optionBytes.size())).append(optionBytes);
  Bytes message = SomeIpHeader(0xFFFF, 0x8100, static_cast<uint32_t>(8 + sd.size()), 0x0000, 0x0001, 0x02);
  return message.append(sd);
}

// The report's UDP payload list: `ipHeader` bytes of IPv4 header, the UDP
// header with `udpLength` in its Length field, `payload`, then `padding`
// zero bytes (a short frame's Ethernet padding).
std::vector<uint8_t> Datagram(const Bytes& payload, uint32_t udpLength, size_t padding = 0, size_t ipHeader = 0) {
  std::vector<uint8_t> list(ipHeader, 0xAB);
  Bytes udp;
  udp.u16(30490).u16(30490).u16(udpLength).u16(0).append(payload);
  list.insert(list.end(), udp.b.begin(), udp.b.end());
  list.insert(list.end(), padding, 0);
  return list;
}

// A datagram that `message` fills, after headerLength - 8 bytes of IPv4 header.
std::vector<uint8_t> UdpList(const Bytes& message, size_t headerLength = 8) {
  return Datagram(message, static_cast<uint32_t>(8 + message.size()), 0, headerLength - 8);
}

std::vector<std::string> Lines(const char* text) { return lxtest::SplitLines(text, "\r\n"); }

// The lines after the two SOME/IP lines, which is where SD content goes.
std::vector<std::string> SdLines(const CPayloadDissector& d) {
  std::vector<std::string> lines = Lines(d.ResultText());
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("SD Flags", 0) != 0) ++i;
  return std::vector<std::string>(lines.begin() + static_cast<long>(i), lines.end());
}

CPayloadDissector& WithReportContext(CPayloadDissector& d) {
  d.SetLink("10BASE-T1S Ethernet");
  d.SetNetwork(17, "UDP(11h)");
  d.SetAddresses("192.168.0.1", "192.168.0.2");
  return d;
}

TEST(SomeIpDissector, PlainMessageOf16BytesGivesTheContextAndTwoSomeIpLines) {
  CPayloadDissector d;
  ASSERT_TRUE(WithReportContext(d).ParsePayload(UdpList(SomeIpHeader(0x1234, 0x0421, 8)), 8));
  EXPECT_EQ(Lines(d.ResultText()),
            (std::vector<std::string>{
                "Link: 10BASE-T1S Ethernet",
                "Network: UDP(11h) (0x11)",
                "IP: 192.168.0.1 -> 192.168.0.2",
                "Binding: UDP/Ethernet",
                "SOME/IP Message: Service 0x1234, Method/Event 0x0421, Client 0x0001, Session 0x0002, "
                "REQUEST, E_OK",
                "Length 8, ProtocolVer 0x01, InterfaceVer 0x01",
            }));
  EXPECT_FALSE(d.IsSdMessage());
}

TEST(SomeIpDissector, MessageTypeAndReturnCodeNames) {
  struct Case {
    uint32_t type, code;
    const char* typeText;
    const char* codeText;
  };
  const Case cases[] = {
      {0x00, 0, "REQUEST", "E_OK"},
      {0x01, 1, "REQUEST_NO_RETURN", "E_NOT_OK"},
      {0x02, 2, "NOTIFICATION", "E_UNKNOWN_SERVICE"},
      {0x80, 7, "RESPONSE", "E_WRONG_PROTOCOL_VERSION"},
      {0x81, 10, "ERROR", "E_WRONG_MESSAGE_TYPE"},
      {0x40, 11, "UNKNOWN", "UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeText);
    CPayloadDissector d;
    Bytes m = SomeIpHeader(0x0100, 0x8001, 12, 0xBEEF, 0xCAFE, c.type, c.code).u32(0xDEADBEEF);
    ASSERT_TRUE(d.ParsePayload(UdpList(m), 8));
    const std::string expected = std::string("SOME/IP Message: Service 0x0100, Method/Event 0x8001, Client 0xBEEF, "
                                             "Session 0xCAFE, ") + c.typeText + ", " + c.codeText;
    EXPECT_NE(std::string(d.ResultText()).find(expected), std::string::npos) << d.ResultText();
  }
}

struct FailCase {
  const char* name;
  std::vector<uint8_t> list;
  int32_t headerLength;
};

class SomeIpFailures : public testing::TestWithParam<FailCase> {};

TEST_P(SomeIpFailures, FailWithAnEmptyText) {
  CPayloadDissector d;
  WithReportContext(d);
  EXPECT_FALSE(d.ParsePayload(GetParam().list, GetParam().headerLength));
  EXPECT_STREQ(d.ResultText(), "");
  EXPECT_FALSE(d.ResultValid());
  EXPECT_TRUE(d.Entries().empty());
  EXPECT_TRUE(d.Options().empty());
}

std::vector<uint8_t> Truncated(Bytes m, size_t size) {
  m.b.resize(size);
  return UdpList(m);
}

Bytes EndpointOffer() {
  return SdMessage({ServiceEntry(1, 0x1234, 1, 1, 3, 10)}, {Option(0x04, Ipv4Body(0x0A000001, 0x11, 30490))});
}

// An SD message with hand-made SD bytes after the header.
std::vector<uint8_t> RawSd(const Bytes& sd) {
  Bytes m = SomeIpHeader(0xFFFF, 0x8100, static_cast<uint32_t>(8 + sd.size()));
  return UdpList(m.append(sd));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SomeIpFailures,
    testing::Values(
        FailCase{"LengthNineWith16Bytes", UdpList(SomeIpHeader(1, 1, 9)), 8},
        FailCase{"Only15Bytes", Truncated(SomeIpHeader(1, 1, 7), 15), 8},
        FailCase{"LengthThatWouldWrapIn32Bits", UdpList(SomeIpHeader(1, 1, 0xFFFFFFF8)), 8},
        FailCase{"LengthAbove2GiB", UdpList(SomeIpHeader(1, 1, 0x80000000)), 8},
        FailCase{"NegativeHeaderLength", UdpList(SomeIpHeader(1, 1, 8)), -1},
        FailCase{"HeaderLengthIsTheWholeList", std::vector<uint8_t>(28, 0), 28},
        FailCase{"EmptyList", {}, 0},
        FailCase{"SdWithoutItsEightBytes", RawSd(Bytes().u8(0).u24(0).u16(0)), 8},
        FailCase{"EntriesLength24", RawSd(Bytes().u32(0).u32(24).append(ServiceEntry(1, 1, 1, 1, 1, 1))
                                          .append(Bytes().u32(0).u32(0).u32(0).u32(0))), 8},
        FailCase{"EntriesPastThePayload", RawSd(Bytes().u32(0).u32(32).append(ServiceEntry(1, 1, 1, 1, 1, 1))), 8},
        FailCase{"HugeEntriesLength", RawSd(Bytes().u32(0).u32(0xFFFFFFF0).append(ServiceEntry(1, 1, 1, 1, 1, 1))), 8},
        FailCase{"NoOptionsLength", RawSd(Bytes().u32(0).u32(16).append(ServiceEntry(1, 1, 1, 1, 1, 1)).u16(0)), 8},
        FailCase{"OptionsLengthPastThePayload", RawSd(Bytes().u32(0).u32(0).u32(13).append(Option(4, Ipv4Body(1, 17, 1)))), 8},
        FailCase{"OptionLengthPastTheArray", RawSd(Bytes().u32(0).u32(0).u32(12).u16(10).u8(4).append(Ipv4Body(1, 17, 1))), 8},
        FailCase{"TwoBytesLeftForAnOption", RawSd(Bytes().u32(0).u32(0).u32(5).append(Option(2, Bytes())).u16(0)), 8}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// The UDP Length bounds the message: the padding of a short frame is not
// read, and a datagram that fills its frame reads as the message alone.
struct DatagramCase {
  const char* name;
  std::vector<uint8_t> list;
  int32_t headerLength;
  bool parses;  // then as the message alone
};

class UdpDatagrams : public testing::TestWithParam<DatagramCase> {};

Bytes SixteenByteMessage() { return SomeIpHeader(0x1234, 0x0421, 8); }

TEST_P(UdpDatagrams, ReadOnlyTheDatagramsPayload) {
  const DatagramCase& c = GetParam();
  CPayloadDissector d;
  ASSERT_EQ(WithReportContext(d).ParsePayload(c.list, c.headerLength), c.parses) << d.ResultText();
  if (!c.parses) {
    EXPECT_STREQ(d.ResultText(), "");
    return;
  }
  CPayloadDissector alone;
  const Bytes message = SixteenByteMessage();
  ASSERT_TRUE(WithReportContext(alone).ParseMessage(message.b.data(), message.size()));
  EXPECT_STREQ(d.ResultText(), alone.ResultText());
}

INSTANTIATE_TEST_SUITE_P(
    Padding, UdpDatagrams,
    testing::Values(
        DatagramCase{"MessageFillsItsDatagram", Datagram(SixteenByteMessage(), 24), 8, true},
        DatagramCase{"MessageFillsItsDatagramBeforePadding", Datagram(SixteenByteMessage(), 24, 22), 8, true},
        // IPv4 20 + UDP 8 + "hi" 2 of a 46-byte Ethernet payload: 16 bytes of padding.
        DatagramCase{"HiPaddedTo60Bytes", Datagram(Bytes().text("hi"), 10, 16), 8, false},
        DatagramCase{"HiPaddedTo60BytesWithTheIpv4Header", Datagram(Bytes().text("hi"), 10, 16, 20), 28, false},
        DatagramCase{"SomeIpLengthReachingIntoThePadding", Datagram(SomeIpHeader(0x1234, 0x0421, 12), 24, 4), 8,
                     false},
        DatagramCase{"UdpLengthBelowItsHeader", Datagram(SixteenByteMessage(), 7), 8, false},
        DatagramCase{"UdpLengthZero", Datagram(SixteenByteMessage(), 0), 8, false},
        DatagramCase{"UdpLengthPastTheBytes", Datagram(SixteenByteMessage(), 25), 8, false},
        DatagramCase{"BehindIpv4Options", Datagram(SixteenByteMessage(), 24, 10, 24), 32, true},
        DatagramCase{"BehindIpv4OptionsReadAsTheFixedHeader", Datagram(SixteenByteMessage(), 24, 10, 24), 28,
                     false}),
    [](const testing::TestParamInfo<DatagramCase>& info) { return std::string(info.param.name); });

TEST(SomeIpDissector, OfferServiceWithAnIpv4EndpointOption) {
  CPayloadDissector d;
  ASSERT_TRUE(WithReportContext(d).ParsePayload(UdpList(EndpointOffer()), 8));
  const std::vector<std::string> lines = Lines(d.ResultText());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                "SOME/IP SD: Service 0xFFFF, Method/Event 0x8100, Client 0x0000, Session 0x0001, "
                "NOTIFICATION, E_OK",
                "Length 48, ProtocolVer 0x01, InterfaceVer 0x01",
                "SD Flags 0xC0, Entries 16, Options 12",
                "Entry[0]: OfferService, Svc 0x1234, Inst 0x0001, Maj 1, TTL 3, Min 10",
                "Opt[0]: IPv4Endpoint, 10.0.0.1, L4 UDP, Port 30490",
            }));
  ASSERT_EQ(d.Options().size(), 1u);
  EXPECT_EQ(d.Options()[0].length, 9);
  EXPECT_EQ(d.Options()[0].body, (std::vector<uint8_t>{0x00, 0x0A, 0x00, 0x00, 0x01, 0x00, 0x11, 0x77, 0x1A}));
}

TEST(SomeIpDissector, EntryNamesFollowTypeAndTtl) {
  struct Case {
    Bytes entry;
    const char* line;
  };
  const Case cases[] = {
      {ServiceEntry(0, 0x1111, 0xFFFF, 0xFF, 0xFFFFFF, 0xFFFFFFFF),
       "Entry[0]: FindService, Svc 0x1111, Inst 0xFFFF, Maj 255, TTL 16777215, Min 4294967295"},
      {ServiceEntry(1, 0x1234, 1, 1, 0, 0), "Entry[0]: StopOfferService, Svc 0x1234, Inst 0x0001, Maj 1, TTL 0, Min 0"},
      {EventgroupEntry(6, 0x1234, 1, 1, 5, 0x0102),
       "Entry[0]: SubscribeEventgroup, Svc 0x1234, Inst 0x0001, Maj 1, TTL 5, EG 0x0102"},
      {EventgroupEntry(6, 0x1234, 1, 1, 0, 0x0102),
       "Entry[0]: StopSubscribeEventgroup, Svc 0x1234, Inst 0x0001, Maj 1, TTL 0, EG 0x0102"},
      {EventgroupEntry(7, 0x1234, 1, 1, 5, 0xABCD, 0x0000),
       "Entry[0]: SubscribeEventgroupAck, Svc 0x1234, Inst 0x0001, Maj 1, TTL 5, EG 0xABCD"},
      {EventgroupEntry(7, 0x1234, 1, 1, 0, 0xABCD),
       "Entry[0]: SubscribeEventgroupNack, Svc 0x1234, Inst 0x0001, Maj 1, TTL 0, EG 0xABCD"},
      {EventgroupEntry(8, 0x1234, 1, 1, 5, 0x0042),
       "Entry[0]: SubscribeEventgroupNack, Svc 0x1234, Inst 0x0001, Maj 1, TTL 5, EG 0x0042"},
      {ServiceEntry(5, 0x1234, 1, 1, 5, 7), "Entry[0]: UnknownEntry, Svc 0x1234, Inst 0x0001, Maj 1, TTL 5, Min 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CPayloadDissector d;
    ASSERT_TRUE(d.ParsePayload(UdpList(SdMessage({c.entry}, {})), 8));
    EXPECT_EQ(SdLines(d), (std::vector<std::string>{"SD Flags 0xC0, Entries 16, Options 0", c.line}));
  }
}

TEST(SomeIpDissector, OptionLinesInWireOrder) {
  const std::vector<Bytes> options = {
      Option(0x14, Ipv4Body(0xEFFF0001, 6, 1)),
      Option(0x24, Ipv4Body(0xC0A80001, 0x84, 30490)),
      Option(0x04, Bytes().u8(0).u32(0x01020304)),  // shorter than 9: nothing read
      Option(0x06, Bytes().u8(0).append(Bytes().u32(1).u32(2).u32(3).u32(4)).u8(0).u8(17).u16(1)),
      Option(0x02, Bytes()),  // zero length: occupies its three bytes
      Option(0x99, Bytes().u8(1).u8(2)),
      Option(0x16, Bytes().u8(0)),
      Option(0x26, Bytes().u8(0)),
  };
  CPayloadDissector d;
  ASSERT_TRUE(d.ParsePayload(UdpList(SdMessage({ServiceEntry(1, 1, 1, 1, 1, 1)}, options)), 8));
  const std::vector<std::string> lines = SdLines(d);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{
                "Opt[0]: IPv4Multicast, 239.255.0.1, L4 TCP, Port 1",
                "Opt[1]: IPv4SdEndpoint, 192.168.0.1, L4 Other (0x84), Port 30490",
                "Opt[2]: IPv4Endpoint, 0.0.0.0, L4 Other (0x00), Port 0",
                "Opt[3]: IPv6Endpoint, Len 21",
                "Opt[4]: LoadBalancing, Len 0",
                "Opt[5]: UnknownOption, Len 2",
                "Opt[6]: IPv6Multicast, Len 1",
                "Opt[7]: IPv6SdEndpoint, Len 1",
            }));
}

TEST(SomeIpDissector, ConfigurationItemsNameTheBindingAndTheSdConfig) {
  struct Case {
    const char* name;
    std::vector<Bytes> options;
    std::vector<std::string> optionLines;
    const char* binding;
    const char* sdConfig;  // null: no SD Config line
  };
  Bytes malformed;
  malformed.u8(0).u8(3).text("ab\x01").u8(40).text("cd");  // second item runs past the body
  const Case cases[] = {
      {"ItemsSeparatedByASpace", {Option(1, ConfigBody({"hw=flexray", "x=1"}))},
       {"Opt[0]: Configuration, hw=flexray x=1"}, "FlexRay", "hw=flexray x=1"},
      {"TheWordLineGivesLin", {Option(1, ConfigBody({"mode=line"}))}, {"Opt[0]: Configuration, mode=line"}, "LIN",
       "mode=line"},
      {"LastTextWithABusDecides",
       {Option(1, ConfigBody({"bus=CAN"})), Option(1, ConfigBody({"spi0"})), Option(1, ConfigBody({"none"}))},
       {"Opt[0]: Configuration, bus=CAN", "Opt[1]: Configuration, spi0", "Opt[2]: Configuration, none"}, "SPI",
       "bus=CAN; spi0; none"},
      {"BytesOutsidePrintableBecomeSpaces", {Option(1, ConfigBody({"a\tb=\x7F"}))}, {"Opt[0]: Configuration, a b= "},
       "UDP/Ethernet", "a b= "},
      {"MalformedItemsShowTheWholeText", {Option(1, malformed)}, {"Opt[0]: Configuration,  ab (cd"}, "UDP/Ethernet",
       " ab (cd"},
      {"NoItemsAtAll", {Option(1, Bytes().u8(0).u8(0))}, {"Opt[0]: Configuration, Len 2"}, "UDP/Ethernet", nullptr},
      {"NoConfiguration", {}, {}, "UDP/Ethernet", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPayloadDissector d;
    ASSERT_TRUE(WithReportContext(d).ParsePayload(UdpList(SdMessage({}, c.options)), 8));
    const std::vector<std::string> lines = Lines(d.ResultText());
    EXPECT_EQ(lines[3], std::string("Binding: ") + c.binding);
    if (c.sdConfig)
      EXPECT_EQ(lines[4], std::string("SD Config: ") + c.sdConfig);
    else
      EXPECT_EQ(lines[4].rfind("SOME/IP SD:", 0), 0u);
    const std::vector<std::string> sd = SdLines(d);
    EXPECT_EQ(std::vector<std::string>(sd.begin() + 1, sd.end()), c.optionLines);
  }
}

TEST(SomeIpDissector, BusNames) {
  struct Case {
    const char* text;
    const char* bus;  // null: none
  };
  const Case cases[] = {
      {"i2c-1", "I2C"},       {"SPI0 and CAN", "SPI"}, {"can0", "CAN"},     {"FLEXRAY A", "FlexRay"},
      {"FlexRay", "FlexRay"}, {"line", "LIN"},         {"pcie", "PCIe"},    {"ETH0", "Ethernet"},
      {"ethernet", "Ethernet"}, {"Can", nullptr},      {"", nullptr},       {"usb", nullptr},
      {"flexray on can", "CAN"},  // CAN is tested before FlexRay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* bus = lx::FindBusName(c.text);
    if (c.bus)
      EXPECT_STREQ(bus, c.bus);
    else
      EXPECT_EQ(bus, nullptr);
  }
  EXPECT_EQ(lx::FindBusName(nullptr), nullptr);
}

TEST(SomeIpDissector, ContextLines) {
  struct Case {
    const char* name;
    uint8_t protocol;
    const char* network;
    const char* source;
    const char* destination;
    std::vector<std::string> lines;  // before the SOME/IP lines
  };
  const Case cases[] = {
      {"EmptyNameGivesTheShortName", 17, "", nullptr, nullptr, {"Network: UDP (0x11)", "Binding: UDP/Ethernet"}},
      {"NumberZeroGivesOther", 0, "", nullptr, nullptr, {"Network: Other (0x00)", "Binding: IP/Ethernet"}},
      {"TcpBinding", 6, nullptr, nullptr, nullptr, {"Network: TCP (0x06)", "Binding: TCP/Ethernet"}},
      {"EmptySourceIsAHyphen", 17, "UDP(11h)", "", "10.0.0.2",
       {"Network: UDP(11h) (0x11)", "IP: - -> 10.0.0.2", "Binding: UDP/Ethernet"}},
      {"EmptyDestinationIsAHyphen", 17, "UDP(11h)", "10.0.0.1", "",
       {"Network: UDP(11h) (0x11)", "IP: 10.0.0.1 -> -", "Binding: UDP/Ethernet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPayloadDissector d;
    d.SetLink(nullptr);
    d.SetNetwork(c.protocol, c.network);
    d.SetAddresses(c.source, c.destination);
    ASSERT_TRUE(d.ParsePayload(UdpList(SomeIpHeader(1, 2, 8)), 8));
    std::vector<std::string> lines = Lines(d.ResultText());
    lines.resize(lines.size() - 2);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(SomeIpDissector, HeaderLength28SkipsTheIpv4HeaderToo) {
  CPayloadDissector d;
  ASSERT_TRUE(d.ParsePayload(UdpList(SomeIpHeader(0x4242, 1, 8), 28), 28));
  EXPECT_EQ(d.Header().serviceId, 0x4242);
  EXPECT_FALSE(d.ParsePayload(UdpList(SomeIpHeader(0x4242, 1, 8), 28), 8));
}

TEST(SomeIpDissector, EveryTextStaysWithinItsBuffer) {
  CPayloadDissector d;
  d.SetLink(std::string(100, 'L').c_str());
  d.SetNetwork(17, std::string(100, 'N').c_str());
  d.SetAddresses(std::string(100, 'S').c_str(), std::string(100, 'D').c_str());
  std::vector<Bytes> options;
  options.push_back(Option(1, ConfigBody({std::string(200, 'a'), std::string(200, 'b'), std::string(200, 'c')})));
  options.push_back(Option(1, ConfigBody({std::string(250, 'd')})));
  std::vector<Bytes> entries(120, EventgroupEntry(6, 1, 1, 1, 1, 1));
  ASSERT_TRUE(d.ParsePayload(UdpList(SdMessage(entries, options)), 8));
  EXPECT_EQ(d.Context().link.size(), 63u);
  EXPECT_EQ(d.Context().network.size(), 47u);
  EXPECT_EQ(d.Context().ipSource.size(), 47u);
  EXPECT_EQ(d.Context().ipDestination.size(), 47u);
  EXPECT_EQ(d.Options()[0].configuration.size(), 511u);
  EXPECT_EQ(d.Context().sdConfiguration.size(), 255u);
  EXPECT_EQ(std::strlen(d.ResultText()), 4095u);
  for (const std::string& line : Lines(d.ResultText())) EXPECT_LE(line.size(), 511u);
}

// Every prefix of valid messages, and every single-byte change of their
// length fields, parses or fails without reading past the bytes given
// (the sanitizer build checks the reads).
TEST(SomeIpDissector, TruncatedAndCorruptedMessagesStayInBounds) {
  const Bytes messages[] = {
      EndpointOffer(),
      SdMessage({EventgroupEntry(7, 1, 1, 1, 0, 2), ServiceEntry(0, 1, 1, 1, 1, 1)},
                {Option(1, ConfigBody({"k=v"})), Option(2, Bytes()), Option(0x24, Ipv4Body(1, 17, 2))}),
  };
  for (const Bytes& message : messages) {
    for (size_t size = 0; size <= message.size(); ++size) {
      CPayloadDissector d;
      const std::vector<uint8_t> exact(message.b.begin(), message.b.begin() + static_cast<long>(size));
      const bool ok = d.ParseMessage(size ? exact.data() : nullptr, size);
      EXPECT_EQ(ok, size == message.size()) << size;
    }
    for (size_t i = 0; i < message.size(); ++i) {
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes changed = message;
        changed.b[i] = value;
        CPayloadDissector d;
        const std::vector<uint8_t> exact = changed.b;
        if (d.ParseMessage(exact.data(), exact.size())) {
          EXPECT_LT(std::strlen(d.ResultText()), 4096u);
        }
      }
    }
  }
}

}  // namespace
