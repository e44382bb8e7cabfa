// What tests look at in the decoder object beyond its interface: the PCAP
// export's state, the report mapping, the settings record it works on.
#pragma once

#include <memory>

#include "frame/vm_xbase_t1s.h"

namespace lx {

struct DecoderTestAccess {
  static PcapWriter& Pcap(VmXBase_T1S& decoder) { return decoder.pcap_; }
  static const PcapTimeBase& TimeBase(const VmXBase_T1S& decoder) { return decoder.timeBase_; }
  static bool PcapExportEnabled(const VmXBase_T1S& decoder) { return decoder.pcapExport_; }
  static void SetSettings(VmXBase_T1S& decoder, SettingsRecord* settings) { decoder.settings_ = settings; }
  // The handle of the named mapping that the last report was written to.
  static std::unique_ptr<platform::SharedMapping>& ReportMapping(VmXBase_T1S& decoder) {
    return decoder.reportMapping_;
  }
};

}  // namespace lx
