// The frame assembler: pairs the descrambled nibbles of a frame into bytes
// and, when the symbol decoder says the frame ended well, writes it as
// items (the Ethernet view or a plain byte list) and hands well-formed
// frames to the PCAP export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/item_codes.h"
#include "decoder/item_stream.h"
#include "decoder/line_output.h"

namespace lx {

// Where the packets of well-formed frames go.
class PacketSink {
 public:
  // Whether packets are wanted at all: frames are then checked even
  // without the Ethernet view.
  virtual bool PacketsWanted() const = 0;
  // Only while packets are wanted: the packet of a frame, from the
  // destination address to the end of the payload, with the position of
  // its first byte.
  virtual void WritePacket(const uint8_t* data, size_t size, int64_t position) = 0;

 protected:
  ~PacketSink() = default;
};

class FrameAssembler {
 public:
  // At most this many bytes of a frame, from its destination address on,
  // are checked against its FCS and written as its packet.
  static constexpr size_t kPacketLimit = 4096;

  FrameAssembler(LineOutput& out, PacketSink& packets) : out_(out), packets_(packets) {}

  // Takes the run's options (option words 1 and 3) and drops any frame.
  void Setup(uint32_t option1, uint32_t option3);

  // Pairs nibbles into bytes, low nibble first: every second nibble
  // completes a byte of the frame. Inline, as the symbol decoder calls it
  // for every data nibble.
  void AddNibble(uint32_t nibble, int64_t position) {
    if (!nibblePending_) {
      pendingByte_ = nibble;
      pendingBytePosition_ = position;
      nibblePending_ = true;
      return;
    }
    bytes_.push_back(static_cast<uint8_t>(pendingByte_ | (nibble << 4)));
    positions_.push_back(pendingBytePosition_);
    nibblePending_ = false;
  }

  // Forgets the frame in assembly, a nibble still waiting for its pair
  // included, so that a frame cannot lend one to the next.
  void Drop();

  // The ends of a frame. `symbols` holds the frame's symbols in order: the
  // SSD's J and H items, then the two that ended it. Each writes the items,
  // the two ending symbols and a gap at the current edge, and drops the
  // frame.
  //
  // A frame that ended with ESD and R: the Ethernet view with "Show MAC
  // Data", else the byte list. It is checked when the view or the export
  // asks for it; one whose preamble, SFD and length are right is exported
  // whatever its FCS, one that fails goes out as the byte list.
  void Complete(ItemStream& symbols);
  // The bytes listed plainly, unchecked.
  void EmitByteList(ItemStream& symbols);

 private:
  bool HasFormatError() const;
  void EmitMacFrame(ItemStream& symbols);
  void WritePacket();
  int64_t CopyLeadingSymbols(ItemStream& symbols);
  void EmitAddress(size_t offset, item::ByteField kind);
  void EmitPayload(size_t skip);
  void EmitFcs(bool matched);
  void AppendSymbolCopy(ItemStream& symbols, int64_t index);
  size_t PacketSize() const;

  LineOutput& out_;
  PacketSink& packets_;

  // The frame's bytes after the SSD and the position of each.
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> positions_;
  bool nibblePending_ = false;
  uint32_t pendingByte_ = 0;
  int64_t pendingBytePosition_ = 0;

  // The run's options.
  bool showMacData_ = false;
  bool showTransportHeader_ = false;
  bool fcsAsReceived_ = false;
  int64_t bytesPerRow_ = 8;
  int64_t dataLimit_ = 4096;
};

}  // namespace lx
