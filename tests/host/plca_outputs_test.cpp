// The PLCA analysis as people and other tools read it: the JSON field
// names and values of the worked example (see plca_analysis_test.cpp), null
// where a value is missing, CSV fields quoted where they hold commas, the
// text summary, and the schedule picture's slots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <map>

#include "host/analysis/plca_analysis.h"
#include "host/output/plca_export.h"
#include "host/output/plca_schedule_svg.h"
#include "host/output/plca_text.h"
#include "tests/host/plca_items.h"

namespace lxhost {
namespace {

using plca::testing::BusItems;
using plca::testing::kRate;

constexpr int64_t kTo = 320;

plca::PlcaAnalysis WorkedExample() {
  BusItems bus;
  const int64_t end1 = bus.Frame(bus.Beacon(1000) + kTo, 1);
  bus.Frame(end1 + kTo, 3);
  const int64_t second = bus.Beacon(13680);
  bus.Beacon(second + 4 * kTo);
  bus.End(15700);
  return plca::AnalyzePlca(bus.Codes().data(), bus.Positions().data(), bus.Codes().size(), kRate, {});
}

TEST(PlcaJson, FieldsOfTheWorkedExample) {
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(PlcaJson(WorkedExample()))).object();
  const QJsonArray cycles = root["cycles"].toArray();
  ASSERT_EQ(cycles.size(), 3);
  EXPECT_EQ(cycles[0].toObject()["index"].toInt(), 0);
  EXPECT_DOUBLE_EQ(cycles[0].toObject()["beacon_s"].toDouble(), 10e-6);
  EXPECT_DOUBLE_EQ(cycles[0].toObject()["length_s"].toDouble(), 126.8e-6);
  EXPECT_EQ(cycles[0].toObject()["tos"].toInt(), 4);
  EXPECT_TRUE(cycles[2].toObject()["length_s"].isNull());

  const QJsonArray transmissions = root["transmissions"].toArray();
  ASSERT_EQ(transmissions.size(), 2);
  const QJsonObject t = transmissions[1].toObject();
  EXPECT_EQ(t["cycle"].toInt(), 0);
  EXPECT_EQ(t["node_id"].toInt(), 3);
  EXPECT_DOUBLE_EQ(t["start_s"].toDouble(), 77.6e-6);
  EXPECT_DOUBLE_EQ(t["end_s"].toDouble(), 136.8e-6);
  EXPECT_EQ(t["src_mac"].toString(), "02:00:00:00:00:03");
  EXPECT_EQ(t["frames"].toInt(), 1);

  const QJsonArray nodes = root["nodes"].toArray();
  ASSERT_EQ(nodes.size(), 2);
  const QJsonObject n = nodes[0].toObject();
  EXPECT_EQ(n["node_id"].toInt(), 1);
  EXPECT_EQ(n["macs"].toArray()[0].toString(), "02:00:00:00:00:01");
  EXPECT_EQ(n["frames"].toInt(), 1);
  EXPECT_EQ(n["bytes"].toInt(), 64);
  EXPECT_EQ(n["first_cycle"].toInt(), 0);
  EXPECT_EQ(n["last_cycle"].toInt(), 0);
  EXPECT_DOUBLE_EQ(n["latency_s"].toObject()["median"].toDouble(), 5.2e-6);

  const QJsonArray diagnostics = root["diagnostics"].toArray();
  ASSERT_EQ(diagnostics.size(), 1);
  const QJsonObject d = diagnostics[0].toObject();
  EXPECT_EQ(d["kind"].toString(), "empty_cycle");
  EXPECT_EQ(d["first_cycle"].toInt(), 1);
  EXPECT_TRUE(d["node_id"].isNull());
  EXPECT_EQ(d["count"].toInt(), 1);
  EXPECT_FALSE(d["text"].toString().isEmpty());
}

TEST(PlcaCsv, TablesWithHeadersAndQuotedText) {
  plca::PlcaAnalysis a = WorkedExample();
  a.diagnostics[0].text = "one, \"two\"";
  const auto tables = PlcaCsvTables(a);
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[0].first, "cycles.csv");
  EXPECT_EQ(tables[0].second.substr(0, tables[0].second.find('\n')),
            "index,beacon_s,beacon_end_s,length_s,tos,transmissions,misplaced_beacon");
  EXPECT_NE(tables[0].second.find("\n2,0.000151600000,0.000153600000,,1,0,0\n"), std::string::npos)
      << tables[0].second;
  EXPECT_NE(tables[1].second.find("\n0,3,0.000077600000,0.000136800000,0.000000000000,02:00:00:00:00:03,"),
            std::string::npos)
      << tables[1].second;
  EXPECT_NE(tables[3].second.find(",\"one, \"\"two\"\"\"\n"), std::string::npos) << tables[3].second;
}

TEST(PlcaText, SummaryNodeTableAndDiagnostics) {
  const std::string text = PlcaSummaryText(WorkedExample());
  EXPECT_NE(text.find("PLCA cycles: 3 (to_timer 32 BT)"), std::string::npos) << text;
  EXPECT_NE(text.find("TOs per cycle  min 4, median 4, max 4"), std::string::npos) << text;
  EXPECT_NE(text.find("\n3    0-0         1        1        64 "), std::string::npos) << text;
  EXPECT_NE(text.find("empty_cycle          first in cycle 1 at 136.800 us"), std::string::npos) << text;
}

// The fill colours of the picture's rectangles, counted; fails on XML that
// does not parse.
std::map<std::string, int> SlotFills(const std::string& svg) {
  std::map<std::string, int> fills;
  QXmlStreamReader xml(QString::fromStdString(svg));
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rect"))
      ++fills[xml.attributes().value("fill").toString().toStdString()];
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return fills;
}

TEST(PlcaScheduleSvg, OneSlotPerToOfTheWorkedExample) {
  const std::string svg = PlcaScheduleSvg(WorkedExample(), "worked <example>");
  std::map<std::string, int> fills = SlotFills(svg);
  // rows: BEACON, idle TO 0, node 1, idle TO 2, node 3 | BEACON, 4 idle | BEACON (open)
  EXPECT_EQ(fills["#000000"], 3 + 1);  // and the legend's
  EXPECT_EQ(fills["#cfcfcf"], 6 + 1);
  EXPECT_EQ(fills["#ff7f0e"], 1 + 1);  // node 1
  EXPECT_EQ(fills["#d62728"], 1 + 1);  // node 3
  EXPECT_NE(svg.find("worked &lt;example&gt;"), std::string::npos);
  EXPECT_NE(svg.find("first here: empty_cycle"), std::string::npos);
}

TEST(PlcaScheduleSvg, LongCapturesShareRows) {
  BusItems bus;
  int64_t beacon = 1000;
  for (int c = 0; c < 200; ++c) beacon = bus.Frame(bus.Beacon(beacon), 0) + 3 * kTo;
  bus.Beacon(beacon);
  bus.End(beacon + 400);
  const plca::PlcaAnalysis a =
      plca::AnalyzePlca(bus.Codes().data(), bus.Positions().data(), bus.Codes().size(), kRate, {});
  ASSERT_EQ(a.cycles.size(), 201u);
  const std::string svg = PlcaScheduleSvg(a, "long");
  EXPECT_NE(svg.find(">cycles 0-3<"), std::string::npos);
  EXPECT_NE(svg.find(">cycles 200-200<"), std::string::npos);
  EXPECT_EQ(svg.find(">cycle 1<"), std::string::npos);
  EXPECT_EQ(SlotFills(svg)["#1f77b4"], 200 + 1);  // node 0, all drawn
}

}  // namespace
}  // namespace lxhost
