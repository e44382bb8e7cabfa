#include "frame/entry_points.h"

namespace lx {

int ConvertLabel(SettingsRecord*, intptr_t, char*, int) { return 0; }

}  // namespace lx
