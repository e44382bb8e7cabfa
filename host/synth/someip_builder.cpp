#include "host/synth/someip_builder.h"

#include "host/synth/wire_writer.h"

namespace lxhost::synth {

namespace {

constexpr uint16_t kSdService = 0xFFFF;
constexpr uint16_t kSdMethod = 0x8100;
constexpr uint8_t kProtocolVersion = 1;
constexpr uint8_t kSdFlagsRebootUnicast = 0xC0;
constexpr uint8_t kOptionIpv4Endpoint = 0x04;
constexpr uint16_t kIpv4EndpointLength = 9;
constexpr uint8_t kL4Udp = 0x11;
constexpr size_t kLengthCovers = 8;  // Length counts from the Client ID on

bool IsEventgroupEntry(SdEntryType type) {
  return type == SdEntryType::SubscribeEventgroup || type == SdEntryType::SubscribeEventgroupAck;
}

}  // namespace

std::vector<uint8_t> SomeIpMessage(const SomeIpHeader& h, const std::vector<uint8_t>& payload) {
  WireWriter w;
  w.U16(h.service), w.U16(h.method), w.U32(static_cast<uint32_t>(kLengthCovers + payload.size()));
  w.U16(h.client), w.U16(h.session);
  w.U8(kProtocolVersion), w.U8(h.interfaceVersion), w.U8(static_cast<uint8_t>(h.type)), w.U8(h.returnCode);
  w.Bytes(payload);
  return w.Take();
}

std::vector<uint8_t> SdMessage(uint16_t session, const std::vector<SdEntry>& entries,
                               const std::vector<SdEndpointOption>& options) {
  WireWriter sd;
  sd.U8(kSdFlagsRebootUnicast), sd.U24(0);
  sd.U32(static_cast<uint32_t>(16 * entries.size()));
  for (const SdEntry& e : entries) {
    sd.U8(static_cast<uint8_t>(e.type));
    sd.U8(e.option >= 0 ? static_cast<uint32_t>(e.option) : 0u), sd.U8(0);
    sd.U8(e.option >= 0 ? 0x10u : 0x00u);  // one option in the first run
    sd.U16(e.service), sd.U16(e.instance), sd.U8(e.major), sd.U24(e.ttl);
    if (IsEventgroupEntry(e.type))
      sd.U16(0), sd.U16(e.eventgroup);
    else
      sd.U32(e.minor);
  }
  const size_t optionsLengthAt = sd.Size();
  sd.U32(0);
  for (const SdEndpointOption& o : options) {
    sd.U16(kIpv4EndpointLength), sd.U8(kOptionIpv4Endpoint), sd.U8(0);
    for (uint8_t b : o.address) sd.U8(b);
    sd.U8(0), sd.U8(kL4Udp), sd.U16(o.port);
  }
  sd.Patch32(optionsLengthAt, static_cast<uint32_t>(sd.Size() - optionsLengthAt - 4));
  return SomeIpMessage({kSdService, kSdMethod, 0x0000, session, 0x01, SomeIpMessageType::Notification},
                       sd.Data());
}

}  // namespace lxhost::synth
