#include "dialog/lx_range_ctrl.h"

#include <QEvent>
#include <QStringList>

#include "dialog/lx_dialog.h"
#include "frame/host_records.h"

namespace {

// Translated in the context "LxRangeCtrl" (the class name, through tr()).
// Index 0 is the buffer's head in a start list and its tail in an end list;
// the rest name the same markers in both.
constexpr const char* kStartMarkerNames[lx::kMarkerCount] = {
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Buffer Head"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor Trigger(T)"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor A"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor B"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor C"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor D"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor E"),
};
constexpr const char* kEndMarkerNames[lx::kMarkerCount] = {
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Buffer Tail"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor Trigger(T)"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor A"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor B"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor C"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor D"),
    QT_TRANSLATE_NOOP("LxRangeCtrl", "Cursor E"),
};

bool IsClosingDialog(const QWidget* window) {
  const auto* dialog = qobject_cast<const cLxDialog*>(window);
  return dialog && dialog->isClosing();
}

}  // namespace

LxRangeCtrl::LxRangeCtrl(QWidget* parent) : QComboBox(parent) {}

void LxRangeCtrl::fillMarkers(bool startList) {
  startList_ = startList;
  filled_ = true;
  const char* const* names = startList ? kStartMarkerNames : kEndMarkerNames;
  QStringList texts;
  for (int i = 0; i < lx::kMarkerCount; ++i)
    texts.append(tr(names[i]));

  int index = currentIndex();
  clear();
  insertItems(0, texts);
  if (index < 0 || index >= count()) index = 0;
  setCurrentIndex(index);
}

void LxRangeCtrl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange && filled_) {
    if (IsClosingDialog(window())) return;
    fillMarkers(startList_);
  }
  QComboBox::changeEvent(event);
}
