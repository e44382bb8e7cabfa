// The plug-in's resource bundle: the images and the compiled translations
// under their resource paths.
#include <QFile>
#include <QImage>
#include <QTranslator>
#include <QtEndian>
#include <cstring>
#include <QtTest>

#include "resources/resource_bundle.h"

namespace {

// A compiled translation file: a 16-byte magic number, then blocks of
// (tag: 1 byte, length: 4 bytes big-endian, data). The hash block (tag
// 0x42) holds one 8-byte (hash, offset) pair per message.
constexpr char kQmMagic[16] = {'\x3C', '\xB8', '\x64', '\x18', '\xCA', '\xEF', '\x9C', '\x95',
                               '\xCD', '\x21', '\x1C', '\xBF', '\x60', '\xA1', '\xBD', '\xDD'};
constexpr quint8 kHashesTag = 0x42;
constexpr int kHashEntrySize = 8;

// The number of messages, or -1 when the data is no translation file.
int QmMessageCount(const QByteArray& data) {
  if (data.size() < 16 || std::memcmp(data.constData(), kQmMagic, 16) != 0) return -1;
  int offset = 16;
  while (offset + 5 <= data.size()) {
    const auto tag = static_cast<quint8>(data.at(offset));
    const quint32 length = qFromBigEndian<quint32>(data.constData() + offset + 1);
    if (length > static_cast<quint32>(data.size() - offset - 5)) return -1;
    if (tag == kHashesTag) return static_cast<int>(length / kHashEntrySize);
    offset += 5 + static_cast<int>(length);
  }
  return 0;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ResourceBundleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { lx::RegisterResourceBundle(); }

  void translationsHaveTheirMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("messages");
    QTest::newRow("Traditional Chinese") << "lang_zh_TW.qm" << 25;
    QTest::newRow("Simplified Chinese") << "lang_zh_CN.qm" << 26;
    QTest::newRow("English") << "lang_en.qm" << 8;
  }
  void translationsHaveTheirMessages() {
    QFETCH(QString, name);
    const QByteArray embedded = ReadAll(QStringLiteral(":/language/lang/") + name);
    const QByteArray built = ReadAll(QStringLiteral(LX_TRANSLATION_DIR "/") + name);
    QTEST(QmMessageCount(embedded), "messages");
    QCOMPARE(embedded, built);  // the bundle holds what lrelease produced
  }

  // lang_en.qm carries its messages without translations; each shows its
  // source text.
  void englishMessagesShowSourceText() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/language/lang/lang_en.qm")));
    QVERIFY(!english.isEmpty());
    QVERIFY(english.translate("LxRangeCtrl", "Buffer Head").isEmpty());
    QCoreApplication::installTranslator(&english);
    QCOMPARE(QCoreApplication::translate("LxRangeCtrl", "Buffer Head"),
             QStringLiteral("Buffer Head"));
    QCoreApplication::removeTranslator(&english);
  }

  void imagesHaveTheirSizeAndDepth_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("bitDepth");
    QTest::newRow("sheet and pencil") << ":/image/LxCommon/bmpParam.png" << 8;
    QTest::newRow("pulses and arrow") << ":/image/LxCommon/bmpRange.png" << 4;
    QTest::newRow("colour stripes") << ":/image/LxCommon/bmpColor.png" << 4;
  }
  void imagesHaveTheirSizeAndDepth() {
    QFETCH(QString, path);
    const QByteArray png = ReadAll(path);
    QVERIFY(png.size() > 33);
    // IHDR: width, height (big-endian) at 16, bit depth at 24, colour type at 25.
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), 32u);
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), 30u);
    QTEST(int(static_cast<quint8>(png.at(24))), "bitDepth");
    QCOMPARE(int(png.at(25)), 3);  // palette
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    QCOMPARE(image.size(), QSize(32, 30));
  }
};

QTEST_MAIN(ResourceBundleTest)
#include "resource_bundle_test.moc"
