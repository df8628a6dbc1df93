/*
 * Checks ReadLe16 and ReadLe32 against tables of little-endian byte patterns, then reads both from
 * an odd offset.
 */
#include <quendarix/d88_layout.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using quendarix::ReadLe16;
using quendarix::ReadLe32;

struct Le16Case {
    std::uint8_t bytes[2];
    // Wider than 16 bits, so 0x8000 is expected as 32768 rather than a negative number.
    int value;
};

TEST(ReadLe16, AssemblesLowByteFirstAndNeverNegative) {
    const Le16Case cases[] = {
        {{0x00, 0x00}, 0},     {{0x10, 0x00}, 16},    {{0x00, 0x01}, 256},   {{0x34, 0x12}, 0x1234},
        {{0xFF, 0x7F}, 32767}, {{0x00, 0x80}, 32768}, {{0xFF, 0xFF}, 65535},
    };
    for (const Le16Case& c : cases) {
        // The casts print the bytes as hex numbers; uncast they would stream as characters.
        EXPECT_EQ(ReadLe16(c.bytes), c.value)
            << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
}

struct Le32Case {
    std::uint8_t bytes[4];
    std::int32_t value;
};

TEST(ReadLe32, AssemblesLowByteFirstAsSigned) {
    // B0 02 00 00 gives 176 + 2 * 256 = 688; a top byte of 0x80 or more makes the result negative.
    const Le32Case cases[] = {
        {{0x10, 0x00, 0x00, 0x00}, 16},         {{0x00, 0x00, 0x01, 0x00}, 65536},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678}, {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},  {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0xB0, 0x02, 0x00, 0x00}, 688},
    };
    for (const Le32Case& c : cases) {
        EXPECT_EQ(ReadLe32(c.bytes), c.value) << "expected " << c.value;
    }
}

TEST(ReadLe32, ReadsAtAnyAlignmentAndOnlyItsFourBytes) {
    // The value sits at an odd offset between bytes that must not leak in.
    const std::uint8_t bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE};
    // Starting one byte early would give 0x030201EE instead.
    EXPECT_EQ(ReadLe32(bytes + 1), 0x04030201);
    EXPECT_EQ(ReadLe16(bytes + 1), 0x0201);
}

}  // namespace
