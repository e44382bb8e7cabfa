// The two column layouts of the packet report (the Clock column comes first
// in both and is not listed).
#pragma once

#include <cstdint>

#include "decoder/item_kinds.h"  // the colour pairs

namespace lx {

// Full layout ("Show MAC Data" set).
namespace full_column {
constexpr int32_t kSpecialCode = 0;
constexpr int32_t kMacDestination = 1;
constexpr int32_t kMacSource = 2;
constexpr int32_t kEtherType = 3;
constexpr int32_t kTotalLength = 4;
constexpr int32_t kProtocol = 5;
constexpr int32_t kIpSource = 6;
constexpr int32_t kIpDestination = 7;
constexpr int32_t kData = 8;
constexpr int32_t kFcs = 9;
constexpr int32_t kInformation = 10;
}  // namespace full_column

constexpr const char* kFullLayoutTitles[] = {
    "Special Code", "MAC Destination", "MAC Source", "EtherType",      "Total Length", "Protocol",
    "IP Source",    "IP Destination",  "Data",       "FCS",            "Information",
};

// PHY-only layout.
namespace phy_column {
constexpr int32_t kSpecialCode = 0;
constexpr int32_t kData = 1;
constexpr int32_t kInformation = 2;
}  // namespace phy_column

constexpr const char* kPhyLayoutTitles[] = {"Special Code", "Data", "Information"};


}  // namespace lx
