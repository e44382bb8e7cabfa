// cLxDialog: the base of the plug-in's dialogs. It sets the dialog font,
// installs the plug-in's translation for the application's default locale
// while the dialog is open, and removes it again as soon as the dialog
// starts closing (accept, reject or destruction).
#pragma once

#include <QDialog>
#include <QTranslator>

class cLxDialog : public QDialog {
  Q_OBJECT

 public:
  explicit cLxDialog(QWidget* parent = nullptr);
  ~cLxDialog() override;

  // Loads ":/language/lang/lang_<default locale>.qm" (falling back from
  // language_COUNTRY to the language alone) and installs it when an
  // application object exists. A missing file leaves the source texts.
  void loadTranslator();

  // Set from the first accept, reject or destruction on. Widgets that
  // follow language changes read it to stay as they are while the dialog
  // closes and its translator goes away.
  bool isClosing() const { return closing_; }

 public slots:
  void accept() override;
  void reject() override;

 private:
  void removeTranslator();

  QTranslator translator_;
  bool translatorInstalled_ = false;
  bool closing_ = false;
};
