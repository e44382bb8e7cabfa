// CXBase_T1SDlgQt: the modal settings dialog of the 10BASE-T1S decoder. It
// shows the host's settings record (channel, option words 1 to 3) in the
// widgets of its Designer form when it opens and writes them back only when
// the user presses OK. How it closed goes into the record's dialog result:
// 1 after OK or Default, 2 after Cancel; Escape and the close button leave
// the result as it was.
#pragma once

#include <memory>

#include "dialog/lx_dialog.h"
#include "frame/host_records.h"

namespace Ui {
class CXBase_T1SDlgQt;
}

class CXBase_T1SDlgQt : public cLxDialog {
  Q_OBJECT

 public:
  // `settings` is the host's record; it must outlive the dialog.
  CXBase_T1SDlgQt(QWidget* parent, lx::SettingsRecord* settings);
  ~CXBase_T1SDlgQt() override;

  // OK: widgets into the record, result 1, accept.
  virtual void storeSettings();
  // Cancel: result 2, reject; the record is otherwise untouched.
  virtual void cancelSettings();
  // The record into the widgets; an uninitialised record gets the defaults.
  virtual void loadSettings();

  // Default: the default of every widget, result 1; the dialog stays open.
  void applyDefaults();

 private slots:
  void on_m_bnDefault_clicked();
  void on_m_bnOK_clicked();
  void on_m_bnCancel_clicked();
  void on_ckDataFilter_clicked(bool checked);

 private:
  void showOptionWord1(uint32_t word);
  void showOptionWord2(uint32_t word);
  void showOptionWord3(uint32_t word);
  uint32_t optionWord1() const;
  uint32_t optionWord2() const;
  uint32_t optionWord3() const;

  std::unique_ptr<Ui::CXBase_T1SDlgQt> ui_;
  lx::SettingsRecord* settings_ = nullptr;
};
