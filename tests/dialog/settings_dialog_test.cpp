// CXBase_T1SDlgQt over a settings record: what it shows, what OK, Cancel,
// Escape and Default leave in the record, its translations and images.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <cstring>
#include <memory>

#include "dialog/lx_field_color_picker.h"
#include "dialog/lx_range_ctrl.h"
#include "dialog/lx_spin_box.h"
#include "dialog/xbase_t1s_dlg_qt.h"
#include "tests/dialog/dialog_fixture.h"

using lxtest::Child;
using lxtest::ScopedDefaultLocale;

// Runs the real dialog against a record built in the test, works its child widgets by object name,
// and compares the record's words afterwards. The constructor fills the widgets from the record,
// or with defaults when bit 0 of settingsInitialised is clear; OK writes the widgets back. The
// result field follows its own path and can change on loading, Default and Cancel too. The dialog
// works on the record through a raw pointer, so the tests declare the record first and let it
// outlive the dialog.
Q_DECLARE_METATYPE(lx::SettingsRecord*)

namespace {

// Bit of option1 that goes with the group box gbShowMac. The check box ckShowMac is a different
// widget: it is off by default while this bit is on.
constexpr uint32_t kShowMac = 0x00040000;
constexpr uint32_t kDataFilter = 0x00002000;

// make_unique value-initialises the record, so the tests set just the fields they care about. The
// channel count must be above the channel a test uses, because the spin box stops at count - 1; 16
// allows channels 0 to 15.
std::unique_ptr<lx::SettingsRecord> NewRecord(int channelCount = 16) {
  auto record = std::make_unique<lx::SettingsRecord>();
  record->channelCount = channelCount;
  return record;
}

// Setting settingsInitialised to 1 is what makes the dialog load the three option words; without
// it they would be ignored in favour of the defaults.
std::unique_ptr<lx::SettingsRecord> InitialisedRecord(uint32_t option1, uint32_t option2,
                                                      uint32_t option3, int32_t channel = 0) {
  auto record = NewRecord();
  record->settingsInitialised = 1;
  record->channelIndex = channel;
  record->option1 = option1;
  record->option2 = option2;
  record->option3 = option3;
  return record;
}

// The eight colour lists and the palette index each shows after defaults.
struct ColorDefault {
  const char* list;
  int index;
};
// Listed in the order of option2's hex digits, highest first: 0, 9, 6, 5, 1, 12, 13, 10 gives
// 0x09651CDA, the word OK stores for the defaults.
constexpr ColorDefault kColorDefaults[] = {
    {"cbClrBeacon", 0}, {"cbClrCommit", 9},    {"cbClrESDBRS", 6}, {"cbClrESDHB", 5},
    {"cbClrESDJAB", 1}, {"cbClrPreamble", 12}, {"cbClrSSD", 13},   {"cbClrMACData", 10},
};

// click() runs the connected slots before it returns, so the record can be checked straight away.
// It also works on a dialog that was never shown.
void Click(const QWidget* dialog, const char* button) {
  Child<QPushButton>(dialog, button)->click();
}

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around each data row as well as each plain test. The dialog
  // chooses its translation by the default locale, so without this the English texts would depend
  // on the machine.
  void init() { locale_ = std::make_unique<ScopedDefaultLocale>(QStringLiteral("en_US")); }
  void cleanup() { locale_.reset(); }

  void uninitialisedRecordShowsDefaults() {
    auto record = NewRecord();
    record->option1 = 0x12345678;  // ignored: the record is not initialised
    record->channelIndex = 5;
    CXBase_T1SDlgQt dialog(nullptr, record.get());

    // Falling back to defaults sets the result to 1 during construction, before any button is
    // pressed.
    QCOMPARE(record->dialogResult, 1);
    QCOMPARE(Child<LxSpinBox>(&dialog, "spData")->value(), 0);
    QCOMPARE(Child<LxRangeCtrl>(&dialog, "cbStart")->currentText(), QStringLiteral("Buffer Head"));
    QCOMPARE(Child<LxRangeCtrl>(&dialog, "cbEnd")->currentText(), QStringLiteral("Buffer Tail"));
    QVERIFY(Child<QGroupBox>(&dialog, "gbShowMac")->isChecked());
    QCOMPARE(Child<QComboBox>(&dialog, "cbShowType")->currentText(),
             QStringLiteral("Transport Layer Data"));
    QCOMPARE(Child<QComboBox>(&dialog, "cbDataByte")->currentText(), QStringLiteral("8 Byte"));
    QCOMPARE(Child<QSpinBox>(&dialog, "spDataFilter")->value(), 20);
    for (const char* box : {"ckDisplay5B", "ckShowSync", "ckHideBeacon", "ckShowMac",
                            "ckDataFilter", "ckByteOrder", "ckExportPCAP"})
      QVERIFY2(!Child<QCheckBox>(&dialog, box)->isChecked(), box);
    for (const ColorDefault& color : kColorDefaults)
      QVERIFY2(Child<LxFieldColorPicker>(&dialog, color.list)->currentIndex() == color.index,
               color.list);
    QCOMPARE(record->option1, 0x12345678u);  // nothing stored before OK
  }

  void okOnDefaultsStoresDefaultWords() {
    auto record = NewRecord();
    // 0x0002 leaves bit 0 clear, so defaults are loaded. OK then adds bit 0 and keeps the other
    // bit, which gives 0x0003.
    record->settingsInitialised = 0x0002;  // only bit 0 counts
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    dialog.show();
    Click(&dialog, "m_bnOK");

    QCOMPARE(record->option1, kShowMac | 20u);
    QCOMPARE(record->option2, 0x09651CDAu);
    QCOMPARE(record->option3, 0u);
    QCOMPARE(record->channelIndex, 0);
    QCOMPARE(record->settingsInitialised, uint16_t{0x0003});
    QCOMPARE(record->dialogResult, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  // An initialised record shown and stored again with OK: what the widgets
  // keep, normalise or drop.
  void okStoresWhatWasLoaded_data() {
    // Layout of word 1 as the rows show it: bits 0-10 hold the filter limit, 11-12 the
    // bytes-per-row code, 24-27 the end marker and 28-31 the start marker. Bits 20-23 are not
    // kept.
    QTest::addColumn<uint>("option1");
    QTest::addColumn<uint>("option2");
    QTest::addColumn<uint>("option3");
    QTest::addColumn<int>("shownFilter");
    QTest::addColumn<uint>("stored1");
    QTest::addColumn<uint>("stored2");
    QTest::addColumn<uint>("stored3");
    QTest::newRow("defaults from DefaultSettings: filter 0 shows 20")
        << kShowMac << 0x09651CDAu << 0u << 20 << (kShowMac | 20u) << 0x09651CDAu << 0u;
    // A limit above the accepted range goes back to the default 20 instead of the nearest allowed
    // value, while the separate filter bit survives.
    QTest::newRow("filter 2000 shows 20")
        << (kDataFilter | 2000u) << 0u << 0u << 20 << (kDataFilter | 20u) << 0u << 0u;
    QTest::newRow("filter 19 shows 20") << 19u << 0u << 0u << 20 << 20u << 0u << 0u;
    QTest::newRow("filter 1500 kept") << 1500u << 0u << 0u << 1500 << 1500u << 0u << 0u;
    // 0x65 is start marker 6 and end marker 5. The low part 0xF5DC holds limit 0x5DC = 1500 and
    // row code 2. Of 0xFF in the middle, the upper four bits are dropped, which leaves 0x0F.
    QTest::newRow("every option bit, markers 6 and 5, 32 bytes a row")
        << 0x65FFF5DCu << 0xFEDCBA98u << 0x60000000u << 1500 << 0x650FF5DCu << 0xFEDCBA98u
        << 0x60000000u;
    QTest::newRow("FCS in byte order and PCAP export")
        << kShowMac << 0u << 0x60000000u << 20 << (kShowMac | 20u) << 0u << 0x60000000u;
    QTest::newRow("stray bits of word 3 are dropped")
        << 20u << 0u << 0xFFFFFFFFu << 20 << 20u << 0u << 0x60000000u;
    // The marker lists end at index 6 and code 3 has no entry. 0x1814 is 3 << 11 plus 20, so just
    // the limit 0x14 is left.
    QTest::newRow("marker 7 and byte code 3 name no entry and store 0")
        << 0x77001814u << 0u << 0u << 20 << 0x00000014u << 0u << 0u;
    // Start marker 15 has no entry and must become 0 within bits 28-31; end marker 1 next to it
    // and the colours in word 2 have to come through unchanged.
    QTest::newRow("start marker 15 stays out of the end marker's bits")
        << 0xF1000014u << 0x01234567u << 0u << 20 << 0x01000014u << 0x01234567u << 0u;
  }
  void okStoresWhatWasLoaded() {
    QFETCH(uint, option1);
    QFETCH(uint, option2);
    QFETCH(uint, option3);
    QFETCH(int, shownFilter);
    auto record = InitialisedRecord(option1, option2, option3, 3);
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    // An uninitialised record would already hold 1 here.
    QCOMPARE(record->dialogResult, 0);  // loading an initialised record sets nothing
    QCOMPARE(Child<QSpinBox>(&dialog, "spDataFilter")->value(), shownFilter);
    QCOMPARE(Child<LxSpinBox>(&dialog, "spData")->value(), 3);
    dialog.show();
    Click(&dialog, "m_bnOK");

    QTEST(uint(record->option1), "stored1");
    QTEST(uint(record->option2), "stored2");
    QTEST(uint(record->option3), "stored3");
    QCOMPARE(record->channelIndex, 3);
    QCOMPARE(record->dialogResult, 1);
  }

  void okStoresEditedWidgets() {
    auto record = InitialisedRecord(kShowMac, 0x09651CDA, 0, 1);
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    dialog.show();
    Child<LxSpinBox>(&dialog, "spData")->setValue(9);
    Child<LxRangeCtrl>(&dialog, "cbStart")->setCurrentIndex(2);
    Child<LxRangeCtrl>(&dialog, "cbEnd")->setCurrentIndex(6);
    Child<QCheckBox>(&dialog, "ckExportPCAP")->setChecked(true);
    Child<QCheckBox>(&dialog, "ckByteOrder")->setChecked(true);
    Child<QComboBox>(&dialog, "cbShowType")->setCurrentIndex(1);
    Child<QComboBox>(&dialog, "cbDataByte")->setCurrentIndex(1);
    Child<LxFieldColorPicker>(&dialog, "cbClrMACData")->setCurrentIndex(15);
    Click(&dialog, "m_bnOK");

    QCOMPARE(record->channelIndex, 9);
    // 2 << 28 for the start, 6 << 24 for the end, 0x00040000 for the group box, 0x00020000 for
    // show type 1, 1 << 11 for the row code, and 20 because the loaded limit of 0 was shown as 20.
    QCOMPARE(record->option1, 0x26060814u);
    // The MAC data colour is the lowest hex digit, so choosing entry 15 turns the final A into F.
    QCOMPARE(record->option2, 0x09651CDFu);
    QCOMPARE(record->option3, 0x60000000u);
  }

  // Ways out other than OK leave the record as it was, except the result.
  void otherWaysOutLeaveRecord_data() {
    QTest::addColumn<bool>("initialised");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancel") << true << "cancel" << 2;
    QTest::newRow("Escape") << true << "escape" << 7;
    QTest::newRow("close button") << true << "close" << 7;
    QTest::newRow("Default, then Cancel") << true << "default+cancel" << 2;
    // Default stores 1 at once and leaves the dialog open. Escape writes no result, so that 1
    // remains, whereas Cancel replaces it with 2.
    QTest::newRow("Default, then Escape") << true << "default+escape" << 1;
    QTest::newRow("uninitialised, then Escape") << false << "escape" << 1;
  }
  void otherWaysOutLeaveRecord() {
    QFETCH(bool, initialised);
    QFETCH(QString, action);
    auto record = InitialisedRecord(0x1200A9F0, 0xFEDCBA98, 0x40000000, 4);
    record->settingsInitialised = initialised ? 1 : 0;
    // 7 differs from the 1 and 2 the dialog stores, so finding it afterwards shows the result was
    // not touched. It must be set before construction, which itself stores 1 for an uninitialised
    // record.
    record->dialogResult = 7;
    lx::SettingsRecord before;
    // A byte copy, because the memcmp at the end compares padding bytes too and plain assignment
    // need not copy those.
    std::memcpy(&before, record.get(), sizeof before);

    CXBase_T1SDlgQt dialog(nullptr, record.get());
    dialog.show();
    if (action.startsWith(QStringLiteral("default"))) {
      Click(&dialog, "m_bnDefault");
      QCOMPARE(record->dialogResult, 1);
      QVERIFY(dialog.isVisible());
    }
    if (action.endsWith(QStringLiteral("cancel"))) Click(&dialog, "m_bnCancel");
    if (action.endsWith(QStringLiteral("escape"))) QTest::keyClick(&dialog, Qt::Key_Escape);
    if (action == QStringLiteral("close")) dialog.close();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QTEST(record->dialogResult, "result");
    record->dialogResult = before.dialogResult;
    QVERIFY(std::memcmp(&before, record.get(), sizeof before) == 0);
  }

  void defaultResetsWidgets() {
    // All bits set puts the colour lists on entry 15 and the check boxes on, so the reset is
    // visible in them.
    auto record = InitialisedRecord(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 5);
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    Click(&dialog, "m_bnDefault");
    QCOMPARE(Child<LxSpinBox>(&dialog, "spData")->value(), 0);
    QCOMPARE(Child<QSpinBox>(&dialog, "spDataFilter")->value(), 20);
    QVERIFY(!Child<QCheckBox>(&dialog, "ckExportPCAP")->isChecked());
    QCOMPARE(Child<LxRangeCtrl>(&dialog, "cbStart")->currentIndex(), 0);
    for (const ColorDefault& color : kColorDefaults)
      QVERIFY2(Child<LxFieldColorPicker>(&dialog, color.list)->currentIndex() == color.index,
               color.list);
    QCOMPARE(record->option1, 0xFFFFFFFFu);  // the record changes only with OK
  }

  void channelRangeFollowsChannelCount_data() {
    QTest::addColumn<int>("channelCount");
    QTest::addColumn<int>("maximum");
    QTest::newRow("8 channels") << 8 << 7;
    QTest::newRow("128 channels") << 128 << 127;
    // Count - 1 would be -1 here; the maximum stays at 0 so that the range is never empty.
    QTest::newRow("no channels") << 0 << 0;
  }
  void channelRangeFollowsChannelCount() {
    QFETCH(int, channelCount);
    QFETCH(int, maximum);
    auto record = NewRecord(channelCount);
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    auto* channel = Child<LxSpinBox>(&dialog, "spData");
    QCOMPARE(channel->minimum(), 0);
    QCOMPARE(channel->maximum(), maximum);
    channel->setValue(maximum + 1);
    QCOMPARE(channel->value(), maximum);
  }

  void channelShownUnderDeviceNaming() {
    auto record = InitialisedRecord(kShowMac, 0, 0, 3);
    // The flags must be in the record before the dialog is built, since the spin box already uses
    // the pod naming when construction ends.
    record->deviceFlags = 0x00010800;
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    QCOMPARE(Child<LxSpinBox>(&dialog, "spData")->text(), QStringLiteral(" LA-03"));
  }

  // Only a click on "Data Filter:" enables or disables the limit box.
  void dataFilterClickTogglesLimit() {
    auto record = InitialisedRecord(kShowMac, 0, 0);
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    dialog.show();
    auto* limit = Child<QSpinBox>(&dialog, "spDataFilter");
    auto* filter = Child<QCheckBox>(&dialog, "ckDataFilter");
    // The limit starts enabled although the filter is off; the first click turns the filter on and
    // leaves the limit enabled, the second turns both off.
    QVERIFY(limit->isEnabled());
    filter->click();
    QVERIFY(filter->isChecked());
    QVERIFY(limit->isEnabled());
    filter->click();
    QVERIFY(!limit->isEnabled());
    // setChecked emits toggled but not clicked, so the limit stays disabled even though the filter
    // is on again.
    filter->setChecked(true);
    QVERIFY(!limit->isEnabled());
  }

  void windowHasNoHelpButton() {
    auto record = NewRecord();
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    // Qt can give dialogs this hint by default, so it has to be cleared explicitly.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.objectName(), QStringLiteral("CXBase_T1SDlgQt"));
    QCOMPARE(dialog.font().family(), QStringLiteral("Arial"));
    QCOMPARE(dialog.font().pointSize(), 9);
  }

  void captionsFollowDefaultLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("showType");
    QTest::newRow("en_US: lang_en translates nothing")
        << "en_US" << "10BASE-T1S Settings" << "Channel" << "Buffer Head"
        << "Transport Layer Data & Header";
    QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("10BASE-T1S 设置")
                           << QString::fromUtf8("通道") << QString::fromUtf8("缓冲区起点")
                           << QString::fromUtf8("Transport 层 Header 与 Data");
    // A text missing from the loaded file falls back to its English source, even when its
    // neighbours are translated.
    QTest::newRow("zh_TW keeps Channel")
        << "zh_TW" << QString::fromUtf8("10BASE-T1S 設定") << "Channel"
        << QString::fromUtf8("緩衝區起點") << QString::fromUtf8("Transport 層 Header 與 Data");
    QTest::newRow("de_DE finds no file")
        << "de_DE" << "10BASE-T1S Settings" << "Channel" << "Buffer Head"
        << "Transport Layer Data & Header";
  }
  void captionsFollowDefaultLocale() {
    QFETCH(QString, locale);
    // Nested inside the en_US locale from init and set before the dialog is built; leaving the
    // test restores en_US first.
    ScopedDefaultLocale scoped(locale);
    auto record = NewRecord();
    {
      CXBase_T1SDlgQt dialog(nullptr, record.get());
      QCoreApplication::sendPostedEvents();
      QTEST(dialog.windowTitle(), "title");
      QTEST(Child<QGroupBox>(&dialog, "gbChannel")->title(), "channel");
      QTEST(Child<LxRangeCtrl>(&dialog, "cbStart")->itemText(0), "start");
      QTEST(Child<QComboBox>(&dialog, "cbShowType")->itemText(1), "showType");
      // Texts without an entry in any file stay in English.
      QCOMPARE(Child<QCheckBox>(&dialog, "ckExportPCAP")->text(), QStringLiteral("Export as PCAP"));
      QCOMPARE(Child<QLabel>(&dialog, "label_8")->text(), QStringLiteral("BEACON"));
      QCOMPARE(Child<QSpinBox>(&dialog, "spDataFilter")->suffix(), QStringLiteral(" bytes"));
    }
    // The dialog took its translator with it.
    QCOMPARE(QCoreApplication::translate("CXBase_T1SDlgQt", "Option"), QStringLiteral("Option"));
  }

  // OK, Cancel and Escape remove the translator while the dialog closes; the
  // range lists keep their translated texts and their selection.
  void closingKeepsRangeLists_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("OK") << "m_bnOK";
    QTest::newRow("Cancel") << "m_bnCancel";
    QTest::newRow("Escape") << "";
  }
  void closingKeepsRangeLists() {
    QFETCH(QString, button);
    ScopedDefaultLocale scoped(QStringLiteral("zh_CN"));
    auto record = NewRecord();
    CXBase_T1SDlgQt dialog(nullptr, record.get());
    dialog.show();
    // Delivers the pending language change, so the lists are in Chinese before the dialog closes.
    QCoreApplication::sendPostedEvents();
    auto* start = Child<LxRangeCtrl>(&dialog, "cbStart");
    start->setCurrentIndex(4);
    if (button.isEmpty())
      QTest::keyClick(&dialog, Qt::Key_Escape);
    else
      Click(&dialog, button.toLatin1().constData());
    // Removing the translator posts another language change. It has to reach the closed dialog's
    // lists here, or the checks below would pass without testing anything.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(start->currentIndex(), 4);
    QCOMPARE(start->itemText(4), QString::fromUtf8("光标 C"));
    // The translator is already gone although the dialog object still exists, so closing removes
    // it rather than destruction.
    QCOMPARE(QCoreApplication::translate("LxRangeCtrl", "Cursor C"), QStringLiteral("Cursor C"));
  }

  void imagesPresentOnEveryOpening() {
    // The second round shows that destroying the first dialog does not take the images away.
    for (int opening = 1; opening <= 2; ++opening) {
      auto record = NewRecord();
      CXBase_T1SDlgQt dialog(nullptr, record.get());
      for (const char* name : {"label_2", "label_14", "label_4"}) {
        const QPixmap image = Child<QLabel>(&dialog, name)->pixmap(Qt::ReturnByValue);
        QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("%1 on opening %2").arg(name).arg(opening)));
        QCOMPARE(image.size(), QSize(32, 30));
      }
    }
  }

 private:
  std::unique_ptr<ScopedDefaultLocale> locale_;
};

// QTEST_MAIN creates the QApplication that widgets need before any of them is constructed.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
