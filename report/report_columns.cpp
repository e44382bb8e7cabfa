// GetReportColumnStr: the column titles of the layout that a report with the
// same settings uses, "Clock," first, joined by commas (at most 123
// characters and a NUL; the host's buffer must hold 124 bytes).
#include <cstring>
#include <iterator>

#include "frame/entry_points.h"
#include "report/report_layout.h"

namespace lx {

namespace {
template <size_t N>
void JoinTitles(char* text, const char* const (&titles)[N]) {
  char* out = text;
  const auto put = [&out](const char* s) {
    const size_t n = std::strlen(s);
    std::memcpy(out, s, n);
    out += n;
  };
  put("Clock,");
  for (size_t i = 0; i < N; ++i) {
    put(titles[i]);
    if (i + 1 < N) put(",");
  }
  *out = '\0';
}
}  // namespace

int WriteReportColumns(const SettingsRecord* settings, char* text) {
  if (settings->option1 & option1::kShowMacData)
    JoinTitles(text, kFullLayoutTitles);
  else
    JoinTitles(text, kPhyLayoutTitles);
  return 1;
}

}  // namespace lx
