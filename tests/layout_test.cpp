/*
 * Checks the little-endian helpers that assemble 16-bit and 32-bit values, and the functions that
 * turn stored byte values into words. Tables pair an input with its expected result, and a loop
 * feeds the rows to the function under test. The tests share no state, so they can run in any
 * order.
 */
#include <quendarix/d88_layout.h>
#include <quendarix/d88_reader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using quendarix::ReadLe16;
using quendarix::ReadLe32;

// `value` is wider than 16 bits so that a row can expect 32768 or 65535 as a positive number.
struct Le16Case {
    std::uint8_t bytes[2];
    int value;
};

TEST(ReadLe16, AssemblesLowByteFirstAndNeverNegative) {
    const Le16Case cases[] = {
        {{0x00, 0x00}, 0},     {{0x10, 0x00}, 16},    {{0x00, 0x01}, 256},   {{0x34, 0x12}, 0x1234},
        {{0xFF, 0x7F}, 32767}, {{0x00, 0x80}, 32768}, {{0xFF, 0xFF}, 65535},
    };
    for (const Le16Case& c : cases) {
        // The bytes are cast to int because a stream would print a uint8_t as a character.
        EXPECT_EQ(ReadLe16(c.bytes), c.value)
            << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
}

struct Le32Case {
    std::uint8_t bytes[4];
    std::int32_t value;
};

// The last row works out as 0xB0 + 0x02 * 256 = 176 + 512 = 688. A set top bit makes the result
// negative, unlike in the 16-bit helper.
TEST(ReadLe32, AssemblesLowByteFirstAsSigned) {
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
    EXPECT_EQ(ReadLe32(bytes + 1), 0x04030201);
    EXPECT_EQ(ReadLe16(bytes + 1), 0x0201);
}

// The words for the values the headers store: each named value's own, and
// any other byte as its hex digits.
TEST(ValueWords, NamedValuesAndEveryOtherByte) {
    using quendarix::SectorStatus;
    const std::pair<SectorStatus, std::string> statuses[] = {
        {SectorStatus::Normal, "normal"},
        {SectorStatus::DeletedData, "deleted data"},
        {SectorStatus::IdCrcError, "ID CRC error"},
        {SectorStatus::DataCrcError, "data CRC error"},
        {SectorStatus::NoAddressMark, "no address mark"},
        {SectorStatus::NoDataMark, "no data mark"},
        {static_cast<SectorStatus>(0x01), "unknown (0x01)"},
        {static_cast<SectorStatus>(0xFF), "unknown (0xFF)"},
    };
    for (const auto& [status, words] : statuses) {
        EXPECT_EQ(quendarix::DescribeSectorStatus(status), words);
    }
    // The keys are int so that -1 and 256, which no byte can hold, can be passed; those give the
    // bare word without hex digits.
    const std::pair<int, std::string> media[] = {
        {0x00, "2D"},
        {0x10, "2DD"},
        {0x20, "2HD"},
        {0x30, "1D"},
        {0x40, "1DD"},
        {0x50, "unknown (0x50)"},
        {0xAB, "unknown (0xAB)"},
        {-1, "unknown"},
        {256, "unknown"},
    };
    for (const auto& [value, words] : media) {
        EXPECT_EQ(quendarix::DescribeMediaType(value), words) << value;
    }
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(quendarix::DescribeDensity(0x00), "double");
    EXPECT_STREQ(quendarix::DescribeDensity(0x40), "single");
    EXPECT_STREQ(quendarix::DescribeDensity(0x80), "unknown (0x80)");
    EXPECT_STREQ(quendarix::DescribeDensity(0x0F), "unknown (0x0F)");
}

}  // namespace
