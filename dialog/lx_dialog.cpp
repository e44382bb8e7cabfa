#include "dialog/lx_dialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QLocale>

namespace {
constexpr const char* kTranslationPath = ":/language/lang/lang_%1.qm";
constexpr const char* kDialogFontFamily = "Arial";
constexpr int kDialogFontPoints = 9;
}  // namespace

cLxDialog::cLxDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()) {
  setFont(QFont(kDialogFontFamily, kDialogFontPoints));
}

cLxDialog::~cLxDialog() {
  closing_ = true;
  removeTranslator();
}

void cLxDialog::loadTranslator() {
  const QString path = QString::fromLatin1(kTranslationPath).arg(QLocale().name());
  removeTranslator();
  // QTranslator's own search: "lang_zh_TW.qm", then "lang_zh.qm", and so on.
  if (translator_.load(path) && QCoreApplication::instance()) {
    QCoreApplication::installTranslator(&translator_);
    translatorInstalled_ = true;
  }
}

void cLxDialog::accept() {
  closing_ = true;
  removeTranslator();
  QDialog::accept();
}

void cLxDialog::reject() {
  closing_ = true;
  removeTranslator();
  QDialog::reject();
}

void cLxDialog::removeTranslator() {
  if (translatorInstalled_ && QCoreApplication::instance()) {
    QCoreApplication::removeTranslator(&translator_);
    translatorInstalled_ = false;
  }
}
