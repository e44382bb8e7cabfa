// --pcapng PATH: every frame on the wire as a pcapng file, rebuilt from the
// decoded items: good and bad frames, complete or broken off, each with its
// FCS (linktype Ethernet, if_fcslen 4), a nanosecond time stamp (the time
// of its first byte after the SSD, from the capture's start time), its
// link-layer error flags and a comment in words. One interface block names
// the capture file, the channel and the sample rate. A PATH that is a
// directory gets a file named after the capture (demo.vcd: demo.pcapng).
// Frames that ended before any byte was received are no packets; they are
// counted in the line printed after writing.
#pragma once

#include <cstdint>
#include <string>

#include "host/decode/decode_run.h"
#include "host/output/item_frames.h"
#include "host/output/pcapng_writer.h"

namespace lxhost {

struct PcapngCapture {
  std::string name;         // if_name: the capture file's name
  std::string description;  // if_description: channel, rate
  int64_t sampleRate = 0;
  uint64_t startNs = 0;     // nanoseconds since 1970-01-01 UTC at sample position 0
};

// The blocks of a pcapng file, appended to `out` as the frames come: the
// section header and the interface at once, then a packet per frame.
class PcapngPackets {
 public:
  PcapngPackets(std::string& out, const PcapngCapture& capture);
  void Add(const ItemFrame& frame);
  size_t Packets() const { return packets_; }
  size_t PacketsWithErrors() const { return packetsWithErrors_; }

 private:
  pcapng::BlockWriter writer_;
  uint64_t startNs_;
  int64_t sampleRate_;
  size_t packets_ = 0;
  size_t packetsWithErrors_ = 0;
};

// `target` a file, a directory, or "-" for standard output.
std::string PcapngPath(const std::string& target, const std::string& capturePath);

class PcapngOutput : public DecodeOutput {
 public:
  PcapngOutput(std::string target, std::string capturePath);
  // Refuses the capture itself as the target, and a target whose directory
  // is missing or not writable.
  void Prepare(DecodeContext& context) override;
  void Write(const DecodeContext& context, const DecodeResult& result) override;

 private:
  std::string target_;
  std::string capturePath_;
};

}  // namespace lxhost
