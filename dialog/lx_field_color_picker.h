// LxFieldColorPicker: a combo box offering the 16 palette colours. Each
// entry shows as a bar of its background colour, and the box paints itself
// in the colours of the current entry. The current index is the palette
// index that the option word stores.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QList>

class LxFieldColorPicker : public QComboBox {
  Q_OBJECT

 public:
  explicit LxFieldColorPicker(QWidget* parent = nullptr);

  // Appends the 16 palette entries, styles the box and follows its current
  // index from now on; ends with entry 0 current. Called once per list.
  void fillColors();

 private slots:
  void comboBoxChanged(int index);

 private:
  QList<QColor> backgroundColors_;
  QList<QColor> textColors_;
};
