// LxRangeCtrl: a combo box listing the host's range markers, as a start list
// ("Buffer Head", the trigger and cursors A to E) or an end list ("Buffer
// Tail", ...). The current index is the marker index that option word 1
// stores. After it has been filled the list follows language changes,
// keeping its selection, except while its dialog is closing.
#pragma once

#include <QComboBox>

class LxRangeCtrl : public QComboBox {
  Q_OBJECT

 public:
  explicit LxRangeCtrl(QWidget* parent = nullptr);

  // Replaces the items with the seven marker names, translated in the
  // context "LxRangeCtrl", and keeps the current index when it still names
  // an item (else selects 0).
  void fillMarkers(bool startList);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool filled_ = false;
  bool startList_ = true;
};
