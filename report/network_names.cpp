#include "report/network_names.h"

#include <cstdio>

#include "report/named_value.h"

namespace lx {

namespace {
// Searched in this order: 0x88CA stands before 0x88BB.
constexpr NamedValue kEtherTypeNames[] = {
    {0x0600, "XEROX NS IDP"},
    {0x0660, "DLOG"},
    {0x0661, "DLOG"},
    {0x0800, "IP, Internet Protocol"},
    {0x0801, "X.75 Internet"},
    {0x0802, "NBS Internet"},
    {0x0803, "ECMA Internet"},
    {0x0804, "Chaosnet"},
    {0x0805, "X.25 Level 3"},
    {0x0806, "ARP, Address Resolution Protocol"},
    {0x0807, "XNS compatability"},
    {0x0808, "Frame Relay ARP"},
    {0x8035, "DRARP, Dynamic RARP / RARP, Reverse Address Resolution Protocol"},
    {0x80F3, "AARP, AppleTalk Address Resolution Protocol"},
    {0x8100, "IEEE 802.1Q VLAN-tagged frame"},
    {0x8137, "IPX, Internet Packet Exchange"},
    {0x814C, "SNMP, Simple Network Management Protocol"},
    {0x86DD, "IPv6, Internet Protocol version 6"},
    {0x8808, "MPCP, Multi-Point Control Protocol"},
    {0x880B, "PPP, Point-to-Point Protocol"},
    {0x880C, "GSMP, General Switch Management Protocol"},
    {0x8847, "MPLS, Multi-Protocol Label Switching (unicast)"},
    {0x8848, "MPLS, Multi-Protocol Label Switching (multicast)"},
    {0x8863, "PPPoE, PPP Over Ethernet (Discovery Stage)"},
    {0x8864, "PPPoE, PPP Over Ethernet (PPP Session Stage)"},
    {0x886F, "Network Load Balancing"},
    {0x888E, "EAPOL, EAP over LAN"},
    {0x88A2, "AoE, ATA over Ethernet"},
    {0x88A4, "EtherCAT"},
    {0x88CA, "TIPC, Transparent Inter Process Communication Protocol"},
    {0x88BB, "LWAPP, Light Weight Access Point Protocol"},
    {0x88CC, "LLDP, Link Layer Discovery Protocol"},
    {0x88DC, "WSMP, WAVE Short Message Protocol"},
    {0xFFFF, "reserved"},
};

// Indexed by the protocol number.
constexpr NamedValue kIpProtocolNames[] = {
    {0, "HOPOPT"},
    {1, "ICMP"},
    {2, "IGMP"},
    {3, "GGP"},
    {4, "IP-in-IP"},
    {5, "ST"},
    {6, "TCP"},
    {7, "CBT"},
    {8, "EGP"},
    {9, "IGP"},
    {10, "BBN-RCC-MON"},
    {11, "NVP-II"},
    {12, "PUP"},
    {13, "ARGUS"},
    {14, "EMCON"},
    {15, "XNET"},
    {16, "CHAOS"},
    {17, "UDP"},
    {18, "MUX"},
    {19, "DCN-MEAS"},
    {20, "HMP"},
    {21, "PRM"},
    {22, "XNS-IDP"},
    {23, "TRUNK-1"},
    {24, "TRUNK-2"},
    {25, "LEAF-1"},
    {26, "LEAF-2"},
    {27, "RDP"},
    {28, "IRTP"},
    {29, "ISO-TP4"},
    {30, "NETBLT"},
    {31, "MFE-NSP"},
    {32, "MERIT-INP"},
    {33, "DCCP"},
    {34, "3PC"},
    {35, "IDPR"},
    {36, "XTP"},
    {37, "DDP"},
    {38, "IDPR-CMTP"},
    {39, "TP++"},
    {40, "IL"},
    {41, "IPv6"},
    {42, "SDRP"},
    {43, "IPv6-Route"},
    {44, "IPv6-Frag"},
    {45, "IDRP"},
    {46, "RSVP"},
    {47, "GRE"},
    {48, "DSR"},
    {49, "BNA"},
    {50, "ESP"},
    {51, "AH"},
    {52, "I-NLSP"},
    {53, "SwIPe"},
    {54, "NARP"},
    {55, "MOBILE"},
    {56, "TLSP"},
    {57, "SKIP"},
    {58, "IPv6-ICMP"},
    {59, "IPv6-NoNxt"},
    {60, "IPv6-Opts"},
    {61, "Any host internal protocol"},
    {62, "CFTP"},
    {63, "Any local network"},
    {64, "SAT-EXPAK"},
    {65, "KRYPTOLAN"},
    {66, "RVD"},
    {67, "IPPC"},
    {68, "Any distributed file system"},
    {69, "SAT-MON"},
    {70, "VISA"},
    {71, "IPCU"},
    {72, "CPNX"},
    {73, "CPHB"},
    {74, "WSN"},
    {75, "PVP"},
    {76, "BR-SAT-MON"},
    {77, "SUN-ND"},
    {78, "WB-MON"},
    {79, "WB-EXPAK"},
    {80, "ISO-IP"},
    {81, "VMTP"},
    {82, "SECURE-VMTP"},
    {83, "VINES"},
    {84, "TTP"},
    {85, "NSFNET-IGP"},
    {86, "DGP"},
    {87, "TCF"},
    {88, "EIGRP"},
    {89, "OSPF"},
    {90, "Sprite-RPC"},
    {91, "LARP"},
    {92, "MTP"},
    {93, "AX.25"},
    {94, "OS"},
    {95, "MICP"},
    {96, "SCC-SP"},
    {97, "ETHERIP"},
    {98, "ENCAP"},
    {99, "Any private encryption scheme"},
    {100, "GMTP"},
    {101, "IFMP"},
    {102, "PNNI"},
    {103, "PIM"},
    {104, "ARIS"},
    {105, "SCPS"},
    {106, "QNX"},
    {107, "A/N"},
    {108, "IPComp"},
    {109, "SNP"},
    {110, "Compaq-Peer"},
    {111, "IPX-in-IP"},
    {112, "VRRP"},
    {113, "PGM"},
    {114, "Any 0-hop protocol"},
    {115, "L2TP"},
    {116, "DDX"},
    {117, "IATP"},
    {118, "STP"},
    {119, "SRP"},
    {120, "UTI"},
    {121, "SMP"},
    {122, "SM"},
    {123, "PTP"},
    {124, "IS-IS over IPv4"},
    {125, "FIRE"},
    {126, "CRTP"},
    {127, "CRUDP"},
    {128, "SSCOPMCE"},
    {129, "IPLT"},
    {130, "SPS"},
    {131, "PIPE"},
    {132, "SCTP"},
    {133, "FC"},
    {134, "RSVP-E2E-IGNORE"},
    {135, "Mobility Header"},
    {136, "UDPLite"},
    {137, "MPLS-in-IP"},
    {138, "manet"},
    {139, "HIP"},
    {140, "Shim6"},
    {141, "WESP"},
    {142, "ROHC"},
    {143, "Ethernet"},
    {144, "AGGFRAG"},
    {145, "NSH"},
};
constexpr uint32_t kNamedProtocols = sizeof kIpProtocolNames / sizeof kIpProtocolNames[0];

constexpr bool IndexedByNumber() {
  for (uint32_t i = 0; i < kNamedProtocols; ++i)
    if (kIpProtocolNames[i].value != i) return false;
  return true;
}
static_assert(kNamedProtocols == 146 && IndexedByNumber(), "one name per protocol number 0..145");

constexpr NamedValue kShortProtocolNames[] = {
    {1, "ICMP"}, {2, "IGMP"}, {6, "TCP"},     {17, "UDP"}, {41, "IPv6"},
    {47, "GRE"}, {50, "ESP"}, {51, "AH"},     {58, "ICMPv6"}, {89, "OSPF"},
};

constexpr uint32_t kFirstTesting = 253;
constexpr uint32_t kReserved = 255;

}  // namespace

const char* EtherTypeName(uint32_t etherType) { return LookupName(kEtherTypeNames, etherType); }

void ProtocolText(uint8_t protocol, char* text, size_t size) {
  if (!text || size == 0) return;
  if (protocol < kNamedProtocols)
    std::snprintf(text, size, "%s(%02Xh)", kIpProtocolNames[protocol].text, protocol);
  else if (protocol < kFirstTesting)
    std::snprintf(text, size, "Unassigned(%02Xh)", protocol);
  else if (protocol < kReserved)
    std::snprintf(text, size, "Testing(%02Xh)", protocol);
  else
    std::snprintf(text, size, "Reserved(%02Xh)", protocol);
}

const char* ShortProtocolName(uint32_t protocol) {
  return LookupName(kShortProtocolNames, protocol & 0xFF, "Other");
}

}  // namespace lx
