// LxSpinBox: the channel spin box. Its value is the plain channel index; the
// text it shows follows the naming scheme of the host's device, chosen from
// bits 8, 11, 12 and 16 of the device flags (offset 156 of the settings
// record). Typed text is read back by QSpinBox's own number parsing.
#pragma once

#include <QSpinBox>
#include <cstdint>

class LxSpinBox : public QSpinBox {
 public:
  explicit LxSpinBox(QWidget* parent = nullptr);

  void setChannelNaming(uint32_t deviceFlags);

 protected:
  QString textFromValue(int value) const override;

 private:
  bool podNaming_ = false;          // bit 16: " PX-nn" / " LA-nn"
  bool letterNaming_ = false;       // bits 16 or 12: pod or letter-bank names
  bool alternate_ = false;          // bit 11: the second form of either
  bool oscilloscopeNaming_ = false; // bit 8: " DSO n"
};
