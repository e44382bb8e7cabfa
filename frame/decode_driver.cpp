#include "frame/entry_points.h"

namespace lx {

int RunAnalysis(SettingsRecord*) { return 0; }
int RunDecodeProc(SettingsRecord*, ResultStore*) { return 0; }
int RunReportProc(SettingsRecord*, ResultStore*) { return 1; }

}  // namespace lx
