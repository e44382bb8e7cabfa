// lxhost decode --labels/--svg on the bundled example: the labels it writes
// are, label for label, what DataConv gives when called directly on each
// group of items at one position; a bad --window stops before any output.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

#include "host/output/labels.h"
#include "host/plugin/plugin_library.h"

namespace {

const lxhost::PluginLibrary& Plugin() {
  static lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

const QString kExample = QStringLiteral(LX_SOURCE_DIR "/examples/demo.vcd");

struct HostRun {
  int status = -1;
  std::string stderrText;
};

HostRun Decode(const QStringList& arguments) {
  QProcess process;
  process.start(LX_HOST_PATH, QStringList{"decode", kExample, "-c", "T1S", "--no-progress"} + arguments);
  HostRun run;
  if (!process.waitForFinished(120000)) return run;
  run.status = process.exitCode();
  run.stderrText = process.readAllStandardError().toStdString();
  return run;
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(DecodeLabels, MatchDataConvOnEachGroupOfTheExample) {
  if (!QFile::exists(kExample)) GTEST_SKIP() << "no bundled example";
  QTemporaryDir dir;
  const QString items = dir.filePath("items.tsv"), labels = dir.filePath("labels.csv"),
                svg = dir.filePath("first.svg");
  const HostRun run = Decode({"--items", items, "--labels", labels, "--svg", svg});
  ASSERT_EQ(run.status, 0) << run.stderrText;

  // The items, grouped by position in the order of the listing.
  std::vector<std::pair<int64_t, std::vector<uint32_t>>> groups;
  const QStringList itemLines = Lines(items);
  ASSERT_GT(itemLines.size(), 100);
  for (int i = 1; i < itemLines.size(); ++i) {
    const QStringList f = itemLines[i].split('\t');
    const int64_t position = f.value(0).toLongLong();
    const uint32_t code = f.value(2).toUInt(nullptr, 16);
    if (groups.empty() || groups.back().first != position) groups.push_back({position, {}});
    groups.back().second.push_back(code);
  }

  // DataConv directly, on a record as the decode command fills it (the
  // defaults), in group mode.
  lx::SettingsRecord record{};
  Plugin().Entry().defaultSettings(&record);
  record.deviceFlags |= lx::device_flag::kGroupMode;
  std::vector<std::string> expected;
  for (const auto& [position, codes] : groups) {
    std::vector<uint32_t> counted = {static_cast<uint32_t>(codes.size())};
    counted.insert(counted.end(), codes.begin(), codes.end());
    char text[256] = {};
    if (Plugin().Entry().dataConv(&record, reinterpret_cast<intptr_t>(counted.data()), text, sizeof text) != 1)
      continue;
    expected.push_back(std::to_string(position) + ',' + text + ',' +
                       lxhost::HtmlColor(record.labelTextColor) + ',' +
                       lxhost::HtmlColor(record.labelBackgroundColor));
  }

  const QStringList csv = Lines(labels);
  ASSERT_EQ(csv.value(0), "position,time_s,text,text_color,background_color");
  std::vector<std::string> written;
  for (int i = 1; i < csv.size(); ++i) {
    QStringList f = csv[i].split(',');
    f.removeAt(1);  // the time column
    written.push_back(f.join(',').toStdString());
  }
  EXPECT_EQ(written, expected);
  EXPECT_GT(written.size(), 500u);

  QFile picture(svg);
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&picture);
  int labelGroups = 0;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("g") &&
        xml.attributes().value("class") == QLatin1String("label"))
      ++labelGroups;
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(labelGroups, 20);
}

TEST(DecodeLabels, BadWindowStopsBeforeAnyOutput) {
  if (!QFile::exists(kExample)) GTEST_SKIP() << "no bundled example";
  QTemporaryDir dir;
  const QString labels = dir.filePath("labels.csv"), svg = dir.filePath("x.svg");
  const HostRun run = Decode({"--labels", labels, "--svg", svg, "--window", "80us:10us"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderrText.find("--window 80us:10us"), std::string::npos) << run.stderrText;
  EXPECT_FALSE(QFile::exists(labels));
  EXPECT_FALSE(QFile::exists(svg));

  const HostRun alone = Decode({"--window", "0:100"});  // --window needs --svg
  EXPECT_NE(alone.status, 0);
}

}  // namespace
