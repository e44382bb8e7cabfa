#include "host/output/plca_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace lxhost {

namespace {

using namespace plca;

double Seconds(int64_t ps) { return static_cast<double>(ps) / 1e12; }

QJsonObject FiguresJson(const SenderSignal& s) {
  const SignalFigures& f = s.figures;
  return {{"group", QString::fromStdString(s.sender)},
          {"bursts", static_cast<qint64>(s.bursts)},
          {"edges", static_cast<qint64>(f.edges)},
          {"amplitude", f.amplitude},
          {"spread", f.spread},
          {"offset", f.offset},
          {"rise_ns", f.riseNs},
          {"jitter_rms_ns", f.jitterRmsNs},
          {"jitter_peak_to_peak_ns", f.jitterPeakToPeakNs},
          {"margin_ns", f.marginNs}};
}

QJsonObject SignalJson(const SignalReport& r) {
  QJsonArray groups, outliers;
  for (const SenderSignal& s : r.senders) groups.append(FiguresJson(s));
  for (const std::string& o : r.outliers) outliers.append(QString::fromStdString(o));
  return {{"channel", QString::fromStdString(r.channel)},
          {"unit", QString::fromStdString(r.unit)},
          {"threshold", r.threshold},
          {"hysteresis", r.hysteresis},
          {"bus_median_amplitude", r.busMedianAmplitude},
          {"nodes", groups},
          {"outliers", outliers}};
}

QJsonValue Index(const std::optional<size_t>& index) {
  return index ? QJsonValue(static_cast<qint64>(*index)) : QJsonValue(QJsonValue::Null);
}
QJsonValue NodeId(int id) { return id >= 0 ? QJsonValue(id) : QJsonValue(QJsonValue::Null); }
QJsonValue Mac(const std::vector<uint64_t>& macs) {
  return macs.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(MacText(macs.front())));
}
QJsonArray Macs(const std::vector<uint64_t>& macs) {
  QJsonArray list;
  for (uint64_t mac : macs) list.append(QString::fromStdString(MacText(mac)));
  return list;
}

QJsonObject CycleJson(const Cycle& c) {
  return {{"index", static_cast<qint64>(c.index)},
          {"beacon_s", Seconds(c.beaconPs)},
          {"beacon_end_s", Seconds(c.beaconEndPs)},
          {"length_s", c.lengthPs ? QJsonValue(Seconds(*c.lengthPs)) : QJsonValue(QJsonValue::Null)},
          {"tos", c.tos},
          {"transmissions", c.transmissions},
          {"misplaced_beacon", c.misplacedBeacon}};
}

QJsonObject TransmissionJson(const Transmission& t) {
  return {{"cycle", Index(t.cycle)},          {"node_id", NodeId(t.nodeId)},
          {"start_s", Seconds(t.startPs)},    {"end_s", Seconds(t.endPs)},
          {"offset_s", Seconds(t.offsetPs)},  {"src_mac", Mac(t.sourceMacs)},
          {"src_macs", Macs(t.sourceMacs)},   {"frames", t.frames},
          {"bad_frames", t.badFrames},        {"bytes", static_cast<qint64>(t.bytes)},
          {"code_group_errors", t.codeGroupErrors}, {"end_known", t.endKnown},
          {"cut", t.cut}};
}

QJsonObject NodeJson(const NodeSummary& n) {
  return {{"node_id", n.nodeId},
          {"macs", Macs(n.macs)},
          {"transmissions", static_cast<qint64>(n.transmissions)},
          {"first_cycle", static_cast<qint64>(n.firstCycle)},
          {"last_cycle", static_cast<qint64>(n.lastCycle)},
          {"frames", static_cast<qint64>(n.frames)},
          {"bytes", static_cast<qint64>(n.bytes)},
          {"bad_frames", static_cast<qint64>(n.badFrames)},
          {"burst_frames", static_cast<qint64>(n.burstFrames)},
          {"bus_share", n.busShare},
          {"latency_s", QJsonObject{{"min", Seconds(n.latencyPs.min)},
                                    {"median", Seconds(n.latencyPs.median)},
                                    {"max", Seconds(n.latencyPs.max)}}}};
}

QJsonObject DiagnosticJson(const Diagnostic& d) {
  return {{"kind", DiagnosticName(d.kind)}, {"first_cycle", Index(d.firstCycle)},
          {"node_id", NodeId(d.nodeId)},    {"count", static_cast<qint64>(d.count)},
          {"first_s", Seconds(d.firstPs)},  {"text", QString::fromStdString(d.text)}};
}

// ---- CSV

std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12f", value);
  return text;
}
std::string Time(int64_t ps) { return Number(Seconds(ps)); }
std::string Optional(const std::optional<size_t>& v) { return v ? std::to_string(*v) : ""; }
std::string Id(int id) { return id >= 0 ? std::to_string(id) : ""; }
std::string MacList(const std::vector<uint64_t>& macs) {
  std::string list;
  for (uint64_t mac : macs) list += (list.empty() ? "" : " ") + MacText(mac);
  return list;
}
std::string Row(const std::vector<std::string>& fields) {
  std::string row;
  for (const std::string& f : fields) row += (row.empty() ? "" : ",") + Field(f);
  return row + "\n";
}

std::string CyclesCsv(const PlcaAnalysis& a) {
  std::string out = Row({"index", "beacon_s", "beacon_end_s", "length_s", "tos", "transmissions", "misplaced_beacon"});
  for (const Cycle& c : a.cycles)
    out += Row({std::to_string(c.index), Time(c.beaconPs), Time(c.beaconEndPs), c.lengthPs ? Time(*c.lengthPs) : "",
                std::to_string(c.tos), std::to_string(c.transmissions), c.misplacedBeacon ? "1" : "0"});
  return out;
}

std::string TransmissionsCsv(const PlcaAnalysis& a) {
  std::string out = Row({"cycle", "node_id", "start_s", "end_s", "offset_s", "src_mac", "src_macs", "frames",
                         "bad_frames", "bytes", "code_group_errors", "end_known", "cut"});
  for (const Transmission& t : a.transmissions)
    out += Row({Optional(t.cycle), Id(t.nodeId), Time(t.startPs), Time(t.endPs), Time(t.offsetPs),
                t.sourceMacs.empty() ? "" : MacText(t.sourceMacs.front()), MacList(t.sourceMacs),
                std::to_string(t.frames), std::to_string(t.badFrames), std::to_string(t.bytes),
                std::to_string(t.codeGroupErrors), t.endKnown ? "1" : "0", t.cut ? "1" : "0"});
  return out;
}

std::string NodesCsv(const PlcaAnalysis& a) {
  std::string out = Row({"node_id", "macs", "transmissions", "first_cycle", "last_cycle", "frames", "bytes", "bad_frames", "burst_frames",
                         "bus_share", "latency_min_s", "latency_median_s", "latency_max_s"});
  for (const NodeSummary& n : a.nodes)
    out += Row({std::to_string(n.nodeId), MacList(n.macs), std::to_string(n.transmissions),
                std::to_string(n.firstCycle), std::to_string(n.lastCycle), std::to_string(n.frames),
                std::to_string(n.bytes), std::to_string(n.badFrames), std::to_string(n.burstFrames),
                Number(n.busShare), Time(n.latencyPs.min), Time(n.latencyPs.median), Time(n.latencyPs.max)});
  return out;
}

std::string DiagnosticsCsv(const PlcaAnalysis& a) {
  std::string out = Row({"kind", "first_cycle", "node_id", "count", "first_s", "text"});
  for (const Diagnostic& d : a.diagnostics)
    out += Row({DiagnosticName(d.kind), Optional(d.firstCycle), Id(d.nodeId), std::to_string(d.count),
                Time(d.firstPs), d.text});
  return out;
}

}  // namespace

std::string PlcaJson(const PlcaAnalysis& a, const SignalReport* signal) {
  QJsonArray cycles, transmissions, nodes, diagnostics;
  for (const Cycle& c : a.cycles) cycles.append(CycleJson(c));
  for (const Transmission& t : a.transmissions) transmissions.append(TransmissionJson(t));
  for (const NodeSummary& n : a.nodes) nodes.append(NodeJson(n));
  for (const Diagnostic& d : a.diagnostics) diagnostics.append(DiagnosticJson(d));
  const QJsonObject settings{
      {"to_timer", a.settings.toTimer},
      {"node_count", a.settings.nodeCount ? QJsonValue(*a.settings.nodeCount) : QJsonValue(QJsonValue::Null)},
      {"burst_count", a.settings.burstCount},
      {"burst_timer", a.settings.burstTimer}};
  QJsonObject root{{"settings", settings},
                         {"range_start_s", Seconds(a.rangeStartPs)},
                         {"range_end_s", Seconds(a.rangeEndPs)},
                         {"noise_beacons", static_cast<qint64>(a.singleBeacons)},
                         {"before_first_beacon", static_cast<qint64>(a.beforeFirstBeacon)},
                         {"cycles", cycles},
                         {"transmissions", transmissions},
                         {"nodes", nodes},
                         {"diagnostics", diagnostics}};
  if (signal) root.insert("signal", SignalJson(*signal));
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::vector<std::pair<std::string, std::string>> PlcaCsvTables(const PlcaAnalysis& a) {
  return {{kPlcaCsvNames[0], CyclesCsv(a)},
          {kPlcaCsvNames[1], TransmissionsCsv(a)},
          {kPlcaCsvNames[2], NodesCsv(a)},
          {kPlcaCsvNames[3], DiagnosticsCsv(a)}};
}

}  // namespace lxhost
