// The frame check's CRC-32: the reflected IEEE table and the standard check
// value of "123456789".
#include "decoder/crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, ReflectedIeeeTableAndCheckValue) {
  EXPECT_EQ(lx::kCrc32Table[0], 0u);
  EXPECT_EQ(lx::kCrc32Table[1], 0x77073096u);
  EXPECT_EQ(lx::kCrc32Table[255], 0x2D02EF8Du);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(lx::Crc32(check, sizeof check), 0xCBF43926u);
  EXPECT_EQ(lx::Crc32(check, 0), 0u);
}

}  // namespace
