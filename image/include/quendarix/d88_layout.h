// The D88 floppy disk image format as quendarix reads it.
//
// A file holds one or more disks back to back. Each disk starts with a
// 688-byte header (name, media type, disk size, a table of 164 track
// offsets counted from the header's first byte), followed by its tracks.
// A track is a run of sector records: a 16-byte sector header, then the
// sector's data. All multi-byte fields are little-endian.
#ifndef QUENDARIX_D88_LAYOUT_H
#define QUENDARIX_D88_LAYOUT_H

#include <cstdint>

namespace quendarix {

// Limits and sizes of the format.
constexpr int MaxDisks = 64;
constexpr int MaxTracks = 164;
constexpr int ImageHeaderSize = 688;
constexpr int SectorHeaderSize = 16;
constexpr int DiskNameSize = 16;

// Field offsets inside a disk header.
constexpr int DiskNameOffset = 0x00;
constexpr int WriteProtectOffset = 0x1A;
constexpr int MediaTypeOffset = 0x1B;
constexpr int DiskSizeOffset = 0x1C;
constexpr int TrackTableOffset = 0x20;
constexpr int TrackEntrySize = 4;

// Field offsets inside a sector header. The sector ID is its first four
// bytes, C, H, R and N in that order; a sector ID listing stores them so too.
constexpr int SectorIdOffset = 0;
constexpr int SectorIdSize = 4;
constexpr int SectorCountOffset = 4;
// What the drive reported when the disk was dumped: the density, the
// deleted-data address mark and the status of the read.
constexpr int SectorDensityOffset = 6;
constexpr int SectorDeletedMarkOffset = 7;
constexpr int SectorStatusOffset = 8;
constexpr int SectorDataSizeOffset = 14;

// Values of the disk header's write-protect byte and media type byte.
constexpr int WriteProtected = 0x10;
constexpr int MediaType2D = 0x00;
constexpr int MediaType2DD = 0x10;
constexpr int MediaType2HD = 0x20;
constexpr int MediaType1D = 0x30;
constexpr int MediaType1DD = 0x40;

// Values of the sector header's density and deleted-data mark bytes.
constexpr std::uint8_t DoubleDensity = 0x00;
constexpr std::uint8_t SingleDensity = 0x40;
constexpr std::uint8_t DeletedDataMark = 0x10;

// The status byte of a sector header: the known codes by name. Other codes
// occur in the wild; they pass through unchanged.
enum class SectorStatus : std::uint8_t {
    Normal = 0x00,
    DeletedData = 0x10,
    IdCrcError = 0xA0,
    DataCrcError = 0xB0,
    NoAddressMark = 0xE0,
    NoDataMark = 0xF0,
};

// True for a status that says the sector was not read cleanly when the disk
// was dumped, so that its bytes may be wrong: anything but normal and
// deleted data.
constexpr bool IsFlaggedStatus(SectorStatus status) {
    return status != SectorStatus::Normal && status != SectorStatus::DeletedData;
}

// Size codes: the nominal data length of a sector is 128 shifted left by N.
// Codes above 23 would not give a positive length of at most 2^30.
constexpr int BaseSectorLength = 128;
constexpr int MaxSizeCode = 23;

// File offsets are kept in signed 32-bit integers; nothing beyond this is read.
constexpr std::int64_t MaxFileOffset = INT32_MAX;

static_assert(TrackTableOffset + MaxTracks * TrackEntrySize == ImageHeaderSize,
              "the track table ends the disk header");

// True for a size code whose nominal length the reader can handle.
constexpr bool IsSizeCode(int n) {
    return n >= 0 && n <= MaxSizeCode;
}

// Nominal data length of size code n; n must satisfy IsSizeCode.
constexpr int NominalSectorLength(int n) {
    return BaseSectorLength << n;
}

// The nominal data length of size code n, or limit when that is smaller;
// for any n from 0 up (a stored N goes to 255, whose length no int holds).
// A negative n gives limit.
constexpr int NominalSectorLengthUpTo(int n, int limit) {
    return IsSizeCode(n) && NominalSectorLength(n) < limit ? NominalSectorLength(n) : limit;
}

// Unsigned 16-bit little-endian value of two bytes, 0 to 65535.
inline int ReadLe16(const std::uint8_t* bytes) {
    return static_cast<int>(bytes[0]) | (static_cast<int>(bytes[1]) << 8);
}

// Signed 32-bit little-endian value of four bytes, assembled byte by byte so
// that host byte order and alignment do not matter. The conversion to signed
// is spelled out so that values with the top bit set are well defined.
inline std::int32_t ReadLe32(const std::uint8_t* bytes) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    if (value <= static_cast<std::uint32_t>(INT32_MAX)) {
        return static_cast<std::int32_t>(value);
    }
    return static_cast<std::int32_t>(value - 0x80000000u) + INT32_MIN;
}

}  // namespace quendarix

#endif  // QUENDARIX_D88_LAYOUT_H
