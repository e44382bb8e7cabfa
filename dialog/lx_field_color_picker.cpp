#include "dialog/lx_field_color_picker.h"

#include "frame/color_picker.h"

namespace {

constexpr const char* kEntryText = "         ";  // nine spaces: a bar of colour
constexpr const char* kRoundedStyle = "QComboBox { border-radius: 3px; }";

// Palette values are 0x00BBGGRR.
QColor FromColorValue(uint32_t value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// "#rrggbb"; an invalid colour is named "#000000".
QString StyleName(const QColor& color) {
  return color.isValid() ? color.name() : QStringLiteral("#000000");
}

}  // namespace

LxFieldColorPicker::LxFieldColorPicker(QWidget* parent) : QComboBox(parent) {}

void LxFieldColorPicker::fillColors() {
  backgroundColors_.clear();
  textColors_.clear();
  for (int index = 0; index < lx::kPaletteSize; ++index)
    backgroundColors_.append(FromColorValue(lx::CColorPicker::BackgroundColor(index)));
  for (int index = 0; index < lx::kPaletteSize; ++index)
    textColors_.append(FromColorValue(lx::CColorPicker::TextColor(index)));

  for (int index = 0; index < lx::kPaletteSize; ++index) {
    addItem(QString::fromLatin1(kEntryText));
    const int row = count() - 1;
    setItemData(row, backgroundColors_.at(index), Qt::BackgroundRole);
    setItemData(row, textColors_.at(index), Qt::ForegroundRole);
  }
  setStyleSheet(QString::fromLatin1(kRoundedStyle));
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &LxFieldColorPicker::comboBoxChanged);
  setCurrentIndex(-1);
  setCurrentIndex(0);
}

void LxFieldColorPicker::comboBoxChanged(int index) {
  const QColor foreground = itemData(index, Qt::ForegroundRole).value<QColor>();
  const QColor background = itemData(index, Qt::BackgroundRole).value<QColor>();
  setStyleSheet(QStringLiteral("QComboBox { color: ") + StyleName(foreground) +
                QStringLiteral("; background-color: ") + StyleName(background) +
                QStringLiteral("; }"));
}
