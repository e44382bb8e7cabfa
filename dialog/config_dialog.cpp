#include "frame/entry_points.h"

namespace lx {

int RunConfigDialog(SettingsRecord*) { return 0; }

}  // namespace lx
