#include "host/report/report_source.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstring>
#include <utility>

#include "frame/host_records.h"
#include "host/error.h"
#include "platform/shared_mapping.h"
#include "report/report_mapping_size.h"

namespace lxhost {

namespace {
struct Collected {
  std::string text;
  std::function<void(std::string_view)> forward;
  bool ended = false;
};
Collected& Lines() {
  static Collected lines;
  return lines;
}

// The plug-in's highest item index of a report over `itemCount` items, a
// 32-bit value.
int32_t HighestItem(size_t itemCount) {
  return static_cast<int32_t>(itemCount > 0 ? std::min<size_t>(itemCount - 1, INT32_MAX) : 0);
}
}  // namespace

ReportSink ParseReportSink(const std::string& name) {
  if (name == "mapping") return ReportSink::Mapping;
  if (name == "callback") return ReportSink::Callback;
  throw HostError(ErrorKind::Usage, "report sink \"" + name + "\": expected mapping or callback");
}

std::string ReportMappingName() {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  static constexpr size_t kRandomCharacters = 22;
  static_assert(sizeof "LxReport_" - 1 + kRandomCharacters < lx::kReportNameSize, "the name and its zero fit");
  uint8_t bytes[kRandomCharacters];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw HostError(ErrorKind::FileOpen, std::string("no random bytes for the report mapping's name: ") +
                                               std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  std::string name = "LxReport_";
  for (uint8_t byte : bytes) name += kDigits[byte & 0x3F];
  return name;
}

bool IsReportMappingSize(size_t size, size_t itemCount) {
  const int32_t highest = HighestItem(itemCount);
  return size == lx::ReportMappingSize(highest, lx::kFullReportMapping) ||
         size == lx::ReportMappingSize(highest, lx::kSmallReportMapping);
}

std::unique_ptr<lx::platform::SharedMapping> OpenOwnReportMapping(const std::string& name, size_t itemCount) {
  auto mapping = lx::platform::SharedMapping::Open(name);
  if (!mapping) return nullptr;
  const std::string where = std::string("report mapping ") + kSharedMemoryDirectory + "/" + name + ": ";
  if (!mapping->OwnedByThisUser())
    throw HostError(ErrorKind::FileOpen, where + "belongs to another user, not to this run; not read");
  if (!mapping->PrivateToOwner())
    throw HostError(ErrorKind::FileOpen, where + "others may open it, so it is not this run's; not read");
  if (!IsReportMappingSize(mapping->Size(), itemCount))
    throw HostError(ErrorKind::FileOpen, where + std::to_string(mapping->Size()) +
                                             " bytes, not a size the plug-in gives a report of " +
                                             std::to_string(itemCount) + " items; not read");
  return mapping;
}

std::string_view ReportMappingText(lx::platform::SharedMapping& mapping) {
  const char* view = mapping.MapView();
  if (!view)
    throw HostError(ErrorKind::FileOpen, "report mapping \"" + mapping.Name() + "\": cannot be mapped");
  return {view, strnlen(view, mapping.Size())};
}

// The longest row line: markers and the Clock colours, two colour digits
// per column, the clock, and 48 quoted cells of 255 bytes that each may
// double (escapes), with their commas and CR LF.
constexpr size_t kLongestRow = 2 + 2 + 2 * 48 + 2 + 20 + 1 + 48 * (2 + 2 * 255 + 1) + 1;

bool ReportMayBeCut(size_t mappingSize, size_t textLength) {
  return textLength + 1 + kLongestRow > mappingSize;
}

std::string WhyNoReportMapping(size_t itemCount) {
  errno = 0;
  const size_t size = lx::ReportMappingSize(HighestItem(itemCount), lx::kFullReportMapping);
  if (lx::platform::SharedMapping::Create(ReportMappingName(), size, nullptr)) return "";
  return errno ? std::strerror(errno) : "refused";
}

namespace row_collector {
void Begin(std::function<void(std::string_view)> forward) {
  Lines() = Collected{};
  Lines().forward = std::move(forward);
}
int32_t OnRow(const char* text, uint32_t length) {
  if (!text) {
    Lines().ended = true;
    return 1;
  }
  if (Lines().forward)
    Lines().forward({text, length});
  else
    Lines().text.append(text, length);
  return 1;
}
std::string TakeText() { return std::exchange(Lines().text, std::string()); }
bool Ended() { return Lines().ended; }
}  // namespace row_collector

int32_t CollectContextRow(void* context, int64_t, const char* text, uint32_t length) {
  if (context && text) static_cast<std::string*>(context)->append(text, length);
  return 1;
}

}  // namespace lxhost
