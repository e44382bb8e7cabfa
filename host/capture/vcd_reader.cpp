#include "host/capture/vcd_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/capture/capture_date.h"
#include "host/capture/mapped_file.h"
#include "host/capture/out_of_memory.h"
#include "host/error.h"
#include "host/table_lookup.h"
#include "host/text/printable_text.h"

namespace lxhost {

namespace {

using u128 = unsigned __int128;

constexpr int64_t kFemtosPerSecond = 1'000'000'000'000'000;
constexpr int64_t kFemtosPerPicosecond = 1'000;
constexpr int64_t kPicoRate = 1'000'000'000'000;  // samples per second at 1 ps
constexpr int kMaxVarWidth = 1 << 20;
constexpr int kMaxTimeDigits = 19;  // 10^19 - 1 < 2^64
// The largest sample position. The capture holds [0, End()), so a change
// can happen one below it at the latest.
constexpr int64_t kMaxPosition = std::numeric_limits<int64_t>::max();
constexpr size_t kMaxReservedRuns = size_t{1} << 24;  // 384 MiB of runs
constexpr ptrdiff_t kReleaseStep = ptrdiff_t{16} << 20;  // bytes of mapped text read between releases
constexpr size_t kBatchRuns = 512;  // runs handed to a window at a time (12 KiB)

// --- value tables -----------------------------------------------------------

struct TimeUnit {
  std::string_view text;
  int64_t femtos;
};
constexpr TimeUnit kTimeUnits[] = {
    {"s", kFemtosPerSecond}, {"ms", 1'000'000'000'000}, {"us", 1'000'000'000},
    {"ns", 1'000'000},       {"ps", kFemtosPerPicosecond}, {"fs", 1},
};

enum class VarKind { Bits, Ignored };
struct VarType {
  std::string_view text;
  VarKind kind;
};
constexpr VarType kVarTypes[] = {
    {"wire", VarKind::Bits},        {"reg", VarKind::Bits},         {"logic", VarKind::Bits},
    {"bit", VarKind::Bits},         {"tri", VarKind::Bits},         {"tri0", VarKind::Bits},
    {"tri1", VarKind::Bits},        {"triand", VarKind::Bits},      {"trior", VarKind::Bits},
    {"trireg", VarKind::Bits},      {"wand", VarKind::Bits},        {"wor", VarKind::Bits},
    {"supply0", VarKind::Bits},     {"supply1", VarKind::Bits},     {"uwire", VarKind::Bits},
    {"integer", VarKind::Ignored},  {"int", VarKind::Ignored},      {"shortint", VarKind::Ignored},
    {"longint", VarKind::Ignored},  {"byte", VarKind::Ignored},     {"enum", VarKind::Ignored},
    {"real", VarKind::Ignored},     {"realtime", VarKind::Ignored}, {"shortreal", VarKind::Ignored},
    {"time", VarKind::Ignored},     {"parameter", VarKind::Ignored}, {"event", VarKind::Ignored},
    {"string", VarKind::Ignored},
};

enum class HeaderKeyword { Date, Version, Comment, Timescale, Scope, Upscope, Var, EndDefinitions };
struct HeaderKeywordName {
  std::string_view text;
  HeaderKeyword keyword;
};
constexpr HeaderKeywordName kHeaderKeywords[] = {
    {"$date", HeaderKeyword::Date},       {"$version", HeaderKeyword::Version},
    {"$comment", HeaderKeyword::Comment}, {"$timescale", HeaderKeyword::Timescale},
    {"$scope", HeaderKeyword::Scope},     {"$upscope", HeaderKeyword::Upscope},
    {"$var", HeaderKeyword::Var},         {"$enddefinitions", HeaderKeyword::EndDefinitions},
};

enum class BodyKeyword { DumpVars, DumpAll, DumpOn, DumpOff, End, Comment };
struct BodyKeywordName {
  std::string_view text;
  BodyKeyword keyword;
};
constexpr BodyKeywordName kBodyKeywords[] = {
    {"$dumpvars", BodyKeyword::DumpVars}, {"$dumpall", BodyKeyword::DumpAll},
    {"$dumpon", BodyKeyword::DumpOn},     {"$dumpoff", BodyKeyword::DumpOff},
    {"$end", BodyKeyword::End},           {"$comment", BodyKeyword::Comment},
};

// --- character classes --------------------------------------------------------

enum class Level : uint8_t { Low, High, NotALevel };

struct CharClasses {
  std::array<bool, 256> space{};
  std::array<Level, 256> level{};
};

constexpr CharClasses MakeCharClasses() {
  CharClasses c{};
  for (char s : {' ', '\t', '\n', '\r', '\v', '\f'}) c.space[static_cast<uint8_t>(s)] = true;
  for (auto& l : c.level) l = Level::NotALevel;
  // Unknown and high-impedance levels read as 0.
  for (char s : {'0', 'x', 'X', 'z', 'Z', 'u', 'U', 'w', 'W', 'l', 'L', '-'})
    c.level[static_cast<uint8_t>(s)] = Level::Low;
  for (char s : {'1', 'h', 'H'}) c.level[static_cast<uint8_t>(s)] = Level::High;
  return c;
}
constexpr CharClasses kChars = MakeCharClasses();

inline bool IsSpace(char c) { return kChars.space[static_cast<uint8_t>(c)]; }
inline Level LevelOf(char c) { return kChars.level[static_cast<uint8_t>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Identifier codes are printable ASCII; codes of one or two characters
// (the common case) are found by direct index, longer ones by hash.
constexpr int kFirstPrintable = 33;  // '!'
constexpr int kPrintableCount = 94;  // '!' .. '~'
constexpr size_t kShortIdSlots = kPrintableCount + kPrintableCount * kPrintableCount;

inline bool IsPrintable(char c) { return c >= '!' && c <= '~'; }

// A token for a message: quoted, non-printable bytes escaped, cut short.
std::string Quote(std::string_view token) {
  constexpr size_t kShown = 40;
  std::string out = "'";
  for (size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      AppendHexEscape(out, c, HexCase::Upper);
    }
  }
  if (token.size() > kShown) out += "...";
  return out + "'";
}

// A declared variable: the channels of its bits, bit 0 first, or none.
struct Signal {
  int32_t channel;  // first channel; -1 for a variable whose changes are skipped
  int32_t width;    // 1 or more
};

// Sets a channel's level in the 64-bit word that holds it (channel c is
// bit c % 64 of word c / 64). The body's levels live in registers as two
// words, the width at which the capture compares and copies sample vectors.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sample vectors are read as little-endian words");
inline uint64_t WithBit(uint64_t word, uint64_t bit, Level level) {
  return level == Level::High ? word | bit : word & ~bit;
}
inline void SetBit(SampleWords& w, int channel, Level level) {
  const uint64_t bit = uint64_t{1} << (channel & 63);
  if (channel < 64)
    w.low = WithBit(w.low, bit, level);
  else
    w.high = WithBit(w.high, bit, level);
}

// Reads the decimal digits among the 8 bytes at p, up to the first other
// byte, all at once: returns how many there are (0 to 8) and appends them
// to `value` (value * 10^count + digits).
inline __attribute__((always_inline)) int AppendEightDigits(const char* p, uint64_t& value) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  const uint64_t digits = word ^ 0x3030303030303030u;  // '0' .. '9' become 0 .. 9, nothing else does
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  // A byte's high bit is set where the byte is 10 or more (no carry
  // crosses bytes: each sum stays below 0x100).
  const uint64_t others = (((digits & ~kHighBits) + 0x7676767676767676u) | digits) & kHighBits;
  const int count = others ? __builtin_ctzll(others) / 8 : 8;
  if (count == 0) return 0;
  // The digits moved to the top bytes, zeros below them (leading zeros),
  // then combined in pairs, fours and eights; the first byte is the most
  // significant digit.
  uint64_t v = digits << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
  static constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  value = value * kPowersOfTen[count] + v;
  return count;
}

// The count of '#' in [from, end) that follow white space,
// 16 bytes at a time. `from` must not be the text's first byte.
size_t CountTimesAfterSpace(const char* from, const char* end) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  constexpr size_t kWidth = sizeof(Bytes);
  constexpr int kBlocksPerFlush = 255;  // a byte lane counts up to 255
  size_t count = 0;
  const char* p = from;
  while (static_cast<size_t>(end - p) >= kWidth) {
    Bytes lanes{};
    for (int block = 0; block < kBlocksPerFlush && static_cast<size_t>(end - p) >= kWidth; ++block, p += kWidth) {
      Bytes here, before;
      std::memcpy(&here, p, kWidth);
      std::memcpy(&before, p - 1, kWidth);
      const Bytes controls = before - '\t';  // '\t' .. '\r' become 0 .. 4
      const auto space = (before == ' ') | (controls <= '\r' - '\t');
      lanes -= reinterpret_cast<Bytes>((here == '#') & space);
    }
    for (size_t i = 0; i < kWidth; ++i) count += lanes[i];
  }
  for (; p < end; ++p)
    if (*p == '#' && IsSpace(p[-1])) ++count;
  return count;
}

// How a time in timescale units becomes a sample position:
// position = round(time * multiplier / divisor).
struct TimeBase {
  bool identity = true;
  u128 multiplier = 1;
  u128 divisor = 1;
};

class VcdParser {
 public:
  // A `mapping` of the text has the pages that are read given back as the
  // body is read.
  VcdParser(std::string_view text, const std::string& fileName, const VcdOptions& options,
            MappedFile* mapping = nullptr)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
        file_(fileName), options_(options), mapping_(mapping), shortSignals_(kShortIdSlots, Signal{-1, 0}) {}

  Capture Parse() {
    ParseHeader();
    SetUpTimeBase();
    ParseBody();
    capture_.ShrinkToFit();
    return std::move(capture_);
  }

  // The streaming form, in two steps. First the header, with the capture's
  // end told from the file's tail (no runs yet); nothing when the tail
  // does not tell it.
  std::optional<Capture> ParseHeaderAndEnd() {
    ParseHeader();
    SetUpTimeBase();
    const std::optional<int64_t> end = EndFromTail();
    if (!end) return std::nullopt;
    capture_.SetEnd(*end);
    return capture_;
  }
  // Then the body, into the window, on the reader thread.
  void ParseBodyInto(RunWindow& window) {
    const int64_t end = ParseValueChanges(window);
    if (end != capture_.End())
      throw HostError(ErrorKind::Capture, file_ + ": the capture ends at sample position " + std::to_string(end) +
                                              ", not at " + std::to_string(capture_.End()) +
                                              " that the file's tail gave");
  }

 private:
  // --- scanning ---------------------------------------------------------------

  int LineOf(const char* at) const {
    return 1 + static_cast<int>(std::count(begin_, std::min(at, end_), '\n'));
  }

  [[noreturn]] void Fail(const char* at, const std::string& what) const {
    throw HostError(ErrorKind::FileFormat, file_ + ":" + std::to_string(LineOf(at)) + ": " + what);
  }

  static std::string Got(std::string_view token) {
    return token.empty() ? "got the end of the file (truncated?)" : "got " + Quote(token);
  }

  // The next whitespace-separated token; empty at the end of the text.
  std::string_view NextToken() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    const char* start = p_;
    while (p_ < end_ && !IsSpace(*p_)) ++p_;
    return {start, static_cast<size_t>(p_ - start)};
  }

  // The tokens of a section up to its $end.
  std::vector<std::string_view> SectionTokens(std::string_view keyword, const char* at) {
    std::vector<std::string_view> tokens;
    for (;;) {
      const std::string_view token = NextToken();
      if (token.empty())
        Fail(at, std::string(keyword) + " has no $end: expected $end, got the end of the file (truncated?)");
      if (token == "$end") return tokens;
      tokens.push_back(token);
    }
  }

  // --- identifier codes -----------------------------------------------------

  static size_t ShortIdSlot(const char* id, size_t size) {
    const size_t first = static_cast<size_t>(static_cast<uint8_t>(id[0]) - kFirstPrintable);
    if (size == 1) return first;
    const size_t second = static_cast<size_t>(static_cast<uint8_t>(id[1]) - kFirstPrintable);
    return kPrintableCount + first + kPrintableCount * second;
  }

  static bool IsShortId(const char* id, size_t size) {
    return (size == 1 || size == 2) && IsPrintable(id[0]) && IsPrintable(id[size - 1]);
  }

  // The signal of a declared identifier code, or null.
  const Signal* FindSignal(const char* id, const char* idEnd) const {
    const auto size = static_cast<size_t>(idEnd - id);
    if (!IsShortId(id, size)) return FindLongSignal(id, size);
    const Signal& s = shortSignals_[ShortIdSlot(id, size)];
    return s.width == 0 ? nullptr : &s;
  }

  __attribute__((noinline)) const Signal* FindLongSignal(const char* id, size_t size) const {
    const auto it = longSignals_.find(std::string(id, size));
    return it == longSignals_.end() ? nullptr : &it->second;
  }

  const Signal& DeclaredSignal(const char* id, const char* idEnd) const {
    const Signal* signal = FindSignal(id, idEnd);
    if (__builtin_expect(!signal, 0)) FailUndeclared(id, idEnd);
    return *signal;
  }

  [[noreturn]] __attribute__((noinline, cold)) void FailUndeclared(const char* id, const char* idEnd) const {
    Fail(id, "identifier code " + Quote({id, static_cast<size_t>(idEnd - id)}) + " was not declared by a $var");
  }

  // --- header -------------------------------------------------------------------

  void ParseHeader() {
    for (;;) {
      const std::string_view token = NextToken();
      if (token.empty()) Fail(p_, "expected $enddefinitions, got the end of the file (truncated?)");
      const char* at = token.data();
      const HeaderKeywordName* entry = FindByText(kHeaderKeywords, token);
      if (!entry) {
        if (token[0] == '$') {  // a section of another tool (e.g. $attrbegin): skipped
          SectionTokens(token, at);
          continue;
        }
        Fail(at, "expected a $ keyword such as $timescale, $var or $enddefinitions, " + Got(token));
      }
      switch (entry->keyword) {
        case HeaderKeyword::Date: ParseDate(token, at); break;
        case HeaderKeyword::Version:
        case HeaderKeyword::Comment: SectionTokens(token, at); break;
        case HeaderKeyword::Timescale: ParseTimescale(token, at); break;
        case HeaderKeyword::Scope: ParseScope(token, at); break;
        case HeaderKeyword::Upscope: ParseUpscope(token, at); break;
        case HeaderKeyword::Var: ParseVar(token, at); break;
        case HeaderKeyword::EndDefinitions:
          SectionTokens(token, at);
          return;
      }
    }
  }

  void ParseDate(std::string_view keyword, const char* at) {
    const auto tokens = SectionTokens(keyword, at);
    if (tokens.empty()) return;
    const char* first = tokens.front().data();
    const char* last = tokens.back().data() + tokens.back().size();
    if (const auto us = ParseCaptureDate({first, static_cast<size_t>(last - first)}))
      capture_.SetStartTimeUs(*us);
  }

  void ParseTimescale(std::string_view keyword, const char* at) {
    std::string text;
    for (std::string_view t : SectionTokens(keyword, at)) text += t;
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    const std::string number = text.substr(0, digits);
    const TimeUnit* unit = FindByText(kTimeUnits, std::string_view(text).substr(digits));
    const int64_t factor = number == "1" ? 1 : number == "10" ? 10 : number == "100" ? 100 : 0;
    if (!unit || factor == 0)
      Fail(at, "expected a timescale of 1, 10 or 100 and a unit s, ms, us, ns, ps or fs, got " +
                   Quote(text));
    if (unit->femtos == kFemtosPerSecond && factor > 1)
      Fail(at, "timescale " + text + " is coarser than 1 s, the coarsest that gives a whole sample rate");
    timescaleFemtos_ = unit->femtos * factor;
  }

  void ParseScope(std::string_view keyword, const char* at) {
    const auto tokens = SectionTokens(keyword, at);
    if (tokens.empty()) Fail(at, "expected '$scope type name $end', got an empty $scope");
    scopes_.emplace_back(tokens.back());
  }

  void ParseUpscope(std::string_view keyword, const char* at) {
    SectionTokens(keyword, at);
    if (scopes_.empty()) Fail(at, "$upscope without a $scope to close");
    scopes_.pop_back();
  }

  std::string ScopePath() const {
    std::string path;
    for (const auto& s : scopes_) path += (path.empty() ? "" : ".") + s;
    return path;
  }

  // A reference such as "data[7:0]": its base name and, when it has one,
  // the bit index of value bit k.
  struct Reference {
    std::string base;
    std::string whole;
    bool ranged = false;
    long msb = 0, lsb = 0;
  };

  static constexpr long kMaxBitIndex = 1L << 30;

  static Reference ParseReference(const std::vector<std::string_view>& tokens) {
    Reference r;
    for (size_t i = 3; i < tokens.size(); ++i) r.whole += tokens[i];
    r.base = r.whole;
    const size_t open = r.whole.find('[');
    if (open == std::string::npos || open == 0 || r.whole.back() != ']') return r;
    const std::string inside = r.whole.substr(open + 1, r.whole.size() - open - 2);
    const size_t colon = inside.find(':');
    char* stop = nullptr;
    const std::string msbText = inside.substr(0, colon);
    const long msb = std::strtol(msbText.c_str(), &stop, 10);
    if (msbText.empty() || *stop) return r;
    long lsb = msb;
    if (colon != std::string::npos) {
      const std::string lsbText = inside.substr(colon + 1);
      lsb = std::strtol(lsbText.c_str(), &stop, 10);
      if (lsbText.empty() || *stop) return r;
    }
    // Bit numbers beyond a channel count are no range of ours: the name is
    // kept whole, and the width arithmetic below cannot overflow.
    if (msb < -kMaxBitIndex || msb > kMaxBitIndex || lsb < -kMaxBitIndex || lsb > kMaxBitIndex) return r;
    r.base = r.whole.substr(0, open);
    r.ranged = true;
    r.msb = msb;
    r.lsb = lsb;
    return r;
  }

  std::string BitName(const Reference& ref, int width, int k) const {
    if (width == 1) return ref.whole;
    long index = k;
    if (ref.ranged && std::labs(ref.msb - ref.lsb) + 1 == width)
      index = ref.msb >= ref.lsb ? ref.lsb + k : ref.lsb - k;
    return ref.base + "[" + std::to_string(index) + "]";
  }

  // The channel's name in the file; prefixed with its scope when another
  // channel already has that name.
  std::string UniqueName(std::string name) {
    if (names_.count(name) && !scopes_.empty()) name = ScopePath() + "." + name;
    names_.insert(name);
    return name;
  }

  void ParseVar(std::string_view keyword, const char* at) {
    const auto tokens = SectionTokens(keyword, at);
    if (tokens.size() < 4)
      Fail(at, "expected '$var type width identifier reference $end', got " +
                   std::to_string(tokens.size()) + " of its 4 fields");
    const VarType* type = FindByText(kVarTypes, tokens[0]);
    if (!type) Fail(at, "expected a variable type such as wire, reg or logic, got " + Quote(tokens[0]));
    const int width = ParseWidth(tokens[1], at);
    const std::string_view id = tokens[2];
    if (!std::all_of(id.begin(), id.end(), IsPrintable))
      Fail(at, "identifier code " + Quote(id) + " must be printable characters");
    const Reference ref = ParseReference(tokens);

    if (const Signal* existing = FindSignal(id.data(), id.data() + id.size())) {
      // Another name of the same signal (the same identifier code).
      if (existing->width != width)
        Fail(at, "identifier code " + Quote(id) + " declared again with width " + std::to_string(width) +
                     ", first declared with width " + std::to_string(existing->width));
      return;
    }
    Signal signal{-1, width};
    if (type->kind == VarKind::Bits) {
      const int first = capture_.ChannelCount();
      if (first + width > lx::kMaxChannels)
        Fail(at, "$var " + Quote(ref.whole) + " of width " + std::to_string(width) + " would need channel " +
                     std::to_string(first + width - 1) + "; a capture holds at most " +
                     std::to_string(lx::kMaxChannels) + " channels (0 to 127)");
      for (int k = 0; k < width; ++k) capture_.AddChannel(UniqueName(BitName(ref, width, k)));
      signal.channel = first;
    }
    Declare(id, signal);
  }

  int ParseWidth(std::string_view text, const char* at) const {
    int width = 0;
    for (char c : text) {
      if (!IsDigit(c) || width > kMaxVarWidth) {
        width = 0;
        break;
      }
      width = width * 10 + (c - '0');
    }
    if (width < 1 || width > kMaxVarWidth)
      Fail(at, "expected a variable width of 1 or more, got " + Quote(text));
    return width;
  }

  void Declare(std::string_view id, const Signal& signal) {
    if (IsShortId(id.data(), id.size()))
      shortSignals_[ShortIdSlot(id.data(), id.size())] = signal;
    else
      longSignals_.emplace(std::string(id), signal);
  }

  // --- time base ----------------------------------------------------------------

  void SetUpTimeBase() {
    const int64_t rate = options_.rate;
    if (rate < 0) throw HostError(ErrorKind::Usage, "rate " + std::to_string(rate) + ": expected a rate above 0");
    if (timescaleFemtos_ == 0) {
      if (rate == 0)
        throw HostError(ErrorKind::Capture,
                        file_ + ": no $timescale and no --rate: the sample rate is unknown; give --rate");
      capture_.SetSampleRate(rate);  // times count samples
      return;
    }
    if (rate == 0 && timescaleFemtos_ >= kFemtosPerPicosecond) {
      capture_.SetSampleRate(kFemtosPerSecond / timescaleFemtos_);
      return;
    }
    // A given rate, or a timescale finer than 1 ps converted to 1 ps.
    const int64_t target = rate != 0 ? rate : kPicoRate;
    const int64_t g1 = std::gcd(timescaleFemtos_, kFemtosPerSecond);
    const int64_t scaled = timescaleFemtos_ / g1;
    int64_t divisor = kFemtosPerSecond / g1;
    const int64_t g2 = std::gcd(target, divisor);
    divisor /= g2;
    timeBase_.multiplier = static_cast<u128>(scaled) * static_cast<u128>(target / g2);
    timeBase_.divisor = static_cast<u128>(divisor);
    timeBase_.identity = timeBase_.multiplier == 1 && timeBase_.divisor == 1;
    capture_.SetSampleRate(target);
  }

  int64_t ToPosition(uint64_t time, const char* at) const {
    return timeBase_.identity ? static_cast<int64_t>(time) : ConvertTime(time, at);
  }

  __attribute__((noinline)) int64_t ConvertTime(uint64_t time, const char* at) const {
    const u128 maxTime = ~u128{0} / timeBase_.multiplier;
    if (time <= maxTime) {
      const u128 position = (time * timeBase_.multiplier + timeBase_.divisor / 2) / timeBase_.divisor;
      if (position <= static_cast<u128>(kMaxPosition))
        return static_cast<int64_t>(position);
    }
    Fail(at, "time " + std::to_string(time) + " is too large for a sample position at " +
                 std::to_string(capture_.SampleRate()) + " samples per second");
  }

  // The sample position of a time, or nothing when it is too large for one
  // (the body's parse then says so).
  std::optional<int64_t> TryToPosition(uint64_t time) const {
    if (timeBase_.identity) return static_cast<int64_t>(time);
    if (time > ~u128{0} / timeBase_.multiplier) return std::nullopt;
    const u128 position = (time * timeBase_.multiplier + timeBase_.divisor / 2) / timeBase_.divisor;
    if (position > static_cast<u128>(kMaxPosition)) return std::nullopt;
    return static_cast<int64_t>(position);
  }

  // The capture's end from the tokens after the body's last #time, read
  // backwards from the end of the file: that time, or one past it when
  // value changes follow it. Only plain value changes may follow it: after a
  // $ keyword the last '#' token may lie inside a $comment, and a '#' after
  // a vector, real or string value may be its identifier code, so those
  // tails tell nothing (nor does a body without a #time).
  std::optional<int64_t> EndFromTail() const {
    const char* q = end_;
    bool changes = false;
    for (;;) {
      const std::string_view token = TokenBefore(q);
      if (token.empty() || token[0] == '$') return std::nullopt;
      if (token[0] != '#') {
        changes = true;
        continue;
      }
      const char* before = q;
      const std::string_view previous = TokenBefore(before);
      if (!previous.empty() && std::strchr("bBrRsS", previous[0])) return std::nullopt;
      const std::string_view digits = token.substr(1);
      if (digits.empty() || digits.size() > kMaxTimeDigits || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return std::nullopt;
      const uint64_t time = std::strtoull(std::string(digits).c_str(), nullptr, 10);
      if (time > static_cast<uint64_t>(kMaxPosition)) return std::nullopt;
      const std::optional<int64_t> position = TryToPosition(time);
      if (!position || (changes && *position == kMaxPosition)) return std::nullopt;
      return changes ? *position + 1 : *position;
    }
  }

  // The token that ends at or before `q` within the body, moving `q` to its
  // start; empty when the body has none.
  std::string_view TokenBefore(const char*& q) const {
    while (q > p_ && IsSpace(q[-1])) --q;
    const char* const tokenEnd = q;
    while (q > p_ && !IsSpace(q[-1])) --q;
    return {q, static_cast<size_t>(tokenEnd - q)};
  }

  // --- body ---------------------------------------------------------------------

  // Every run starts at a #time (or at 0): the count of '#' after white
  // space bounds the runs, so that the runs never move while they grow.
  // Runs at the same time merge, though: the reservation stops at
  // kMaxReservedRuns, and the runs grow on past it when the file has more.
  size_t MaxRuns() const {
    if (p_ == end_) return 1;
    const size_t first = *p_ == '#' && (p_ == begin_ || IsSpace(p_[-1]));
    return std::min(1 + first + CountTimesAfterSpace(p_ + 1, end_), kMaxReservedRuns);
  }

  // What the body has set so far: the levels since the last #time, the
  // position they start at, and the last time read.
  struct Body {
    SampleWords current{0, 0};
    int64_t position = 0;
    uint64_t lastTime = 0;
    bool changedSinceTime = false;
    bool sawTime = false;
  };

  // Reads the value changes. An allocation that fails says how far the
  // runs had come.
  void ParseBody() {
    try {
      capture_.ReserveRuns(MaxRuns());
      capture_.SetEnd(ParseValueChanges(capture_));
    } catch (const std::bad_alloc&) {
      const int64_t reached = capture_.RunCount() ? capture_.Runs().back().start : 0;
      throw HostError(ErrorKind::Capture, file_ + ": " + OutOfMemoryText(capture_, "reading up to sample position " +
                                                                               std::to_string(reached)));
    }
  }

  // Appends the runs to `sink` (the capture, or a window) and returns the
  // capture's end. The window takes them a batch at a time, with its state
  // in registers over the batch; the capture each as it comes. The runs
  // read before a malformed token reach the sink before the error.
  //
  // Scalar changes and #times, nearly all of a capture, are read inline
  // with the levels and the cursor in registers; every other token out of
  // line, on a copy of the body's state.
  template <typename Sink>
  int64_t ParseValueChanges(Sink& sink) {
    if (mapping_) nextRelease_ = p_;
    constexpr bool kBatched = std::is_same_v<Sink, RunWindow>;
    Run batch[kBatched ? kBatchRuns : 1];
    Run* out = batch;
    const auto flush = [&] {
      if constexpr (kBatched) sink.AppendRuns(batch, static_cast<size_t>(out - batch));
      out = batch;
    };
    const auto append = [&](int64_t start, const SampleWords& levels) {
      if constexpr (kBatched) {
        out->start = start;
        StoreWords(out->sample, levels);
        if (++out == batch + kBatchRuns) flush();
      } else {
        SampleVector sample;
        StoreWords(sample, levels);
        sink.AppendRun(start, sample);
      }
    };
    const char* p = p_;
    const char* const end = end_;
    Body body;
    try {
      for (;;) {
        p = SkipSpace(p, end);
        if (p == end) break;
        const Level level = LevelOf(*p);
        if (level != Level::NotALevel) {
          p = ReadScalarChange(p, end, level, body.current);
          body.changedSinceTime = true;
        } else if (*p == '#') {
          const char* const at = p;
          uint64_t time = 0;
          p = ReadTime(p, end, time);
          if (__builtin_expect(body.sawTime && time < body.lastTime, 0)) FailBackwards(at, time, body.lastTime);
          const int64_t next = ToPosition(time, at);
          if (next != body.position) {
            if (__builtin_expect(p > nextRelease_, 0)) ReleaseReadText(p);
            append(body.position, body.current);
            body.position = next;
            body.changedSinceTime = false;
          }
          body.lastTime = time;
          body.sawTime = true;
        } else {
          Body other = body;
          p = ReadOtherToken(p, end, other);
          body = other;
        }
      }
      if (body.changedSinceTime && body.position == kMaxPosition)
        Fail(p, "changes at sample position 2^63-1: the capture would end past the largest sample position; "
                "the last changes must come before it");
    } catch (const HostError&) {
      flush();
      throw;
    }
    append(body.position, body.current);
    flush();
    p_ = p;
    return body.changedSinceTime ? body.position + 1 : body.position;
  }

  // A value and an identifier code, e.g. "1!".
  __attribute__((always_inline)) const char* ReadScalarChange(const char* p, const char* end, Level level,
                                                              SampleWords& current) const {
    const char* const id = p + 1;
    p = TokenEnd(id, end);
    if (__builtin_expect(p == id, 0)) FailNoIdentifier(id);
    const Signal& s = DeclaredSignal(id, p);
    if (s.channel >= 0) {
      SetBit(current, s.channel, level);
      for (int k = 1; k < s.width; ++k) SetBit(current, s.channel + k, Level::Low);
    }
    return p;
  }

  // Gives back the mapping's pages before p, every kReleaseStep bytes: the
  // text need not stay resident beside the runs it became.
  __attribute__((noinline)) void ReleaseReadText(const char* p) {
    mapping_->Release(static_cast<size_t>(p - begin_));
    nextRelease_ = end_ - p > kReleaseStep ? p + kReleaseStep : end_;
    mapping_->Prefetch(static_cast<size_t>(p - begin_), 2 * kReleaseStep);
  }

  [[noreturn]] __attribute__((noinline, cold)) void FailNoIdentifier(const char* id) const {
    Fail(id, std::string("expected an identifier code after the value '") + id[-1] + "', " + Got({}));
  }

  // The time of a #time token into `time`; returns the token's end.
  __attribute__((always_inline)) const char* ReadTime(const char* p, const char* end, uint64_t& time) const {
    const char* const at = p++;
    const char* const digits = p;
    // 19 digits cannot overflow 64 bits; more are read with a check.
    const char* const digitsEnd = end - p > kMaxTimeDigits ? p + kMaxTimeDigits : end;
    if (digitsEnd - p >= 8) p += AppendEightDigits(p, time);
    for (; p < digitsEnd; ++p) {  // the digits past 8, or near the end of the text
      const auto digit = static_cast<unsigned>(static_cast<uint8_t>(*p)) - '0';
      if (digit > 9) break;
      time = time * 10 + digit;
    }
    if (__builtin_expect(p == digitsEnd && p < end && IsDigit(*p), 0)) p = AppendMoreDigits(p, end, time);
    if (__builtin_expect(p == digits || (p < end && !IsSpace(*p)) ||
                             time > static_cast<uint64_t>(kMaxPosition),
                         0))
      FailTime(at, end);
    return p;
  }

  // The digits of a time past its 19th (leading zeros), up to the first
  // that would take the time past 2^63-1, which then fails as a token that
  // does not end.
  __attribute__((noinline, cold)) static const char* AppendMoreDigits(const char* p, const char* end,
                                                                      uint64_t& time) {
    for (; p < end && IsDigit(*p); ++p) {
      if (time > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 10) break;
      time = time * 10 + static_cast<uint64_t>(*p - '0');
    }
    return p;
  }

  [[noreturn]] __attribute__((noinline, cold)) void FailTime(const char* at, const char* end) const {
    Fail(at, "expected a decimal time of at most 2^63-1 after '#', got " +
                 Quote({at, static_cast<size_t>(TokenEnd(at, end) - at)}));
  }

  [[noreturn]] __attribute__((noinline, cold)) void FailBackwards(const char* at, uint64_t time,
                                                                 uint64_t lastTime) const {
    Fail(at, "time " + std::to_string(time) + " goes backwards: the previous time is " + std::to_string(lastTime));
  }

  // Any token but a scalar change or a #time: a vector, real or string
  // change, or a $ keyword.
  __attribute__((noinline)) const char* ReadOtherToken(const char* p, const char* end, Body& body) {
    switch (*p) {
      case 'b':
      case 'B': return ReadVectorChange(p, end, body);
      case 'r':
      case 'R':
      case 's':
      case 'S': return ReadSkippedChange(p, end);
      case '$': return ReadBodyKeyword(p, end);
      default: {
        const char* tokenEnd = TokenEnd(p, end);
        Fail(p, "expected a value change (0, 1, x, z, b...), a #time or a $ keyword, got " +
                    Quote({p, static_cast<size_t>(tokenEnd - p)}));
      }
    }
  }

  // "b" bits, white space and an identifier code, e.g. "b1010 #".
  const char* ReadVectorChange(const char* p, const char* end, Body& body) const {
    const char* value = ++p;
    p = TokenEnd(p, end);
    const char* valueEnd = p;
    for (const char* v = value; v < valueEnd; ++v)
      if (LevelOf(*v) == Level::NotALevel)
        Fail(v, "expected the bits 0, 1, x or z in the vector value " +
                    Quote({value - 1, static_cast<size_t>(valueEnd - value + 1)}) + ", got " + Quote({v, 1}));
    if (value == valueEnd) Fail(value, "expected the bits of a vector value after 'b'");
    const char* id = SkipSpace(p, end);
    p = TokenEnd(id, end);
    if (p == id)
      Fail(id, "expected an identifier code after the vector value " +
                   Quote({value - 1, static_cast<size_t>(valueEnd - value + 1)}) + ", " + Got({}));
    const Signal& s = DeclaredSignal(id, p);
    if (s.channel >= 0) {
      const auto length = static_cast<int>(valueEnd - value);
      for (int k = 0; k < s.width; ++k)  // a short value is extended with 0
        SetBit(body.current, s.channel + k, k < length ? LevelOf(valueEnd[-1 - k]) : Level::Low);
    }
    body.changedSinceTime = true;
    return p;
  }

  // A real or string change: only for variables whose changes are skipped.
  const char* ReadSkippedChange(const char* p, const char* end) const {
    const char* value = p;
    p = TokenEnd(p, end);
    const char* id = SkipSpace(p, end);
    p = TokenEnd(id, end);
    if (p == id)
      Fail(id, "expected an identifier code after the value " + Quote({value, static_cast<size_t>(p - value)}) +
                   ", " + Got({}));
    DeclaredSignal(id, p);
    return p;
  }

  // $dumpvars, $dumpall, $dumpon and $dumpoff hold ordinary changes, and
  // their $end is passed over; a $comment is skipped to its $end.
  const char* ReadBodyKeyword(const char* p, const char* end) {
    const char* at = p;
    p = TokenEnd(p, end);
    const std::string_view token(at, static_cast<size_t>(p - at));
    const BodyKeywordName* entry = FindByText(kBodyKeywords, token);
    if (!entry)
      Fail(at, "expected a value change, a #time or one of $dumpvars, $dumpall, $dumpon, $dumpoff, "
               "$comment, got " + Quote(token));
    if (entry->keyword == BodyKeyword::Comment) {
      p_ = p;
      SectionTokens(token, at);
      p = p_;
    }
    return p;
  }

  static const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
  }
  static const char* TokenEnd(const char* p, const char* end) {
    while (p < end && !IsSpace(*p)) ++p;
    return p;
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  const std::string file_;
  const VcdOptions options_;

  MappedFile* const mapping_;
  const char* nextRelease_ = end_;  // ReleaseReadText is due past it; never without a mapping

  Capture capture_;
  int64_t timescaleFemtos_ = 0;  // 0: no $timescale
  TimeBase timeBase_;
  std::vector<std::string> scopes_;
  std::unordered_set<std::string> names_;
  std::vector<Signal> shortSignals_;  // by ShortIdSlot; width 0: not declared
  std::unordered_map<std::string, Signal> longSignals_;
};

}  // namespace

Capture ReadVcd(std::string_view text, const std::string& fileName, const VcdOptions& options) {
  return VcdParser(text, fileName, options).Parse();
}

Capture ReadVcdFile(const std::string& path, const VcdOptions& options) {
  MappedFile file(path);
  return VcdParser(file.Text(), path, options, &file).Parse();
}

std::unique_ptr<CaptureStream> OpenVcdStream(const std::string& path, const VcdOptions& options,
                                             std::unique_ptr<RunWindow> window) {
  // The file is mapped as it is read: its pages come in a step ahead of the
  // parser and go again behind it.
  auto file = std::make_shared<MappedFile>(path, MappedFile::Populate::AsRead);
  auto parser = std::make_shared<VcdParser>(file->Text(), path, options, file.get());
  std::optional<Capture> header = parser->ParseHeaderAndEnd();
  if (!header) return nullptr;
  return std::make_unique<CaptureStream>(
      std::move(*header), [file, parser](RunWindow& runs) { parser->ParseBodyInto(runs); }, std::move(window));
}

}  // namespace lxhost
