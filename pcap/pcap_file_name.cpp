#include "pcap/pcap_file_name.h"

#include <ctime>

namespace lx {

namespace {
constexpr char kFilePrefix[] = "10BaseT1S_";
constexpr char kFileSuffix[] = ".pcap";
constexpr char kNoDate[] = "00000000_000000";
constexpr char kDateFormat[] = "%Y%m%d_%H%M%S";
constexpr size_t kDateTextSize = 32;
constexpr char kSeparator = '/';
static_assert(sizeof(std::time_t) >= sizeof(int64_t), "64-bit seconds reach localtime_r uncut");
}  // namespace

std::string PcapDateText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return kNoDate;
  char text[kDateTextSize];
  const size_t length = std::strftime(text, sizeof text, kDateFormat, &local);
  return std::string(text, length);
}

std::string PcapFileName(int64_t seconds) {
  return kFilePrefix + PcapDateText(seconds) + kFileSuffix;
}

std::string PcapFileNameChoice(const std::string& fileName, int n) {
  if (n <= 1) return fileName;
  const std::string suffix(kFileSuffix);
  const bool hasSuffix = fileName.size() >= suffix.size() &&
                         fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
  const std::string stem = hasSuffix ? fileName.substr(0, fileName.size() - suffix.size()) : fileName;
  return stem + "_" + std::to_string(n) + (hasSuffix ? suffix : "");
}

std::string PcapFilePath(const std::string& directory, const std::string& fileName) {
  if (directory.empty()) return fileName;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + fileName;
  return directory + kSeparator + fileName;
}

}  // namespace lx
