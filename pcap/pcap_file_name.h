// The name and path of a PCAP export: "10BaseT1S_" + local date and time
// ("%Y%m%d_%H%M%S") + ".pcap", in the host's directory. The name has
// one-second resolution; a run that finds it taken (another run in the
// same second, or anything else under that name) takes the next free one
// of "10BaseT1S_..._2.pcap", "_3" and so on.
#pragma once

#include <cstdint>
#include <string>

namespace lx {

// The date text of `seconds` in local time, "00000000_000000" when the
// conversion fails.
std::string PcapDateText(int64_t seconds);
// "10BaseT1S_" + date text + ".pcap".
std::string PcapFileName(int64_t seconds);
// The `n`-th choice of a file name: the name itself for n = 1, else the
// name with "_n" before its ".pcap".
std::string PcapFileNameChoice(const std::string& fileName, int n);
// The directory, a '/' unless it already ends in '/' or '\', then the file
// name; the file name alone (relative to the current directory) when the
// directory is empty. No directory is created, no separator converted.
std::string PcapFilePath(const std::string& directory, const std::string& fileName);

}  // namespace lx
