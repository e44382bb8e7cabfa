// A PLCA bus scenario for `lxhost synth --plca FILE`: the nodes with their
// IDs, addresses, traffic and PLCA settings, the coordinator's node count
// and how many cycles to run. JSON:
//
//   {
//     "cycles": 200,                 PLCA cycles of the first coordinator
//     "plca": true,                  false: no BEACON, CSMA/CD only
//     "to_timer": 32,                bit times, every node's unless its own
//     "node_count": 4,               the first coordinator's; default: highest ID + 1
//     "burst_count": 0, "burst_timer": 128,
//     "nodes": [
//       {"id": 0, "mac": "02:00:00:00:00:01", "frames_per_cycle": 1, "payload": 46},
//                                    frames arrive at that mean rate, each node at its own phase
//       {"id": 1, "mac": "02:00:00:00:00:02", "frames_per_cycle": 0.5,
//        "to_timer": 40,             this node's own (a misconfiguration)
//        "burst_count": 2,           this node's own
//        "jabber_cycle": 7,          from this cycle on, its frames last over 2 ms
//        "drop_cycle": 30,           from this cycle on, it sends nothing (it dropped out)
//        "coordinator": true,        node ID 0 only: a coordinator (the first node 0 is one anyway)
//        "coordinator_node_count": 3, "start_cycle": 20},  a coordinator that starts later
//       {"id": 2, "mac": "02:00:00:00:00:03",
//        "amplitude": 0.2, "offset": 0.01}   synth --analog: its peak differential voltage
//                                    (above 0, up to 10 V) and DC offset (-10..10 V); nodes of
//                                    one ID drive alike, so they may not give two different
//                                    values; default: --amplitudes and --offsets for its ID
//     ]
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lxhost::synth {

struct PlcaNodeConfig {
  int id = 0;
  uint64_t mac = 0;
  double framesPerCycle = 0;
  int payload = 46;
  int toTimer = 32;
  int burstCount = 0;
  std::optional<int> jabberCycle;
  std::optional<int> dropCycle;
  bool coordinator = false;
  int coordinatorNodeCount = 0;
  int startCycle = 0;
  std::optional<double> amplitude;  // volts
  std::optional<double> offset;
};

struct PlcaScenario {
  int cycles = 100;
  bool plca = true;
  int toTimer = 32;
  int nodeCount = 0;
  int burstTimer = 128;
  std::vector<PlcaNodeConfig> nodes;
};

// Throws HostError (FileOpen, FileFormat) naming the file and the key.
PlcaScenario ReadPlcaScenario(const std::string& path);
// The same from text; `name` names it in messages.
PlcaScenario ParsePlcaScenario(const std::string& json, const std::string& name);

}  // namespace lxhost::synth
