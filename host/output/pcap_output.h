// --pcap DIR: the plug-in's own PCAP export, pointed at a directory of the
// user's choice. Before the run the directory is announced through
// SetMsgInfo 0 and "Export as PCAP" is set; a directory that does not exist
// or cannot be written turns the export off for the run with a warning, and
// decoding goes on. After the run the user is told the file's path.
#pragma once

#include <string>

#include "host/decode/decode_run.h"

namespace lxhost {

class PcapOutput : public DecodeOutput {
 public:
  explicit PcapOutput(std::string directory);
  void Prepare(DecodeContext& context) override;
  void Write(const DecodeContext& context, const DecodeResult& result) override;

  // The newest "10BaseT1S_*.pcap" in `directory` written at or after
  // `notBefore` (seconds since the epoch), or "".
  static std::string WrittenFile(const std::string& directory, long long notBefore);

 private:
  std::string directory_;
  bool enabled_ = false;
  long long startedAt_ = 0;
};

}  // namespace lxhost
