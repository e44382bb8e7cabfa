#include "dialog/lx_spin_box.h"

#include "frame/host_records.h"

namespace {
constexpr int kChannelsPerBank = 32;
}  // namespace

LxSpinBox::LxSpinBox(QWidget* parent) : QSpinBox(parent) {}

// Bit 16 names pods unless bit 8 marks an oscilloscope; without bit 16 the
// bits stand for themselves: 12 letter banks, 11 the alternate form, 8 the
// oscilloscope.
void LxSpinBox::setChannelNaming(uint32_t deviceFlags) {
  podNaming_ = letterNaming_ = alternate_ = oscilloscopeNaming_ = false;
  if (deviceFlags & lx::device_flag::kChannelNaming16) {
    if (deviceFlags & lx::device_flag::kChannelNaming8) {
      oscilloscopeNaming_ = true;
    } else {
      podNaming_ = letterNaming_ = true;
      alternate_ = deviceFlags & lx::device_flag::kChannelNaming11;
    }
  } else {
    letterNaming_ = deviceFlags & lx::device_flag::kChannelNaming12;
    alternate_ = deviceFlags & lx::device_flag::kChannelNaming11;
    oscilloscopeNaming_ = deviceFlags & lx::device_flag::kChannelNaming8;
  }
  setValue(value());  // shows the current value under the new scheme
}

// The first set flag of pod, letter, oscilloscope decides the form.
QString LxSpinBox::textFromValue(int value) const {
  if (podNaming_)
    return QString::asprintf(alternate_ ? " LA-%02d" : " PX-%02d", value % kChannelsPerBank);
  if (letterNaming_) {
    const char bank = static_cast<char>((alternate_ ? 'B' : 'A') + value / kChannelsPerBank);
    return QString::asprintf(" %c%d", bank, value % kChannelsPerBank);
  }
  if (oscilloscopeNaming_) return QStringLiteral(" DSO %1").arg(value + 1);
  return QStringLiteral(" CH %1").arg(value);
}
