#include "host/decode/item_listing.h"

#include <charconv>

#include "decoder/hex_digit.h"
#include "host/decode/item_names.h"
#include "host/decode/item_walk.h"
#include "host/output/chunked_output.h"

namespace lxhost {

namespace {

constexpr char kHeader[] = "position\ttime_s\tcode\tkind\tflags\tmeaning\n";

// The line's fields, appended to `out`: the position and the code without a
// formatting call, since a listing has millions of lines.
void AppendItemLine(std::string& out, int64_t position, uint32_t code, const PositionTimeWriter& times) {
  char number[24];
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, position).ptr - number));
  out += '\t';
  char time[kPositionTimeSize];
  out.append(time, times.Write(position, time));
  out += "\t0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += lx::HexDigit(code >> shift);
  out += '\t';
  out += ItemKindName(code);
  out += '\t';
  out += ItemFlags(code);
  out += '\t';
  out += ItemMeaning(code);
}

}  // namespace

std::string ItemLine(int64_t position, uint32_t code, int64_t sampleRate) {
  std::string line;
  AppendItemLine(line, position, code, PositionTimeWriter(sampleRate));
  return line;
}

void ItemListingOutput::Write(const DecodeContext&, const DecodeResult& result) {
  ChunkedOutput listing(path_, "item listing");
  listing.Add(kHeader);
  const PositionTimeWriter times(result.sampleRate);
  ItemWalk walk({result.codes, result.positions, result.count});
  for (size_t i = 0; i < result.count; ++i) {
    AppendItemLine(listing.Chunk(), result.positions[i], result.codes[i], times);
    listing.Chunk() += '\n';
    listing.FlushIfFull();
    walk.Passed(i);
  }
  listing.Commit();
}

}  // namespace lxhost
