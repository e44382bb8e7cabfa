// The dialog's widget classes: colour lists, range lists, channel spin box.
#include <QTranslator>
#include <QtTest>

#include "dialog/lx_dialog.h"
#include "dialog/lx_field_color_picker.h"
#include "dialog/lx_range_ctrl.h"
#include "dialog/lx_spin_box.h"
#include "resources/resource_bundle.h"

// Exercises the controls on their own, without the settings dialog: a test builds a control, fills
// it or sets a value, and reads the result back through the ordinary combo box or spin box calls.
// A range list stays empty until fillMarkers runs, so most list tests fill first. A test paired
// with a _data method runs once per row and fetches the columns by name. The Chinese texts come
// from the resource bundle, which is registered before the first test.
class DialogWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { lx::RegisterResourceBundle(); }

  void colorListShowsPaletteEntries() {
    LxFieldColorPicker list;
    list.fillColors();
    QCOMPARE(list.count(), 16);
    QCOMPARE(list.currentIndex(), 0);
    // The label is blank: an entry is told apart by its background colour, and the foreground role
    // holds the text colour that goes with it.
    QCOMPARE(list.itemText(7), QStringLiteral("         "));
    QCOMPARE(list.itemData(14, Qt::BackgroundRole).value<QColor>(), QColor(0xE1, 0x33, 0x33));
    QCOMPARE(list.itemData(14, Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(list.itemData(5, Qt::BackgroundRole).value<QColor>(), QColor(0x99, 0xCC, 0xFF));
  }

  void colorListStyleSheet_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("orange, black text")
        << 0 << "QComboBox { color: #000000; background-color: #ff9930; }";
    QTest::newRow("red, white text")
        << 14 << "QComboBox { color: #ffffff; background-color: #e13333; }";
    QTest::newRow("black, white text")
        << 15 << "QComboBox { color: #ffffff; background-color: #000000; }";
    // The palette has entries 0 to 15, so 16 selects nothing; with no colours to read, both halves
    // of the sheet come out as #000000.
    QTest::newRow("no entry: black on black")
        << 16 << "QComboBox { color: #000000; background-color: #000000; }";
  }
  void colorListStyleSheet() {
    QFETCH(int, index);
    QFETCH(QString, styleSheet);
    LxFieldColorPicker list;
    // Filling leaves index 0 selected, so row 0 would cause no index change without the detour
    // below.
    list.fillColors();
    list.setCurrentIndex(7);  // a different entry first, so that every row changes it
    list.setCurrentIndex(index);
    QCOMPARE(list.styleSheet(), styleSheet);
  }

  void rangeListsNameTheMarkers() {
    LxRangeCtrl start, end;
    start.fillMarkers(true);
    end.fillMarkers(false);
    QCOMPARE(start.count(), 7);
    QCOMPARE(end.count(), 7);
    QCOMPARE(start.itemText(0), QStringLiteral("Buffer Head"));
    QCOMPARE(end.itemText(0), QStringLiteral("Buffer Tail"));
    QCOMPARE(start.itemText(1), QStringLiteral("Cursor Trigger(T)"));
    QCOMPARE(end.itemText(6), QStringLiteral("Cursor E"));
  }

  void rangeListRefillKeepsSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");
    QTest::newRow("cursor C stays") << 4 << 4;
    QTest::newRow("cursor E stays") << 6 << 6;
    QTest::newRow("nothing selected becomes 0") << -1 << 0;
  }
  void rangeListRefillKeepsSelection() {
    QFETCH(int, selected);
    QFETCH(int, expected);
    LxRangeCtrl list;
    list.fillMarkers(false);
    list.setCurrentIndex(selected);
    // A refill replaces the seven entries instead of adding to them, and selects the first one
    // when there was no selection to keep.
    list.fillMarkers(false);
    QCOMPARE(list.count(), 7);
    QCOMPARE(list.currentIndex(), expected);
  }

  // A language change re-translates a filled list and keeps its index; in a
  // closing cLxDialog the list stays exactly as it is.
  void rangeListFollowsLanguageUnlessClosing_data() {
    QTest::addColumn<bool>("closing");
    QTest::addColumn<QString>("textAfterRemoval");
    QTest::newRow("open dialog re-translates") << false << "Cursor C";
    QTest::newRow("closing dialog keeps its texts") << true << QString::fromUtf8("光标 C");
  }
  void rangeListFollowsLanguageUnlessClosing() {
    QFETCH(bool, closing);
    QFETCH(QString, textAfterRemoval);
    cLxDialog dialog;
    auto* list = new LxRangeCtrl(&dialog);
    list->fillMarkers(true);
    list->setCurrentIndex(4);

    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(":/language/lang/lang_zh_CN.qm")));
    QCoreApplication::installTranslator(&chinese);
    // QApplication posts the language change to its windows instead of sending it at once, so the
    // list keeps its old texts until the queue is flushed.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(list->itemText(4), QString::fromUtf8("光标 C"));
    QCOMPARE(list->itemText(0), QString::fromUtf8("缓冲区起点"));
    QCOMPARE(list->currentIndex(), 4);

    if (closing) dialog.reject();
    QCoreApplication::removeTranslator(&chinese);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(list->itemText(4), textAfterRemoval);
    QCOMPARE(list->currentIndex(), 4);
  }

  void unfilledRangeListIgnoresLanguageChange() {
    LxRangeCtrl list;
    // Sent directly, with no translator involved. An unfilled list has not been told whether it is
    // a start or an end list, so it must stay empty.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&list, &change);
    QCOMPARE(list.count(), 0);
  }

  void spinBoxChannelNames_data() {
    // The rows fix the precedence of the flag bits. 0x00001000 wins over 0x00000100, but once
    // 0x00010000 is set as well the oscilloscope name wins. 0x00000800 matters only beside a pod
    // or letter bank: there 5 already reads B5, which otherwise takes 37. Oscilloscope names count
    // from 1, so 37 reads DSO 38.
    QTest::addColumn<uint>("deviceFlags");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("pod") << 0x00010000u << 37 << " PX-05";
    QTest::newRow("pod, alternate") << 0x00010800u << 3 << " LA-03";
    QTest::newRow("pod with oscilloscope bit") << 0x00011100u << 37 << " DSO 38";
    QTest::newRow("letter bank") << 0x00001000u << 40 << " B8";
    QTest::newRow("letter bank, alternate") << 0x00001800u << 5 << " B5";
    QTest::newRow("letter bank beats oscilloscope") << 0x00001100u << 37 << " B5";
    QTest::newRow("oscilloscope") << 0x00000100u << 0 << " DSO 1";
    QTest::newRow("oscilloscope, alternate") << 0x00000900u << 5 << " DSO 6";
    QTest::newRow("plain") << 0x00000000u << 0 << " CH 0";
    QTest::newRow("alternate alone") << 0x00000800u << 37 << " CH 37";
  }
  void spinBoxChannelNames() {
    QFETCH(uint, deviceFlags);
    QFETCH(int, value);
    QFETCH(QString, text);
    LxSpinBox box;
    box.setRange(0, 127);
    box.setValue(value);
    box.setChannelNaming(deviceFlags);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.value(), value);
  }
};

QTEST_MAIN(DialogWidgetsTest)
#include "dialog_widgets_test.moc"
