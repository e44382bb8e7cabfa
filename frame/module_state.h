// Module-wide state: the global decoder instance, the column-width list and
// the host information store that SetMsgInfo fills. Shared by every call;
// calls that touch the same state must not overlap (the host's affair).
#pragma once

#include <array>
#include <cstdint>

#include "frame/host_records.h"

namespace lx {

class VmXBase_T1S;

// The global decoder instance; null until the first GetPluginInfo.
VmXBase_T1S* GlobalDecoder();
VmXBase_T1S& CreateGlobalDecoder();
void DestroyGlobalDecoder();

// 40 slots; Analysis overwrites the first 32 before every decode.
std::array<int32_t, kColumnWidthSlots>& ColumnWidths();
// Fills the first 32 slots with the full-report or the PHY-only widths.
void SelectColumnWidths(bool fullReport);

// SetMsgInfo: keeps the directory (type 0) and the capture-time record (12);
// every other type is accepted and ignored.
void StoreHostMessage(uint32_t type, const void* data);

// Reads the host information store. Type 0 copies the directory (up to 260
// bytes with the zero); type 12 copies as many bytes of the capture-time
// record as the buffer's first 32-bit field asks for (88 at most, 0 counts as
// 88) and then sets that field to 88. False for a null buffer.
bool GetHostInfo(uint32_t type, void* buffer);

// Back to the state at load (tests).
void ResetHostInfo();

}  // namespace lx
