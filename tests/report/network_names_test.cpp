// EtherType names, protocol texts and short protocol names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/network_names.h"

namespace {

TEST(NetworkNames, EtherTypeNames) {
  struct Case {
    uint32_t value;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {0x0800, "IP, Internet Protocol"},
      {0x86DD, "IPv6, Internet Protocol version 6"},
      {0x0807, "XNS compatability"},
      {0x8100, "IEEE 802.1Q VLAN-tagged frame"},
      {0x0660, "DLOG"},
      {0x0661, "DLOG"},
      {0x88BB, "LWAPP, Light Weight Access Point Protocol"},
      {0x88CA, "TIPC, Transparent Inter Process Communication Protocol"},
      {0xFFFF, "reserved"},
      {0x0000, nullptr},
      {0x88B5, nullptr},
      {0x10800, nullptr},  // above 16 bits never matches
      {0xFFFFFFFF, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const char* name = lx::EtherTypeName(c.value);
    if (!c.name) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
  }
}

TEST(NetworkNames, ProtocolTexts) {
  struct Case {
    uint8_t protocol;
    const char* text;
  };
  const Case cases[] = {
      {0, "HOPOPT(00h)"},       {17, "UDP(11h)"},          {89, "OSPF(59h)"},
      {145, "NSH(91h)"},        {146, "Unassigned(92h)"},  {252, "Unassigned(FCh)"},
      {253, "Testing(FDh)"},    {254, "Testing(FEh)"},     {255, "Reserved(FFh)"},
      {39, "TP++(27h)"},        {138, "manet(8Ah)"},       {124, "IS-IS over IPv4(7Ch)"},
      {99, "Any private encryption scheme(63h)"},
  };
  size_t longest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.protocol));
    char text[256];
    std::memset(text, 'x', sizeof text);
    lx::ProtocolText(c.protocol, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  for (int p = 0; p < 256; ++p) {
    char text[256];
    lx::ProtocolText(static_cast<uint8_t>(p), text, sizeof text);
    longest = std::max(longest, std::strlen(text));
  }
  EXPECT_EQ(longest, 34u);  // 29 characters of name and "(63h)"

  char small[6];
  lx::ProtocolText(17, small, sizeof small);
  EXPECT_STREQ(small, "UDP(1");
}

TEST(NetworkNames, ShortProtocolNames) {
  struct Case {
    uint32_t protocol;
    const char* name;
  };
  const Case cases[] = {
      {1, "ICMP"},  {2, "IGMP"}, {6, "TCP"},    {17, "UDP"},  {41, "IPv6"},   {47, "GRE"},
      {50, "ESP"},  {51, "AH"},  {58, "ICMPv6"}, {89, "OSPF"}, {88, "Other"},  {0, "Other"},
      {0x111, "UDP"},  // only the low 8 bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    EXPECT_STREQ(lx::ShortProtocolName(c.protocol), c.name);
  }
}

}  // namespace
