// libFuzzer target: CReportBuffer driven by a byte program, into a small
// named mapping and into the row callback. Every line must end in CR LF, a
// callback line must stay below 2048 bytes, and the mapping text must end
// in a NUL inside the mapping.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/host_records.h"
#include "platform/shared_mapping.h"
#include <QtGlobal>

#include "report/report_buffer.h"

namespace {

int32_t CheckLine(const char* text, uint32_t length) {
  if (!text) return 1;
  if (length >= 2048 || length < 2 || text[length] != '\0' || text[length - 2] != '\r' || text[length - 1] != '\n')
    std::abort();
  return 1;
}

class Program {
 public:
  Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return offset_ < size_; }
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }
  std::string Text() {
    const size_t length = Byte() * 2u;
    std::string text;
    for (size_t i = 0; i < length && More(); ++i) text += static_cast<char>(Byte() | 1);  // no NUL inside
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

void Run(lx::SettingsRecord& settings, Program& program, int32_t highestItem) {
  lx::CReportBuffer report;
  if (!report.Open(&settings, highestItem)) return;
  while (program.More()) {
    switch (program.Byte() % 8) {
      case 0: report.SetColumnTitle(static_cast<int8_t>(program.Byte()), program.Text().c_str()); break;
      case 1: report.SetColorPair(static_cast<int8_t>(program.Byte()), program.Word(), program.Word()); break;
      case 2: report.WriteHeader(); break;
      case 3: report.BeginRow(static_cast<int64_t>(program.Word()) << 32 | program.Word()); break;
      case 4: report.SetColumnColor(static_cast<int8_t>(program.Byte()), static_cast<int8_t>(program.Byte())); break;
      case 5: report.SetColumnName(static_cast<int8_t>(program.Byte()), program.Text().c_str()); break;
      case 6: report.FlushRow(); break;
      default: break;
    }
  }
  auto mapping = report.Close();
  if (!mapping) return;
  const char* view = mapping->MapView();
  if (!view || std::memchr(view, '\0', mapping->Size()) == nullptr) std::abort();
  const size_t length = std::strlen(view);
  if (length != static_cast<size_t>(report.Length())) std::abort();
  if (length && (length < 2 || view[length - 2] != '\r' || view[length - 1] != '\n')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  lx::SettingsRecord settings;
  std::memset(&settings, 0, sizeof settings);
  const bool callback = data[0] & 1;
  const int32_t highestItem = data[1] % 16 - 2;  // mappings of 256 .. 4352 bytes
  Program program(data + 2, size - 2);
  if (callback) {
    settings.rowCallback = &CheckLine;
  } else {
    const std::string name = "lxfuzz_" + std::to_string(getpid());
    std::strncpy(settings.reportMappingName, name.c_str(), sizeof settings.reportMappingName - 1);
  }
  Run(settings, program, highestItem);
  return 0;
}
