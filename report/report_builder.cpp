#include "report/report_builder.h"

#include <climits>
#include <iterator>
#include <vector>

#include "decoder/ipv4_header_length.h"
#include "decoder/item_codes.h"
#include "decoder/item_kinds.h"
#include "frame/color_picker.h"
#include "frame/vm_xbase_t1s.h"
#include "report/fixed_text.h"
#include "report/network_names.h"
#include "report/report_buffer.h"
#include "report/report_layout.h"
#include "report/someip_dissector.h"

namespace lx {

namespace {

using item::Kind;
using WorkingText = FixedText<256>;

constexpr char kLinkName[] = "10BASE-T1S Ethernet";
constexpr char kNoIpField[] = "---";
constexpr uint32_t kIpv4EtherType = 0x0800;
constexpr uint8_t kUdpProtocol = 17;
constexpr int32_t kUdpHeaderLength = 8;
constexpr int32_t kProgressStart = 500;
constexpr int32_t kProgressEnd = 1000;

// The BEACONs after the first of a run carry no row marks: the run's row
// is the first one's. Writing their text would leave a row pending that
// repeats the run's row when the report closes.
bool ContinuesBeaconRun(uint32_t code) {
  return item::KindOf(code) == Kind::Beacon && !item::IsRowStart(code) && !item::IsRowEnd(code);
}

// What every builder shares: the layout setup, the item loop with its
// bound, abort poll and progress, and the cell writes.
class ReportRun {
 public:
  ReportRun(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings,
            const char* const* titles, int32_t columns)
      : items_(source.items), rangeStart_(source.rangeStart), rangeEnd_(source.rangeEnd), report_(report),
        settings_(settings), columns_(columns) {
    for (int32_t c = 0; c < columns; ++c) report_.SetColumnTitle(c, titles[c]);
    for (int32_t p = 0; p < pair::kCount; ++p) {
      const int32_t index = ColorIndexOf(kPairColors[p], settings->option2);
      report_.SetColorPair(p, CColorPicker::TextColor(index), CColorPicker::BackgroundColor(index));
    }
    report_.WriteHeader();
    ResetColumnPairs();
    const int64_t count = items_.Count();
    // With a callback context the host's result store may still be growing,
    // so the run goes on until the host sets the abort flag. The decoder's
    // own stream (Analysis) holds every item there is: it is always bounded.
    bounded_ = settings->callbackContext == nullptr || !items_.codes.IsBound();
    bound_ = count - 1;
    options_ = settings->option1;
  }

  bool Option(uint32_t bit) const { return (options_ & bit) != 0; }

  // Reads the next item; false at the bound or when the host asks to stop.
  bool Next(uint32_t* code, int64_t* position) {
    if (bounded_ && index_ >= bound_) return false;
    if (AbortRequested()) return false;
    RaiseProgress();
    *code = items_.CodeAt(index_);
    *position = items_.PositionAt(index_);
    lastPosition_ = *position;
    ++index_;
    return true;
  }

  void BeginRow(int64_t position) { report_.BeginRow(position); }
  void EndRow() {
    report_.FlushRow();
    ResetColumnPairs();
  }
  void Put(int32_t column, const char* text, int32_t pair) {
    report_.SetColumnName(column, text);
    report_.SetColumnColor(column, pair);
  }
  void PutText(int32_t column, const char* text) { report_.SetColumnName(column, text); }

  // The kind's fixed text into column 0 (Special Code).
  void PutKindText(Kind kind) {
    const item::KindInfo& info = item::InfoOf(kind);
    Put(0, info.reportText, info.reportPair);
  }

  // The symbol's text, with its 5B suffix when asked, into column 0.
  void PutSymbol(Kind kind, WorkingText& working) {
    const item::KindInfo& symbol = item::InfoOf(kind);
    working.Assign(symbol.reportText);
    if (Option(option1::kDisplay5B)) working.Append(symbol.fiveB);
    Put(0, working.c_str(), symbol.reportPair);
  }

 private:
  bool AbortRequested() const {
    const int32_t* flag = settings_->abortFlag;
    return flag && *static_cast<const volatile int32_t*>(flag) != 0;
  }

  // 500 + (q - s) * 500 / (e - s), q the position of the previous item.
  void RaiseProgress() {
    const int64_t s = rangeStart_;
    const int64_t e = rangeEnd_;
    int64_t p = kProgressStart;
    if (s != e) {
      const __int128 span = static_cast<__int128>(e) - s;
      const __int128 done = (static_cast<__int128>(lastPosition_) - s) * (kProgressEnd - kProgressStart);
      const __int128 value = kProgressStart + done / span;
      p = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int64_t>(value);
    }
    if (p > settings_->progress && p <= kProgressEnd) settings_->progress = static_cast<int32_t>(p);
  }

  void ResetColumnPairs() {
    for (int32_t c = 0; c < columns_; ++c) report_.SetColumnColor(c, pair::kRowStart);
  }

  ItemStream& items_;
  int64_t rangeStart_;
  int64_t rangeEnd_;
  CReportBuffer& report_;
  SettingsRecord* settings_;
  int32_t columns_;
  uint32_t options_ = 0;
  bool bounded_ = true;
  int64_t bound_ = 0;
  int64_t index_ = 0;
  int64_t lastPosition_ = 0;
};

// How the bytes of a multi-byte field are written: the first byte, then
// each further one.
enum class FieldFormat {
  HexDash,   // "%02X", "-%02X"   MAC addresses
  HexSpace,  // "%02X", " %02X"   payload bytes
  Hex,       // "%02X", "%02X"    FCS
  HexH,      // "%02X", "%02Xh"   IPv4 total length
  Dotted,    // "%d", ".%d"       IPv4 addresses
};

// Starts a field's text on its first byte, else appends to it.
void Accumulate(WorkingText& working, uint32_t code, FieldFormat format, uint32_t byte) {
  const bool first = item::IsFieldFirst(code);
  if (first) working.clear();
  switch (format) {
    case FieldFormat::HexDash:
    case FieldFormat::HexSpace:
      if (!first) working.Append(format == FieldFormat::HexDash ? '-' : ' ');
      working.AppendHex2(byte);
      break;
    case FieldFormat::Hex:
      working.AppendHex2(byte);
      break;
    case FieldFormat::HexH:
      working.AppendHex2(byte);
      if (!first) working.Append('h');
      break;
    case FieldFormat::Dotted:
      if (!first) working.Append('.');
      working.AppendDecimal(byte);
      break;
  }
}

// A code group of a frame that did not end normally: the groups of one
// field collect in the working text as "h/l(5B:c)" and go into the Data
// column at the field's last one; a misplaced data group is a format error.
void PutCodeGroupError(ReportRun& run, WorkingText& working, uint32_t code, int32_t dataColumn,
                       int32_t informationColumn) {
  const uint32_t value = item::ValueOf(code);
  const uint32_t high = value >> 4, low = value & 0xF, group = item::CodeGroupOf(code);
  if (item::SubKindOf(code) == static_cast<uint32_t>(item::GroupError::Misplaced)) {
    FixedText<64> text;
    text.Format("Format Error (5B:%02X)", group);
    run.Put(informationColumn, text.c_str(), pair::kError);
    run.PutKindText(Kind::CodeGroup);
    return;
  }
  if (item::IsFieldFirst(code))
    working.Format("%01X/%01X(5B:%02X)", high, low, group);
  else
    working.AppendFormat(" %01X/%01X(5B:%02X)", high, low, group);
  if (!item::IsFieldLast(code)) return;
  run.Put(dataColumn, working.c_str(), pair::kError);
  run.PutKindText(Kind::CodeGroup);
}

// The full layout.
class MacReportBuilder {
 public:
  MacReportBuilder(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings)
      : run_(source, report, settings, kFullLayoutTitles, std::size(kFullLayoutTitles)) {}

  void Run() {
    uint32_t code = 0;
    int64_t position = 0;
    while (run_.Next(&code, &position)) {
      const Kind kind = item::KindOf(code);
      if (kind == Kind::Beacon && run_.Option(option1::kHideBeacon)) continue;
      if (item::IsRowStart(code)) run_.BeginRow(position);
      const bool endsRow = Handle(kind, code, position);
      if (endsRow && item::IsRowEnd(code)) run_.EndRow();
    }
  }

 private:
  enum Saved { kMacDestination, kMacSource, kEtherType, kTotalLength, kProtocol, kIpSource, kIpDestination, kSavedCount };

  // Handles one item; false when its row-end mark does not count.
  bool Handle(Kind kind, uint32_t code, int64_t position) {
    if (item::IsPhySymbol(kind)) return HandleSymbol(kind, code);
    switch (kind) {
      case Kind::FrameByte:
        HandleFrameByte(code, position);
        break;
      case Kind::Nit:
        run_.PutKindText(Kind::Nit);
        run_.PutText(full_column::kInformation, "Not In Table");
        udp_.clear();
        break;
      case Kind::CodeGroup:
        PutCodeGroupError(run_, working_, code, full_column::kData, full_column::kInformation);
        udp_.clear();
        break;
      default:
        break;
    }
    return true;
  }

  bool HandleSymbol(Kind kind, uint32_t code) {
    inMacFrame_ = false;
    if (kind != Kind::EsdHb) udp_.clear();
    if (kind == Kind::Ssd)
      for (WorkingText& text : saved_) text.clear();
    const bool sync = kind == Kind::Commit || kind == Kind::Ssd;
    if (sync && !run_.Option(option1::kShowSync)) return false;
    if (ContinuesBeaconRun(code)) return true;
    run_.PutSymbol(kind, working_);
    return true;
  }

  void PutField(int32_t column, Saved saved) {
    run_.Put(column, working_.c_str(), pair::kMacData);
    saved_[saved].Assign(working_.c_str());
  }

  void HandleFrameByte(uint32_t code, int64_t position) {
    using item::ByteField;
    const uint32_t byte = item::ValueOf(code);
    const bool last = item::IsFieldLast(code);
    switch (static_cast<ByteField>(item::SubKindOf(code))) {
      case ByteField::Preamble:
        inMacFrame_ = true;
        run_.BeginRow(position);
        run_.Put(full_column::kSpecialCode, "DATA", pair::kMacData);
        break;
      case ByteField::Source:
        Accumulate(working_, code, FieldFormat::HexDash, byte);
        if (last) PutField(full_column::kMacSource, kMacSource);
        break;
      case ByteField::Destination:
        Accumulate(working_, code, FieldFormat::HexDash, byte);
        if (last) PutField(full_column::kMacDestination, kMacDestination);
        break;
      case ByteField::LengthType:
        etherType_ = (etherType_ << 8) + byte;
        if (last) CompleteEtherType();
        break;
      case ByteField::Data:
        // A plain byte list (a frame without the Ethernet view) begins its
        // first row at its first byte, as the PHY-only layout does.
        if (!inMacFrame_ && item::IsFieldFirst(code)) run_.BeginRow(position);
        if (protocol_ == kUdpProtocol) udp_.push_back(static_cast<uint8_t>(byte));
        Accumulate(working_, code, FieldFormat::HexSpace, byte);
        if (!last) break;
        run_.Put(full_column::kData, working_.c_str(), pair::kMacData);
        run_.Put(full_column::kSpecialCode, "DATA", pair::kMacData);
        if (run_.Option(option1::kMacOnEachRow)) RestoreSavedFields();
        break;
      case ByteField::FcsGood:
      case ByteField::FcsBad:
        HandleFcsByte(code, byte);
        break;
      case ByteField::Ipv4Source:
        Accumulate(working_, code, FieldFormat::Dotted, byte);
        if (last) PutField(full_column::kIpSource, kIpSource);
        break;
      case ByteField::Ipv4Destination:
        Accumulate(working_, code, FieldFormat::Dotted, byte);
        if (last) PutField(full_column::kIpDestination, kIpDestination);
        break;
      case ByteField::Ipv4Protocol: {
        char text[256];
        ProtocolText(static_cast<uint8_t>(byte), text, sizeof text);
        run_.Put(full_column::kProtocol, text, pair::kMacData);
        saved_[kProtocol].Assign(text);
        protocol_ = static_cast<uint8_t>(byte);
        break;
      }
      case ByteField::Ipv4TotalLength:
        Accumulate(working_, code, FieldFormat::HexH, byte);
        if (last) PutField(full_column::kTotalLength, kTotalLength);
        break;
      default:
        break;  // SFD, hidden data: nothing in the report
    }
  }

  // The remembered IP protocol belongs to one frame: it is forgotten at
  // every EtherType, so only a frame whose own IPv4 header says UDP has its
  // payload dissected.
  void CompleteEtherType() {
    if (etherType_ > 0xFFFF) {
      working_.Format("%04X", etherType_);
    } else {
      working_.clear();
      working_.AppendHex2(etherType_ >> 8);
      working_.AppendHex2(etherType_);
    }
    PutField(full_column::kEtherType, kEtherType);
    protocol_ = 0;
    if (etherType_ != kIpv4EtherType) {
      for (Saved s : {kTotalLength, kProtocol, kIpSource, kIpDestination}) saved_[s].Assign(kNoIpField);
      run_.Put(full_column::kIpSource, kNoIpField, pair::kMacData);
      run_.Put(full_column::kIpDestination, kNoIpField, pair::kMacData);
    }
    if (const char* name = EtherTypeName(etherType_)) run_.Put(full_column::kInformation, name, pair::kMacData);
    etherType_ = 0;
  }

  void HandleFcsByte(uint32_t code, uint32_t byte) {
    if (!udp_.empty()) Dissect();
    udp_.clear();
    Accumulate(working_, code, FieldFormat::Hex, byte);
    if (!item::IsFieldLast(code)) return;
    if (run_.Option(option1::kMacOnEachRow)) RestoreSavedFields();
    const bool matched = item::SubKindOf(code) == static_cast<uint32_t>(item::ByteField::FcsGood);
    run_.Put(full_column::kFcs, working_.c_str(), matched ? pair::kFcsGood : pair::kError);
  }

  void Dissect() {
    CPayloadDissector dissector;
    dissector.SetLink(kLinkName);
    dissector.SetNetwork(protocol_, saved_[kProtocol].c_str());
    dissector.SetAddresses(saved_[kIpSource].c_str(), saved_[kIpDestination].c_str());
    // With "Transport Layer Data & Header" the list begins at the IPv4
    // header, options included.
    const int32_t header = run_.Option(option1::kTransportHeader)
                               ? static_cast<int32_t>(Ipv4HeaderLength(udp_[0], udp_.size())) + kUdpHeaderLength
                               : kUdpHeaderLength;
    if (dissector.ParsePayload(udp_, header))
      run_.Put(full_column::kInformation, dissector.ResultText(), pair::kMacData);
  }

  void RestoreSavedFields() {
    run_.PutText(full_column::kTotalLength, saved_[kTotalLength].c_str());
    run_.PutText(full_column::kProtocol, saved_[kProtocol].c_str());
    run_.PutText(full_column::kIpDestination, saved_[kIpDestination].c_str());
    run_.PutText(full_column::kIpSource, saved_[kIpSource].c_str());
    run_.PutText(full_column::kMacSource, saved_[kMacSource].c_str());
    run_.PutText(full_column::kMacDestination, saved_[kMacDestination].c_str());
    run_.PutText(full_column::kEtherType, saved_[kEtherType].c_str());
  }

  ReportRun run_;
  WorkingText working_;
  WorkingText saved_[kSavedCount];
  uint8_t protocol_ = 0;
  uint32_t etherType_ = 0;
  std::vector<uint8_t> udp_;  // the payload of a frame whose IPv4 header says UDP
  bool inMacFrame_ = false;  // between a frame-start item and the next symbol
};

// The PHY-only layout.
class SymbolReportBuilder {
 public:
  SymbolReportBuilder(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings)
      : run_(source, report, settings, kPhyLayoutTitles, std::size(kPhyLayoutTitles)) {}

  void Run() {
    uint32_t code = 0;
    int64_t position = 0;
    while (run_.Next(&code, &position)) {
      if (item::IsRowStart(code)) run_.BeginRow(position);
      const bool endsRow = Handle(item::KindOf(code), code, position);
      if (endsRow && item::IsRowEnd(code)) run_.EndRow();
    }
  }

 private:
  bool Handle(Kind kind, uint32_t code, int64_t position) {
    if (item::IsPhySymbol(kind)) {
      const bool sync = kind == Kind::Commit || kind == Kind::Ssd || kind == Kind::Beacon;
      if (sync && !run_.Option(option1::kShowSync)) return false;
      if (ContinuesBeaconRun(code)) return true;
      run_.PutSymbol(kind, working_);
      return true;
    }
    switch (kind) {
      case Kind::FrameByte:
        HandleDataByte(code, position);
        break;
      case Kind::Nit:
        run_.PutKindText(Kind::Nit);
        run_.PutText(phy_column::kInformation, "Not In Table");
        break;
      case Kind::CodeGroup:
        PutCodeGroupError(run_, working_, code, phy_column::kData, phy_column::kInformation);
        break;
      default:
        break;
    }
    return true;
  }

  void HandleDataByte(uint32_t code, int64_t position) {
    const uint32_t byte = item::ValueOf(code);
    if (item::IsFieldFirst(code)) {
      run_.Put(phy_column::kSpecialCode, "DATA", pair::kMacData);
      run_.BeginRow(position);
    }
    Accumulate(working_, code, FieldFormat::HexSpace, byte);
    if (item::IsFieldLast(code)) run_.Put(phy_column::kData, working_.c_str(), pair::kMacData);
  }

  ReportRun run_;
  WorkingText working_;
};

void BuildReport(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings) {
  if (settings->option1 & option1::kShowMacData)
    BuildMacReport(source, report, settings);
  else
    BuildSymbolReport(source, report, settings);
}

int32_t HighestItemIndex(int64_t count) {
  return count - 1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count - 1);
}

}  // namespace

void BuildMacReport(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings) {
  MacReportBuilder(source, report, settings).Run();
}

void BuildSymbolReport(const ReportSource& source, CReportBuffer& report, SettingsRecord* settings) {
  SymbolReportBuilder(source, report, settings).Run();
}

bool VmXBase_T1S::RunReport(SettingsRecord* settings) {
  reportMapping_.reset();
  settings_ = settings;
  CReportBuffer report;
  if (report.Open(settings, HighestItemIndex(main_.Count())))
    BuildReport({main_, rangeStart_, rangeEnd_}, report, settings);
  reportMapping_ = report.Close();
  return true;
}

bool VmXBase_T1S::MakeAnalysisReport(SettingsRecord* settings) {
  CReportBuffer report;
  reportMapping_.reset();
  settings_ = settings;
  if (!report.Open(settings, HighestItemIndex(main_.positions.Count()))) return true;
  settings->itemCodes = main_.codes.Data();
  settings->positions = main_.positions.Data();
  BuildReport({main_, rangeStart_, rangeEnd_}, report, settings);
  reportMapping_ = report.Close();
  return true;
}

}  // namespace lx
