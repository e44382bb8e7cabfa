// The bit recovery's output stage: the received bits of the code group in
// assembly and where each of them began. The edge loop adds bits; the
// symbol decoder's verdict on a complete group (GroupOutcome) says what
// becomes of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace lx {

// What the symbol decoder tells the bit recovery to do with a complete group.
enum class GroupOutcome {
  Consumed,           // the bits are used up
  ConsumedWithReset,  // and the bit-start list is emptied
  Slide,              // drop the oldest bit, keep four
  Aborted,            // as ConsumedWithReset; the edge does not become previous
  Ignored,            // nothing changes
};

// The start positions of the last received bits, oldest first, at most five:
// a ring of eight slots that counts every position added since the last
// Clear, so that adding one moves no other entry and costs no branch.
class BitStartList {
 public:
  static constexpr uint32_t kCapacity = 5;
  void Clear() { first_ = end_; }
  uint32_t Count() const { return static_cast<uint32_t>(std::min<uint64_t>(end_ - first_, kCapacity)); }
  bool IsEmpty() const { return end_ == first_; }
  // Appends when `append` is 1, dropping the oldest when full; nothing
  // changes when it is 0 (the slot written lies past the newest entry).
  void PushBackIf(int64_t position, uint64_t append) {
    starts_[end_ & kRingMask] = position;
    end_ += append;
  }
  // Inserts before the oldest, dropping the newest when full.
  void PushFront(int64_t position) {
    const uint32_t count = Count();
    if (count == kCapacity) --end_;
    first_ = end_ - std::min(count + 1, kCapacity);
    starts_[first_ & kRingMask] = position;
  }
  // 0 when the list is empty.
  int64_t Oldest() const { return IsEmpty() ? 0 : starts_[(end_ - Count()) & kRingMask]; }
  // Oldest() of a full list, without the tests.
  int64_t OldestOfFull() const { return starts_[(end_ - kCapacity) & kRingMask]; }

 private:
  static constexpr uint32_t kRingSize = 8;
  static constexpr uint32_t kRingMask = kRingSize - 1;
  static_assert(kCapacity < kRingSize, "a slot past the newest entry is always free");
  std::array<int64_t, kRingSize> starts_{};
  // The positions added since the last Clear are those from first_ to end_
  // (64-bit counts never wrap); the list holds the newest five of them.
  uint64_t first_ = 0;
  uint64_t end_ = 0;
};

class GroupAssembly {
 public:
  static constexpr uint32_t kGroupBits = 5;

  // Adds a bit beginning at `start` when `add` is 1 (nothing when 0): a 1
  // when `bitAtTop` is 16, a 0 when it is 0 (always 0 when `add` is).
  // Without a branch on `add`, which is as random as the data. A bit enters
  // at bit 4 and moves down with every later one, so that the first of five
  // lands in bit 0. Bits beyond a group (the ignored case) only have to keep
  // the count above 5 until the next line error; they are never read, and a
  // 64-bit count never comes round to 4 or 5 again.
  void AddBitIf(uint64_t add, uint32_t bitAtTop, int64_t start) {
    starts_.PushBackIf(start, add);
    bits_ = (bits_ >> add) | bitAtTop;
    count_ += add;
  }
  uint64_t Count() const { return count_; }
  bool IsComplete() const { return count_ == kGroupBits; }
  // The bits received, the first in bit 0; for a count of at most 5.
  uint32_t Bits() const { return bits_ >> (kGroupBits - static_cast<uint32_t>(count_)); }
  // Where the group of five bits began: every bit added is listed, and the
  // list is emptied only with the bits, so they are its five entries.
  int64_t StartOfComplete() const { return starts_.OldestOfFull(); }
  // Where the oldest bit began (0 without bits).
  int64_t OldestStart() const { return starts_.Oldest(); }

  // A line error: no bits, no starts.
  void Clear() {
    bits_ = 0;
    count_ = 0;
    starts_.Clear();
  }
  // Makes the group `group`, complete, its first bit beginning at `start`
  // before the bits received (which were its last four).
  void CompleteWithFirstAt(uint32_t group, int64_t start) {
    bits_ = group;
    count_ = kGroupBits;
    starts_.PushFront(start);
  }
  // Applies the symbol decoder's verdict on the complete group.
  void Apply(GroupOutcome outcome) {
    switch (outcome) {
      case GroupOutcome::Consumed:
        bits_ = 0;
        count_ = 0;
        return;
      case GroupOutcome::ConsumedWithReset:
      case GroupOutcome::Aborted:
        Clear();
        return;
      case GroupOutcome::Slide:
        // The oldest bit, in bit 0, moves out with the next one.
        count_ = kGroupBits - 1;
        return;
      case GroupOutcome::Ignored:
        return;
    }
  }

 private:
  uint32_t bits_ = 0;  // received bits enter at bit 4 and move down
  uint64_t count_ = 0;
  BitStartList starts_;
};

}  // namespace lx
