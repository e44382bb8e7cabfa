#include "host/decode/option_flags.h"

#include <cctype>

#include "frame/host_records.h"
#include "host/error.h"

namespace lxhost {

const OptionBit kOptionBits[] = {
    {"mac-data", 1, lx::option1::kShowMacData,
     "Decode the MAC layer of each frame: addresses, EtherType, IPv4 fields, payload rows, "
     "FCS check (\"Show MAC Data\"; off: PHY symbols and plain byte lists)"},
    {"display-5b", 1, lx::option1::kDisplay5B, "Show the 5B code groups in the report (\"Display 5B Code\")"},
    {"transport-header", 1, lx::option1::kTransportHeader,
     "Show the IPv4 header bytes as payload too (\"Transport Layer Data & Header\"; off: they are "
     "hidden and the payload starts after them)"},
    {"show-sync", 1, lx::option1::kShowSync, "Show SYNC symbols in the report (\"Show Sync Code\")"},
    {"hide-beacon", 1, lx::option1::kHideBeacon, "Leave BEACON symbols out of the report (\"Hide BEACON\")"},
    {"mac-on-each-row", 1, lx::option1::kMacOnEachRow,
     "Repeat the MAC columns on each report row of a frame (\"Show MAC fo Each Row\")"},
    {"fcs-byte-order", 3, lx::option3::kFcsInByteOrder,
     "Show the FCS bytes in the order received (\"FCS in Byte Order\"; off: as the CRC value, most "
     "significant byte first)"},
    {"export-pcap", 3, lx::option3::kExportPcap,
     "Let the plug-in write a PCAP file of the frames into the host directory (\"Export as PCAP\")"},
};
const size_t kOptionBitCount = sizeof kOptionBits / sizeof kOptionBits[0];

const MarkerName kMarkerNames[] = {
    {0, "tail", "Buffer Tail (as --to) / Buffer Head (as --from: position 0)"},
    {1, "trigger", "Cursor Trigger(T)"},
    {2, "a", "Cursor A"},
    {3, "b", "Cursor B"},
    {4, "c", "Cursor C"},
    {5, "d", "Cursor D"},
    {6, "e", "Cursor E"},
};
const size_t kMarkerNameCount = sizeof kMarkerNames / sizeof kMarkerNames[0];

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

uint32_t MarkerIndex(const std::string& name, const char* flag) {
  const std::string key = Lower(name);
  if (key == "head") return 0;
  for (size_t i = 0; i < kMarkerNameCount; ++i)
    if (key == kMarkerNames[i].name || key == std::to_string(kMarkerNames[i].index)) return kMarkerNames[i].index;
  throw HostError(ErrorKind::Usage, std::string(flag) + " " + name +
                                        ": expected head, tail, trigger, a, b, c, d, e or 0..6");
}

uint32_t BytesPerRowCode(int bytesPerRow) {
  switch (bytesPerRow) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 32:
      return 2;
    default:
      throw HostError(ErrorKind::Usage,
                      "--bytes-per-row " + std::to_string(bytesPerRow) + ": expected 8, 16 or 32");
  }
}

uint32_t DataLimitBits(int limit) {
  if (limit < 0 || static_cast<uint32_t>(limit) > lx::option1::kDataLimitMask)
    throw HostError(ErrorKind::Usage, "--data-limit " + std::to_string(limit) +
                                          ": expected 0..2047 bytes (the dialog offers 20..1500)");
  return lx::option1::kDataFilter | static_cast<uint32_t>(limit);
}

}  // namespace lxhost
