// Words for the values the format's headers store: sector statuses, media
// types, densities. A value the format does not name is given by its hex
// digits, from a table made at compile time, so no call formats anything.
#include <quendarix/d88_reader.h>

namespace quendarix {

namespace {

constexpr int ByteValues = 256;
constexpr char Prefix[] = "unknown (0x";
constexpr int PrefixLength = sizeof Prefix - 1;
// "unknown (0x" and two digits, ")" and the NUL.
constexpr int UnknownLength = PrefixLength + 4;

struct UnknownWords {
    char text[ByteValues][UnknownLength];
};

constexpr UnknownWords MakeUnknownWords() {
    constexpr char digits[] = "0123456789ABCDEF";
    UnknownWords words{};
    for (int value = 0; value < ByteValues; ++value) {
        for (int i = 0; i < PrefixLength; ++i) {
            words.text[value][i] = Prefix[i];
        }
        words.text[value][PrefixLength] = digits[value >> 4];
        words.text[value][PrefixLength + 1] = digits[value & 0xF];
        words.text[value][PrefixLength + 2] = ')';
        words.text[value][PrefixLength + 3] = '\0';
    }
    return words;
}

constexpr UnknownWords unknownWords = MakeUnknownWords();

const char* Unknown(int value) {
    return value >= 0 && value < ByteValues ? unknownWords.text[value] : "unknown";
}

}  // namespace

const char* DescribeSectorStatus(SectorStatus status) noexcept {
    switch (status) {
        case SectorStatus::Normal:
            return "normal";
        case SectorStatus::DeletedData:
            return "deleted data";
        case SectorStatus::IdCrcError:
            return "ID CRC error";
        case SectorStatus::DataCrcError:
            return "data CRC error";
        case SectorStatus::NoAddressMark:
            return "no address mark";
        case SectorStatus::NoDataMark:
            return "no data mark";
    }
    return Unknown(static_cast<int>(status));
}

const char* DescribeMediaType(int mediaType) noexcept {
    switch (mediaType) {
        case MediaType2D:
            return "2D";
        case MediaType2DD:
            return "2DD";
        case MediaType2HD:
            return "2HD";
        case MediaType1D:
            return "1D";
        case MediaType1DD:
            return "1DD";
        default:
            return Unknown(mediaType);
    }
}

const char* DescribeDensity(std::uint8_t density) noexcept {
    switch (density) {
        case DoubleDensity:
            return "double";
        case SingleDensity:
            return "single";
        default:
            return Unknown(density);
    }
}

}  // namespace quendarix
