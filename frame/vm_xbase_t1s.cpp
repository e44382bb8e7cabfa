#include "frame/vm_xbase_t1s.h"

#include "frame/tr_wave.h"

namespace lx {

VmXBase_T1S::VmXBase_T1S() = default;

// Members go in reverse order: the PCAP writer (closing its file), the report
// mapping handle, the reader, then the streams with their spill files.
VmXBase_T1S::~VmXBase_T1S() {
  if (pcap_.isOpen()) pcap_.close();
  reportMapping_.reset();
}

}  // namespace lx
