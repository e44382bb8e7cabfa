// The one table of hexadecimal digits for the plug-in's texts.
#pragma once

#include <cstdint>

namespace lx {

// The digit of the low four bits of `value`, uppercase.
constexpr char HexDigit(uint32_t value) { return "0123456789ABCDEF"[value & 0xF]; }

// Lowercase: the letters' case bit, which the decimal digits have set already.
constexpr char LowerHexDigit(uint32_t value) { return static_cast<char>(HexDigit(value) | 0x20); }

static_assert(LowerHexDigit(0x9) == '9' && LowerHexDigit(0xA) == 'a' && LowerHexDigit(0xF) == 'f',
              "the case bit turns only the letters");

}  // namespace lx
