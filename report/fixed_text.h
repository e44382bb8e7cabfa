// A text in a fixed buffer of N bytes (N - 1 characters and a NUL). Every
// operation cuts what does not fit; nothing is ever written past the buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decoder/hex_digit.h"

namespace lx {

template <size_t N>
class FixedText {
  static_assert(N > 1, "room for one character and the NUL");

 public:
  static constexpr size_t kMaxLength = N - 1;

  const char* c_str() const { return text_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    text_[0] = '\0';
  }

  void Assign(const char* text) {
    clear();
    Append(text);
  }
  void Append(const char* text) {
    if (!text) return;
    while (size_ < kMaxLength && *text) text_[size_++] = *text++;
    text_[size_] = '\0';
  }
  void Append(char c) {
    if (size_ < kMaxLength) text_[size_++] = c;
    text_[size_] = '\0';
  }
  // Two uppercase hexadecimal digits of a byte.
  void AppendHex2(uint32_t byte) {
    Append(HexDigit(byte >> 4));
    Append(HexDigit(byte));
  }
  // A byte in decimal, without leading zeros.
  void AppendDecimal(uint32_t byte) {
    byte &= 0xFF;
    if (byte >= 100) Append(static_cast<char>('0' + byte / 100));
    if (byte >= 10) Append(static_cast<char>('0' + byte / 10 % 10));
    Append(static_cast<char>('0' + byte % 10));
  }
  __attribute__((format(printf, 2, 3))) void Format(const char* format, ...) {
    clear();
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
  }
  __attribute__((format(printf, 2, 3))) void AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
  }

 private:
  void AppendV(const char* format, va_list args) {
    const int n = std::vsnprintf(text_ + size_, N - size_, format, args);
    if (n > 0) size_ += static_cast<size_t>(n) < N - size_ ? static_cast<size_t>(n) : kMaxLength - size_;
    text_[size_] = '\0';
  }

  char text_[N] = {};
  size_t size_ = 0;
};

}  // namespace lx
