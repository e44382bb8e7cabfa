#include "host/decode/item_listing.h"

#include <cinttypes>
#include <cstdio>

#include "host/decode/item_names.h"
#include "host/decode/item_walk.h"
#include "host/output/chunked_output.h"

namespace lxhost {

namespace {

constexpr char kHeader[] = "position\ttime_s\tcode\tkind\tflags\tmeaning\n";

}  // namespace

std::string ItemLine(int64_t position, uint32_t code, int64_t sampleRate) {
  char head[64];
  std::snprintf(head, sizeof head, "%" PRId64 "\t%s\t0x%08X\t", position,
                PositionTime(position, sampleRate).c_str(), code);
  return head + std::string(ItemKindName(code)) + '\t' + ItemFlags(code) + '\t' + ItemMeaning(code);
}

void ItemListingOutput::Write(const DecodeContext&, const DecodeResult& result) {
  ChunkedOutput listing(path_, "item listing");
  listing.Add(kHeader);
  ItemWalk walk({result.codes, result.positions, result.count});
  for (size_t i = 0; i < result.count; ++i) {
    listing.Add(ItemLine(result.positions[i], result.codes[i], result.sampleRate) + '\n');
    walk.Passed(i);
  }
  listing.Commit();
}

}  // namespace lxhost
