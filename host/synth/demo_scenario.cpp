#include "host/synth/demo_scenario.h"

#include "host/synth/packet_builder.h"
#include "host/synth/someip_builder.h"

namespace lxhost::synth {

namespace {

constexpr uint16_t kService = 0x1234;
constexpr uint16_t kInstance = 0x0001;
constexpr uint16_t kEventgroup = 0x0001;
constexpr uint16_t kEvent = 0x8001;
constexpr uint16_t kMethod = 0x0042;
constexpr uint16_t kServerPort = 30501;
constexpr uint16_t kClientPort = 30502;
constexpr uint16_t kClientId = 0x0010;
constexpr uint32_t kTtl = 3;

struct Node {
  int id;
  MacAddress mac;
  Ipv4Address ip;
  UdpEndpoint At(uint16_t port) const { return {mac, ip, port}; }
};

const Node kServer{0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, {10, 0, 0, 1}};
const Node kSensor{1, {0x02, 0x00, 0x00, 0x00, 0x00, 0x02}, {10, 0, 0, 2}};
const Node kClient{2, {0x02, 0x00, 0x00, 0x00, 0x00, 0x03}, {10, 0, 0, 3}};
const Node kLogger{3, {0x02, 0x00, 0x00, 0x00, 0x00, 0x04}, {10, 0, 0, 4}};
const UdpEndpoint kSdMulticast{{}, {224, 224, 224, 245}, kSdPort};

Frame From(const Node& node, std::vector<uint8_t> bytes) {
  Frame f;
  f.bytes = std::move(bytes);
  f.node = node.id;
  return f;
}

std::vector<uint8_t> Notification(uint16_t session, std::vector<uint8_t> value) {
  return SomeIpMessage({kService, kEvent, 0x0000, session, 1, SomeIpMessageType::Notification}, value);
}

Ipv6Address LinkLocal(uint8_t last) {
  Ipv6Address a{};
  a[0] = 0xFE, a[1] = 0x80, a[15] = last;
  return a;
}

}  // namespace

std::vector<Frame> DemoFrames() {
  std::vector<Frame> frames;
  uint16_t ipId = 0x100;
  auto udp = [&](const Node& from, uint16_t fromPort, const UdpEndpoint& to, const std::vector<uint8_t>& p) {
    return From(from, UdpFrame(from.At(fromPort), to, p, ipId++));
  };

  frames.push_back(From(kSensor, ArpRequest(kSensor.mac, kSensor.ip, kServer.ip)));

  SdEntry offer{SdEntryType::OfferService, kService, kInstance, 1, kTtl};
  offer.option = 0;
  frames.push_back(udp(kServer, kSdPort, kSdMulticast,
                       SdMessage(1, {offer}, {{kServer.ip, kServerPort}})));

  SdEntry find{SdEntryType::FindService, kService, 0xFFFF, 0xFF, kTtl, 0xFFFFFFFFu};
  frames.push_back(udp(kClient, kSdPort, kSdMulticast, SdMessage(1, {find}, {})));

  SdEntry subscribe{SdEntryType::SubscribeEventgroup, kService, kInstance, 1, kTtl};
  subscribe.eventgroup = kEventgroup;
  subscribe.option = 0;
  frames.push_back(udp(kClient, kSdPort, kServer.At(kSdPort),
                       SdMessage(2, {subscribe}, {{kClient.ip, kClientPort}})));

  SdEntry ack{SdEntryType::SubscribeEventgroupAck, kService, kInstance, 1, kTtl};
  ack.eventgroup = kEventgroup;
  frames.push_back(udp(kServer, kSdPort, kClient.At(kSdPort), SdMessage(2, {ack}, {})));

  frames.push_back(udp(kClient, kClientPort, kServer.At(kServerPort),
                       SomeIpMessage({kService, kMethod, kClientId, 1, 1, SomeIpMessageType::Request},
                                     {0x00, 0x00, 0x00, 0x2A})));
  frames.push_back(udp(kServer, kServerPort, kClient.At(kClientPort),
                       SomeIpMessage({kService, kMethod, kClientId, 1, 1, SomeIpMessageType::Response},
                                     {0x00, 0x00, 0x06, 0xE4})));

  frames.push_back(From(kLogger, Icmpv6EchoRequest(kLogger.mac, LinkLocal(4), kServer.mac, LinkLocal(1),
                                                   0x0001, 1)));

  Frame badFcs = udp(kServer, kServerPort, kClient.At(kClientPort), Notification(1, {0x01, 0x90}));
  badFcs.corruptFcs = true;
  frames.push_back(badFcs);

  Frame esdErr = udp(kSensor, kClientPort, kServer.At(kServerPort), Notification(1, {0x11, 0x22}));
  esdErr.ending = FrameEnding::EsdErr;
  frames.push_back(esdErr);

  Frame esdBrs = From(kLogger, ArpRequest(kLogger.mac, kLogger.ip, kClient.ip));
  esdBrs.ending = FrameEnding::EsdBrs;
  frames.push_back(esdBrs);

  Frame invalid = From(kSensor, ArpRequest(kSensor.mac, kSensor.ip, kLogger.ip));
  invalid.ending = FrameEnding::InvalidCodeGroup;
  invalid.cutAt = 2 * (6 + 14 + 4);  // inside the ARP body
  frames.push_back(invalid);

  frames.push_back(udp(kServer, kServerPort, kClient.At(kClientPort), Notification(2, {0x01, 0x91})));
  return frames;
}

}  // namespace lxhost::synth
