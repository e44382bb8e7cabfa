#include "frame/entry_points.h"

namespace lx {

int WriteReportColumns(const SettingsRecord*, char*) { return 0; }

}  // namespace lx
