#include "host/synth/plca_scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "host/error.h"

namespace lxhost::synth {

namespace {

constexpr double kMaxVolts = 10;  // the analog line's limit (analog_line.h)

class ScenarioReader {
 public:
  explicit ScenarioReader(const std::string& name) : name_(name) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw HostError(ErrorKind::FileFormat, name_ + ": " + where + ": " + what);
  }

  int Int(const QJsonObject& o, const char* key, int fallback, int min, int max, const std::string& where) const {
    if (!o.contains(key)) return fallback;
    const QJsonValue v = o.value(key);
    const double d = v.toDouble(-1e300);
    if (!v.isDouble() || d != std::floor(d) || d < min || d > max)
      Fail(where + "\"" + key + "\"", "expected a whole number " + std::to_string(min) + ".." + std::to_string(max));
    return static_cast<int>(d);
  }

  double Number(const QJsonObject& o, const char* key, double min, double max, const std::string& where) const {
    if (!o.contains(key)) return 0;
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || v.toDouble() < min || v.toDouble() > max)
      Fail(where + "\"" + key + "\"", "expected a number " + std::to_string(min) + ".." + std::to_string(max));
    return v.toDouble();
  }

  // Volts of the analog line; a number in (min, max] or [min, max] as
  // `aboveMin` says.
  std::optional<double> Volts(const QJsonObject& o, const char* key, double min, bool aboveMin, double max,
                              const std::string& where) const {
    if (!o.contains(key)) return std::nullopt;
    const QJsonValue v = o.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || (aboveMin ? !(d > min) : !(d >= min)) || !(d <= max))
      Fail(where + "\"" + key + "\"", std::string("expected volts ") + (aboveMin ? "above " : "from ") +
                                           VoltsText(min) + (aboveMin ? " up to " : " to ") + VoltsText(max));
    return d;
  }

  static std::string VoltsText(double v) { return QString::number(v).toStdString(); }

  // Nodes of one ID drive the line alike: two values for one ID are an
  // error.
  void CheckOneLevelPerId(const PlcaScenario& s, std::optional<double> PlcaNodeConfig::*level, const char* key) const {
    for (size_t i = 0; i < s.nodes.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const PlcaNodeConfig &a = s.nodes[j], &b = s.nodes[i];
        if (a.id == b.id && a.*level && b.*level && *(a.*level) != *(b.*level))
          Fail("nodes[" + std::to_string(i) + "].\"" + key + "\"",
               VoltsText(*(b.*level)) + " V, but nodes[" + std::to_string(j) + "] of the same node ID " +
                   std::to_string(a.id) + " gives " + VoltsText(*(a.*level)) +
                   " V (nodes of one ID drive the analog line alike)");
      }
  }

  uint64_t Mac(const QJsonObject& o, const std::string& where) const {
    const QStringList parts = o.value("mac").toString().split(':');
    uint64_t mac = 0;
    bool ok = parts.size() == 6;
    for (const QString& p : parts) {
      bool digit = false;
      const uint32_t byte = p.toUInt(&digit, 16);
      ok = ok && digit && p.size() == 2 && byte <= 0xFF;
      mac = (mac << 8) | byte;
    }
    if (!ok) Fail(where + "\"mac\"", "expected six hex bytes such as \"02:00:00:00:00:01\"");
    return mac;
  }

  PlcaNodeConfig Node(const QJsonObject& o, size_t index, const PlcaScenario& s) const {
    const std::string where = "nodes[" + std::to_string(index) + "].";
    PlcaNodeConfig n;
    n.id = Int(o, "id", -1, 0, 254, where);
    if (n.id < 0) Fail(where + "\"id\"", "missing (the node ID, 0..254)");
    n.mac = Mac(o, where);
    n.framesPerCycle = Number(o, "frames_per_cycle", 0, 16, where);
    n.payload = Int(o, "payload", 46, 46, 4000, where);
    n.toTimer = Int(o, "to_timer", s.toTimer, 1, 255, where);
    n.burstCount = Int(o, "burst_count", 0, 0, 255, where);
    if (o.contains("jabber_cycle")) n.jabberCycle = Int(o, "jabber_cycle", 0, 0, 1'000'000, where);
    if (o.contains("drop_cycle")) n.dropCycle = Int(o, "drop_cycle", 0, 0, 1'000'000, where);
    n.coordinator = o.value("coordinator").toBool(false);
    if (n.coordinator && n.id != 0) Fail(where + "\"coordinator\"", "only node ID 0 is a coordinator");
    n.coordinatorNodeCount = Int(o, "coordinator_node_count", 0, 1, 255, where);
    n.startCycle = Int(o, "start_cycle", 0, 0, 1'000'000, where);
    n.amplitude = Volts(o, "amplitude", 0, true, kMaxVolts, where);
    n.offset = Volts(o, "offset", -kMaxVolts, false, kMaxVolts, where);
    return n;
  }

  PlcaScenario Scenario(const QJsonObject& o) const {
    PlcaScenario s;
    s.cycles = Int(o, "cycles", 100, 1, 10'000'000, "");
    s.plca = o.value("plca").toBool(true);
    s.toTimer = Int(o, "to_timer", 32, 1, 255, "");
    s.burstTimer = Int(o, "burst_timer", 128, 1, 255, "");
    const QJsonArray nodes = o.value("nodes").toArray();
    if (nodes.isEmpty()) Fail("\"nodes\"", "expected a list of at least one node");
    for (int i = 0; i < nodes.size(); ++i) {
      if (!nodes[i].isObject()) Fail("nodes[" + std::to_string(i) + "]", "expected an object");
      s.nodes.push_back(Node(nodes[i].toObject(), static_cast<size_t>(i), s));
    }
    int highest = 0;
    for (const PlcaNodeConfig& n : s.nodes) highest = std::max(highest, n.id);
    s.nodeCount = Int(o, "node_count", highest + 1, 1, 255, "");
    const int burstCount = Int(o, "burst_count", 0, 0, 255, "");
    for (int i = 0; i < nodes.size(); ++i)
      if (!nodes[i].toObject().contains("burst_count")) s.nodes[static_cast<size_t>(i)].burstCount = burstCount;
    for (PlcaNodeConfig& n : s.nodes)
      if (n.coordinatorNodeCount == 0) n.coordinatorNodeCount = s.nodeCount;
    CheckOneLevelPerId(s, &PlcaNodeConfig::amplitude, "amplitude");
    CheckOneLevelPerId(s, &PlcaNodeConfig::offset, "offset");
    return s;
  }

 private:
  std::string name_;
};

}  // namespace

PlcaScenario ParsePlcaScenario(const std::string& json, const std::string& name) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  const ScenarioReader reader(name);
  if (error.error != QJsonParseError::NoError)
    reader.Fail("offset " + std::to_string(error.offset), error.errorString().toStdString());
  if (!doc.isObject()) reader.Fail("top level", "expected a JSON object with \"nodes\"");
  return reader.Scenario(doc.object());
}

PlcaScenario ReadPlcaScenario(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw HostError(ErrorKind::FileOpen, "PLCA scenario " + path + ": " + file.errorString().toStdString());
  return ParsePlcaScenario(file.readAll().toStdString(), path);
}

}  // namespace lxhost::synth
