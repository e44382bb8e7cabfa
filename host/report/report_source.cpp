#include "host/report/report_source.h"

#include <unistd.h>

#include <cstring>

#include "frame/host_records.h"
#include "host/error.h"
#include "platform/shared_mapping.h"

namespace lxhost {

namespace {
struct Collected {
  std::string text;
  bool ended = false;
};
Collected& Lines() {
  static Collected lines;
  return lines;
}
}  // namespace

ReportSink ParseReportSink(const std::string& name) {
  if (name == "mapping") return ReportSink::Mapping;
  if (name == "callback") return ReportSink::Callback;
  throw HostError(ErrorKind::Usage, "report sink \"" + name + "\": expected mapping or callback");
}

// A name of this process that no mapping has yet: a mapping left behind by
// an earlier process with the same id would otherwise be opened instead of
// created, with its own size and contents.
std::string ReportMappingName() {
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = "LxReport_" + std::to_string(getpid()) + "_" + std::to_string(attempt);
    name.resize(std::min<size_t>(name.size(), lx::kReportNameSize - 1));
    if (!lx::platform::SharedMapping::Open(name)) return name;
  }
}

std::string ReadReportMapping(const std::string& name) {
  auto mapping = lx::platform::SharedMapping::Open(name);
  if (!mapping)
    throw HostError(ErrorKind::FileOpen, "report mapping \"" + name + "\": not found (the plug-in wrote no report)");
  return std::string(ReportMappingText(*mapping));
}

std::string_view ReportMappingText(lx::platform::SharedMapping& mapping) {
  const char* view = mapping.MapView();
  if (!view)
    throw HostError(ErrorKind::FileOpen, "report mapping \"" + mapping.Name() + "\": cannot be mapped");
  return {view, strnlen(view, mapping.Size())};
}

namespace row_collector {
void Begin() { Lines() = Collected{}; }
int32_t OnRow(const char* text, uint32_t length) {
  if (!text) {
    Lines().ended = true;
    return 1;
  }
  Lines().text.append(text, length);
  return 1;
}
std::string Text() { return Lines().text; }
bool Ended() { return Lines().ended; }
}  // namespace row_collector

int32_t CollectContextRow(void* context, int64_t, const char* text, uint32_t length) {
  if (context && text) static_cast<std::string*>(context)->append(text, length);
  return 1;
}

}  // namespace lxhost
