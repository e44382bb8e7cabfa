#include "dialog/xbase_t1s_dlg_qt.h"

#include <array>
#include <utility>

#include "resources/resource_bundle.h"
#include "ui_xbase_t1s_dlg_qt.h"

namespace {

namespace o1 = lx::option1;
namespace o2 = lx::option2;
namespace o3 = lx::option3;

constexpr int32_t kResultDone = 1;      // OK, Default
constexpr int32_t kResultCanceled = 2;  // Cancel
constexpr uint16_t kInitialisedBit = 1;

constexpr int kDataLimitMin = 20;
constexpr int kDataLimitMax = 1500;
constexpr int kDefaultDataLimit = 20;  // also shown for a limit out of range

constexpr uint32_t kColorIndexMask = 0xF;

struct ColorField {
  LxFieldColorPicker* list;
  int shift;  // of its nibble in option word 2
};

// The colour lists in the order in which they are filled.
std::array<ColorField, 8> ColorFields(const Ui::CXBase_T1SDlgQt& ui) {
  return {{
      {ui.cbClrBeacon, o2::kBeaconShift},
      {ui.cbClrCommit, o2::kCommitShift},
      {ui.cbClrESDBRS, o2::kEsdBrsShift},
      {ui.cbClrESDHB, o2::kEsdHbShift},
      {ui.cbClrESDJAB, o2::kEsdJabShift},
      {ui.cbClrPreamble, o2::kPreambleShift},
      {ui.cbClrSSD, o2::kSsdShift},
      {ui.cbClrMACData, o2::kMacDataShift},
  }};
}

// The check boxes of option word 1 and 3, each with its bit (all off by
// default).
std::array<std::pair<QCheckBox*, uint32_t>, 5> Option1Checks(const Ui::CXBase_T1SDlgQt& ui) {
  return {{
      {ui.ckDisplay5B, o1::kDisplay5B},
      {ui.ckShowSync, o1::kShowSync},
      {ui.ckHideBeacon, o1::kHideBeacon},
      {ui.ckShowMac, o1::kMacOnEachRow},
      {ui.ckDataFilter, o1::kDataFilter},
  }};
}

std::array<std::pair<QCheckBox*, uint32_t>, 2> Option3Checks(const Ui::CXBase_T1SDlgQt& ui) {
  return {{
      {ui.ckByteOrder, o3::kFcsInByteOrder},
      {ui.ckExportPCAP, o3::kExportPcap},
  }};
}

// A list's current index placed in its field; a list that shows no entry
// (index -1) stores 0, and an index never reaches past its field's mask.
uint32_t IndexField(const QComboBox* list, uint32_t mask, int shift) {
  const int index = list->currentIndex();
  return index < 0 ? 0 : (static_cast<uint32_t>(index) & mask) << shift;
}

}  // namespace

CXBase_T1SDlgQt::CXBase_T1SDlgQt(QWidget* parent, lx::SettingsRecord* settings)
    : cLxDialog(parent), ui_(std::make_unique<Ui::CXBase_T1SDlgQt>()) {
  lx::RegisterResourceBundle();
  ui_->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  loadTranslator();
  ui_->retranslateUi(this);
  settings_ = settings;
  loadSettings();
}

CXBase_T1SDlgQt::~CXBase_T1SDlgQt() {
  ui_.reset();
  lx::UnregisterResourceBundle();
}

void CXBase_T1SDlgQt::loadSettings() {
  ui_->cbStart->fillMarkers(true);
  ui_->cbEnd->fillMarkers(false);
  ui_->spData->setChannelNaming(settings_->deviceFlags);
  ui_->spData->setRange(0, qMax(0, settings_->channelCount - 1));
  ui_->spData->setValue(settings_->channelIndex);
  for (const ColorField& field : ColorFields(*ui_)) field.list->fillColors();

  if (!(settings_->settingsInitialised & kInitialisedBit)) {
    applyDefaults();
    return;
  }
  showOptionWord1(settings_->option1);
  showOptionWord2(settings_->option2);
  showOptionWord3(settings_->option3);
}

void CXBase_T1SDlgQt::showOptionWord1(uint32_t word) {
  // An index that names no entry (7 or more, or byte code 3) selects none.
  ui_->cbStart->setCurrentIndex(static_cast<int>(o1::StartMarker(word)));
  ui_->cbEnd->setCurrentIndex(static_cast<int>(o1::EndMarker(word)));
  for (const auto& [box, bit] : Option1Checks(*ui_)) box->setChecked(word & bit);
  ui_->gbShowMac->setChecked(word & o1::kShowMacData);
  ui_->cbShowType->setCurrentIndex((word & o1::kTransportHeader) ? 1 : 0);
  ui_->cbDataByte->setCurrentIndex(static_cast<int>(o1::BytesPerRowCode(word)));
  const int limit = static_cast<int>(o1::DataLimit(word));
  ui_->spDataFilter->setValue(limit >= kDataLimitMin && limit <= kDataLimitMax ? limit
                                                                              : kDefaultDataLimit);
}

void CXBase_T1SDlgQt::showOptionWord2(uint32_t word) {
  for (const ColorField& field : ColorFields(*ui_))
    field.list->setCurrentIndex(static_cast<int>(o2::ColorIndex(word, field.shift)));
}

void CXBase_T1SDlgQt::showOptionWord3(uint32_t word) {
  for (const auto& [box, bit] : Option3Checks(*ui_)) box->setChecked(word & bit);
}

uint32_t CXBase_T1SDlgQt::optionWord1() const {
  uint32_t word = 0;
  word |= IndexField(ui_->cbStart, o1::kMarkerMask, o1::kStartMarkerShift);
  word |= IndexField(ui_->cbEnd, o1::kMarkerMask, o1::kEndMarkerShift);
  for (const auto& [box, bit] : Option1Checks(*ui_))
    if (box->isChecked()) word |= bit;
  if (ui_->gbShowMac->isChecked()) word |= o1::kShowMacData;
  if (ui_->cbShowType->currentIndex() == 1) word |= o1::kTransportHeader;
  word |= IndexField(ui_->cbDataByte, o1::kBytesPerRowMask, o1::kBytesPerRowShift);
  word |= static_cast<uint32_t>(ui_->spDataFilter->value()) & o1::kDataLimitMask;
  return word;
}

uint32_t CXBase_T1SDlgQt::optionWord2() const {
  uint32_t word = 0;
  for (const ColorField& field : ColorFields(*ui_))
    word |= IndexField(field.list, kColorIndexMask, field.shift);
  return word;
}

uint32_t CXBase_T1SDlgQt::optionWord3() const {
  uint32_t word = 0;
  for (const auto& [box, bit] : Option3Checks(*ui_))
    if (box->isChecked()) word |= bit;
  return word;
}

void CXBase_T1SDlgQt::storeSettings() {
  settings_->channelIndex = ui_->spData->value();
  settings_->option1 = optionWord1();
  settings_->option2 = optionWord2();
  settings_->option3 = optionWord3();
  settings_->settingsInitialised |= kInitialisedBit;
  settings_->dialogResult = kResultDone;
  accept();
}

void CXBase_T1SDlgQt::cancelSettings() {
  settings_->dialogResult = kResultCanceled;
  reject();
}

void CXBase_T1SDlgQt::applyDefaults() {
  ui_->spData->setValue(0);
  showOptionWord1(lx::defaults::kOption1);
  showOptionWord2(lx::defaults::kOption2);
  showOptionWord3(lx::defaults::kOption3);
  settings_->dialogResult = kResultDone;
}

void CXBase_T1SDlgQt::on_m_bnDefault_clicked() { applyDefaults(); }

void CXBase_T1SDlgQt::on_m_bnOK_clicked() { storeSettings(); }

void CXBase_T1SDlgQt::on_m_bnCancel_clicked() { cancelSettings(); }

void CXBase_T1SDlgQt::on_ckDataFilter_clicked(bool checked) {
  ui_->spDataFilter->setEnabled(checked);
}
