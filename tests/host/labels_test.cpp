// Labels as a host makes them, with DataConv called through the loaded
// plug-in: one call per group of items at one position, and the CSV.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/error.h"
#include "host/output/labels.h"
#include "host/plugin/host_session.h"
#include "host/plugin/plugin_library.h"
#include "tests/host/label_items.h"

namespace {

using lxhost::WaveformLabel;
using lxhost::testing::ItemList;
using lxhost::testing::kItemRate;
using lxhost::testing::OneFrameItems;

const lxhost::PluginLibrary& Plugin() {
  static lxhost::PluginLibrary plugin(LX_PLUGIN_PATH);
  return plugin;
}

class Labels : public ::testing::Test {
 protected:
  void SetUp() override { session_.Entry().defaultSettings(&session_.Settings()); }
  lxhost::HostSession session_{Plugin()};
};

struct Expected {
  int64_t position, end;
  size_t items;
  const char* text;
  const char* shortText;
  uint32_t background;
};

TEST_F(Labels, OneLabelPerPositionGroupGapsLeftOut) {
  const ItemList items = OneFrameItems();
  const std::vector<WaveformLabel> labels = lxhost::MakeLabels(session_, items.codes, items.positions);
  const Expected expected[] = {
      {100, 140, 1, "BEACON", "BEACON", 0x3099FF},
      {200, 204, 1, "COMMIT", "COMMIT", 0x00CCFF},
      {204, 208, 1, "SSD", "SSD", 0xFFCC00},
      {208, 270, 1, "Preamble", "Preamble", 0xFFFF00},
      {270, 280, 1, "SFD", "SFD", 0xFFFF00},
      {280, 330, 6, "Dest. Addr.:01-02-03-04-05-06", "Dest. Addr.", 0x00FFFF},
      {330, 480, 6, "Src. Addr.:A0-B1-C2-D3-E4-F5", "Src. Addr.", 0x00FFFF},
      {480, 540, 5, "Leng./Type:0800", "0800", 0x00FFFF},
      {540, 548, 1, "45", "45", 0x00FFFF},
      {548, 640, 4, "FCS: 44332211", "FCS", 0xCCFFCC},
      {640, 648, 1, "ESDHB", "ESDHB", 0xFFCC99},
      {648, 660, 1, "ESDOK", "ESDOK", 0x00FF00},
  };
  ASSERT_EQ(labels.size(), std::size(expected));
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(labels[i].position, expected[i].position);
    EXPECT_EQ(labels[i].end, expected[i].end);
    EXPECT_EQ(labels[i].itemCount, expected[i].items);
    EXPECT_EQ(labels[i].text, expected[i].text);
    EXPECT_EQ(labels[i].shortText, expected[i].shortText);
    EXPECT_EQ(labels[i].backgroundColor, expected[i].background);
  }
  // Group mode went into a copy; the session's record keeps its flags.
  EXPECT_EQ(session_.Settings().deviceFlags & lx::device_flag::kGroupMode, 0u);
}

// What MakeLabels gives is what DataConv gives when called on each group.
TEST_F(Labels, MatchDataConvCalledDirectlyOnEachGroup) {
  const ItemList items = OneFrameItems();
  const std::vector<WaveformLabel> labels = lxhost::MakeLabels(session_, items.codes, items.positions);
  lx::SettingsRecord record = session_.Settings();
  record.deviceFlags |= lx::device_flag::kGroupMode;
  for (const WaveformLabel& label : labels) {
    std::vector<uint32_t> group = {static_cast<uint32_t>(label.itemCount)};
    for (size_t i = 0; i < label.itemCount; ++i) group.push_back(items.codes[label.firstItem + i]);
    char text[64] = {};
    ASSERT_EQ(session_.Entry().dataConv(&record, reinterpret_cast<intptr_t>(group.data()), text,
                                        sizeof text), 1);
    EXPECT_EQ(label.text, text);
    EXPECT_EQ(label.textColor, record.labelTextColor);
    EXPECT_EQ(label.backgroundColor, record.labelBackgroundColor);
  }
}

TEST_F(Labels, SessionShortLabelFlagShortensText) {
  session_.Settings().deviceFlags |= lx::device_flag::kShortLabels;
  const ItemList items = OneFrameItems();
  const std::vector<WaveformLabel> labels = lxhost::MakeLabels(session_, items.codes, items.positions);
  ASSERT_GT(labels.size(), 5u);
  EXPECT_EQ(labels[5].text, "Dest. Addr.");
}

TEST_F(Labels, StreamsOfDifferentLengthAreAnError) {
  EXPECT_THROW(lxhost::MakeLabels(session_, {0x30C00000, 0}, {100}), lxhost::HostError);
  EXPECT_TRUE(lxhost::MakeLabels(session_, {}, {}).empty());
}

TEST_F(Labels, CsvRowsWithTimeAndHtmlColours) {
  const ItemList items = OneFrameItems();
  const std::vector<WaveformLabel> labels = lxhost::MakeLabels(session_, items.codes, items.positions);
  const std::string csv = lxhost::LabelsCsv(labels, kItemRate);
  const std::string head = "position,time_s,text,text_color,background_color\n"
                           "100,0.000001000000,BEACON,#000000,#FF9930\n"
                           "200,0.000002000000,COMMIT,#000000,#FFCC00\n";
  EXPECT_EQ(csv.substr(0, head.size()), head);
  EXPECT_NE(csv.find("\n280,0.000002800000,Dest. Addr.:01-02-03-04-05-06,#000000,#FFFF00\n"),
            std::string::npos);
  EXPECT_NE(csv.find("\n648,0.000006480000,ESDOK,#000000,#00FF00\n"), std::string::npos);

  WaveformLabel odd;
  odd.position = 7;
  odd.text = "a,\"b\"";
  odd.textColor = 0xFFFFFF;
  odd.backgroundColor = 0x3333E1;
  EXPECT_EQ(lxhost::LabelsCsv({odd}, 3),  // 7/3 s, to the picosecond
            "position,time_s,text,text_color,background_color\n"
            "7,2.333333333333,\"a,\"\"b\"\"\",#FFFFFF,#E13333\n");
}

TEST_F(Labels, WritesTheFileOrFailsWithoutLeavingOne) {
  QTemporaryDir dir;
  const ItemList items = OneFrameItems();
  const auto labels = lxhost::MakeLabels(session_, items.codes, items.positions);
  const std::string path = dir.filePath("labels.csv").toStdString();
  lxhost::WriteLabels(path, labels, kItemRate);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), lxhost::LabelsCsv(labels, kItemRate));

  const std::string missing = dir.filePath("no/such/labels.csv").toStdString();
  try {
    lxhost::WriteLabels(missing, labels, kItemRate);
    FAIL() << "no error for " << missing;
  } catch (const lxhost::HostError& e) {
    EXPECT_EQ(e.Kind(), lxhost::ErrorKind::FileCreate);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace
