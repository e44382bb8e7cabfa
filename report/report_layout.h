// The two column layouts of the packet report (the Clock column comes first
// in both and is not listed) and the fifteen colour pairs their cells use.
#pragma once

#include <cstdint>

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

// Colour pairs 0..14, each the palette pair of one index.
namespace pair {
constexpr int32_t kBeacon = 1;  // BEACON, NIT
constexpr int32_t kCommit = 2;
constexpr int32_t kSsd = 3;
constexpr int32_t kEsdHb = 4;
constexpr int32_t kEsdOk = 5;
constexpr int32_t kEsdBrs = 6;
constexpr int32_t kEsdJab = 7;
constexpr int32_t kSilence = 8;
constexpr int32_t kMacData = 11;  // frame fields, data bytes, dissection text
constexpr int32_t kFcsGood = 12;
constexpr int32_t kError = 13;    // ESD ERR, failing FCS, code-group errors
constexpr int32_t kRowStart = 14; // every column at the start of a row
constexpr int32_t kCount = 15;
}  // namespace pair

}  // namespace lx
