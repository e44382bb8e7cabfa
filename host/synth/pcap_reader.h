// A reader of classic PCAP files (not pcapng) of Ethernet frames (link
// type 1), in either byte order, with microsecond or nanosecond time
// stamps. Every field is read through a bounds check; a file that ends
// inside a header or a record, or that holds anything else, is a HostError
// (FileFormat) naming the file, the record and its offset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lxhost::synth {

struct PcapPacket {
  uint64_t timestampUs = 0;
  std::vector<uint8_t> bytes;
};

// Reads the records one at a time, so that a long file is never in memory
// whole.
class PcapRecordReader {
 public:
  // Checks the global header. `name` names the data in messages.
  PcapRecordReader(const std::vector<uint8_t>& data, const std::string& name);
  // A regular file, read as the records are asked for.
  explicit PcapRecordReader(const std::string& path);
  ~PcapRecordReader();
  PcapRecordReader(const PcapRecordReader&) = delete;
  PcapRecordReader& operator=(const PcapRecordReader&) = delete;

  // The next record; false after the last. Throws HostError for a record
  // that is damaged or cut short.
  bool Next(PcapPacket& packet);

 private:
  struct Source;
  void ReadGlobalHeader();
  std::unique_ptr<Source> source_;
};

// `name` names the data in messages.
std::vector<PcapPacket> ParsePcap(const std::vector<uint8_t>& data, const std::string& name);
std::vector<PcapPacket> ReadPcapFile(const std::string& path);

}  // namespace lxhost::synth
