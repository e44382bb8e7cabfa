// The label output flags of `lxhost decode`: --labels, --svg, --window.
#pragma once

#include "host/output/label_outputs.h"

namespace CLI {
class App;
}

namespace lxhost {

void AddLabelOutputOptions(CLI::App& command, LabelOutputOptions& options);

}  // namespace lxhost
