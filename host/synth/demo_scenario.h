// The built-in demo: four nodes on one PLCA bus (node 0, 10.0.0.1, offers
// service 0x1234; node 2, 10.0.0.3, uses it), over a few PLCA cycles:
//   1 ARP request (node 1)           2 SD OfferService + IPv4 endpoint (node 0, multicast)
//   3 SD FindService (node 2)        4 SD SubscribeEventgroup + endpoint (node 2 -> 0)
//   5 SD SubscribeEventgroupAck (node 0 -> 2)
//   6 SOME/IP request (node 2 -> 0)  7 SOME/IP response (node 0 -> 2)
//   8 ICMPv6 echo request over IPv6 (node 3)
//   9 SOME/IP notification with a wrong FCS (node 0)
//  10 a frame ended by ESD, K (ESDERR) (node 1)
//  11 a frame ended by R without ESD (ESDBRS) (node 3)
//  12 a frame cut by an invalid code group (node 1)
//  13 SOME/IP notification, good (node 0)
// SD messages go over UDP to port 30490.
#pragma once

#include <vector>

#include "host/synth/frame.h"

namespace lxhost::synth {

std::vector<Frame> DemoFrames();

}  // namespace lxhost::synth
