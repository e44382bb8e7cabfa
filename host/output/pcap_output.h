// --pcap DIR: the plug-in's own PCAP export, pointed at a directory of the
// user's choice. Before the run the directory is announced through
// SetMsgInfo 0 and "Export as PCAP" is set; a directory that does not exist
// or cannot be written turns the export off for the run with a warning, and
// decoding goes on.
//
// The plug-in tells the host nothing about the file it writes: its name is
// "10BaseT1S_" + the second the run started, with "_2", "_3" … when that
// name was taken. So the host lists the directory before and after the run;
// the file is one that appeared meanwhile, is a regular file of this user,
// and, when several appeared (runs in the same second), the one whose
// records are the frames of this run's items. The file is read back and
// compared with those frames; a file that is damaged or differs is said so,
// and makes the run incomplete.
#pragma once

#include <set>
#include <string>

#include "host/decode/decode_run.h"

namespace lxhost {

class PcapOutput : public DecodeOutput {
 public:
  // `capture`, when given, names the capture on the line that shows the
  // file written (runs on several captures may share the directory).
  explicit PcapOutput(std::string directory, std::string capture = "");
  void Prepare(DecodeContext& context) override;
  void Write(const DecodeContext& context, const DecodeResult& result) override;

  // Whether the file was missing, damaged or not the frames of the items.
  bool Incomplete() const { return incomplete_; }

  // The names of "10BaseT1S_*.pcap" files in `directory`.
  static std::set<std::string> ExportNames(const std::string& directory);

 private:
  std::string directory_;
  std::string capture_;
  bool enabled_ = false;
  bool checkFrames_ = false;  // the items carry the Ethernet view
  bool incomplete_ = false;
  std::set<std::string> before_;
};

}  // namespace lxhost
