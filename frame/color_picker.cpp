#include "frame/color_picker.h"

namespace lx {

uint32_t CColorPicker::BackgroundColor(int32_t index) { return Pair(index).background; }

uint32_t CColorPicker::TextColor(int32_t index) { return Pair(index).text; }

}  // namespace lx
