// The ground truth of a synthesized PLCA bus as JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "host/analysis/plca_analysis.h"
#include "host/synth/plca_bus.h"

namespace lxhost::synth {

namespace {

double Seconds(int64_t ps) { return static_cast<double>(ps) / 1e12; }

QJsonValue OptionalIndex(const std::optional<size_t>& index) {
  return index ? QJsonValue(static_cast<qint64>(*index)) : QJsonValue(QJsonValue::Null);
}

}  // namespace

std::string GroundTruthJson(const PlcaGroundTruth& truth) {
  QJsonArray cycles, transmissions, faults;
  for (const TruthCycle& c : truth.cycles)
    cycles.append(QJsonObject{{"index", static_cast<qint64>(c.index)},
                              {"beacon_s", Seconds(c.beaconPs)},
                              {"second_coordinator", c.secondCoordinator}});
  for (const TruthTransmission& t : truth.transmissions) {
    QJsonArray macs;
    for (uint64_t mac : t.macs) macs.append(QString::fromStdString(plca::MacText(mac)));
    transmissions.append(QJsonObject{{"cycle", OptionalIndex(t.cycle)},
                                     {"node_id", t.nodeId},
                                     {"start_s", Seconds(t.startPs)},
                                     {"end_s", Seconds(t.endPs)},
                                     {"macs", macs},
                                     {"frames", t.frames}});
  }
  for (const TruthFault& f : truth.faults)
    faults.append(QJsonObject{{"kind", QString::fromStdString(f.kind)},
                              {"first_cycle", OptionalIndex(f.firstCycle)},
                              {"node_id", f.nodeId},
                              {"text", QString::fromStdString(f.text)}});
  const QJsonObject root{{"cycles", cycles}, {"transmissions", transmissions}, {"faults", faults}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace lxhost::synth
