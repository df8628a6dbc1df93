// list_ids: what a D88 image holds, as the quendarix reader sees it. Prints
// each disk's index, name, media type, write protection and size, then, for
// every present track of the chosen disk (disk 0 unless given), its records:
// one line for a track of like records, one line per record for a track
// whose records differ or that holds a record recorded as damaged or
// deleted ("!" marks a damaged one).
//
//   list_ids IMAGE.d88 [DISK]
//
// Exit status: 0 when all was listed, 1 for a usage error or an image that
// cannot be opened, 2 when a read of the image failed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <quendarix/d88_reader.h>
#include <quendarix/version.h>

namespace {

using quendarix::SectorRecord;
using quendarix::SectorStatus;

// A walk visits at most 65535 records.
SectorRecord records[65535];

const char* MediaName(int mediaType) {
    switch (mediaType) {
        case quendarix::MediaType2D:
            return "2D";
        case quendarix::MediaType2DD:
            return "2DD";
        case quendarix::MediaType2HD:
            return "2HD";
        default:
            return "unknown media";
    }
}

const char* DensityName(std::uint8_t density) {
    switch (density) {
        case quendarix::DoubleDensity:
            return "double density";
        case quendarix::SingleDensity:
            return "single density";
        default:
            return "unknown density";
    }
}

const char* StatusName(SectorStatus status) {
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
    return "unknown status";
}

bool IsPlain(const SectorRecord& record) {
    return record.status == SectorStatus::Normal && record.deletedMark == 0;
}

// Records that a single line describes: all plain, with one C, H, N, size
// and density, and R rising by one from the first.
bool AreAlike(const SectorRecord* track, int count) {
    for (int i = 0; i < count; ++i) {
        const SectorRecord& record = track[i];
        if (!IsPlain(record) || record.c != track[0].c || record.h != track[0].h ||
            record.n != track[0].n || record.dataSize != track[0].dataSize ||
            record.density != track[0].density || record.r != track[0].r + i) {
            return false;
        }
    }
    return true;
}

void PrintTrack(int track, const SectorRecord* list, int count) {
    if (AreAlike(list, count)) {
        std::printf("track %3d: %2d x C=%d H=%d N=%d, R=%d-%d, %d bytes, %s\n", track, count,
                    list[0].c, list[0].h, list[0].n, list[0].r, list[count - 1].r, list[0].dataSize,
                    DensityName(list[0].density));
        return;
    }
    std::printf("track %3d: %d records\n", track, count);
    for (int i = 0; i < count; ++i) {
        const SectorRecord& record = list[i];
        std::printf("  %c C=%d H=%d R=%d N=%d, %d bytes, %s%s, %s (0x%02X)\n",
                    quendarix::IsFlaggedStatus(record.status) ? '!' : ' ', record.c, record.h,
                    record.r, record.n, record.dataSize, DensityName(record.density),
                    record.deletedMark == quendarix::DeletedDataMark ? ", deleted mark" : "",
                    StatusName(record.status), static_cast<unsigned>(record.status));
    }
}

int ListTracks(quendarix::D88Reader& reader) {
    const int capacity = static_cast<int>(sizeof records / sizeof records[0]);
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        const int count = reader.ReadSectorRecords(track, records, capacity);
        if (reader.GetReadError() != 0) {
            std::fprintf(stderr, "list_ids: reading track %d failed: %s\n", track,
                         std::strerror(reader.GetReadError()));
            return 2;
        }
        if (count > 0) {
            PrintTrack(track, records, count);
        }
    }
    return 0;
}

// The disk argument: a whole number, nothing after it.
bool ParseDisk(const char* text, long* disk) {
    char* end = nullptr;
    errno = 0;
    *disk = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int Usage() {
    std::fprintf(stderr, "Usage: list_ids IMAGE.d88 [DISK]   (quendarix %s)\n",
                 QUENDARIX_VERSION_STRING);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    long chosen = 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !ParseDisk(argv[2], &chosen))) {
        return Usage();
    }
    quendarix::D88Reader reader;
    if (!reader.Open(argv[1])) {
        std::fprintf(stderr, "list_ids: cannot open %s: %s\n", argv[1],
                     std::strerror(reader.GetReadError()));
        return 1;
    }
    if (reader.GetReadError() != 0) {
        std::fprintf(stderr, "list_ids: the disks after disk %d cannot be read: %s\n",
                     reader.GetDiskCount() - 1, std::strerror(reader.GetReadError()));
    }
    if (chosen < 0 || chosen >= reader.GetDiskCount()) {
        std::fprintf(stderr, "list_ids: %s holds %d disks; there is no disk %ld\n", argv[1],
                     reader.GetDiskCount(), chosen);
        return Usage();
    }
    for (int disk = 0; disk < reader.GetDiskCount(); ++disk) {
        if (!reader.SelectDisk(disk)) {
            std::fprintf(stderr, "list_ids: reading disk %d failed: %s\n", disk,
                         std::strerror(reader.GetReadError() != 0 ? reader.GetReadError() : EIO));
            return 2;
        }
        std::printf(
            "disk %d: \"%s\", %s (0x%02X), %s, %d bytes\n", disk, reader.GetDiskName(),
            MediaName(reader.GetMediaType()), static_cast<unsigned>(reader.GetMediaType()),
            reader.GetWriteProtect() == quendarix::WriteProtected ? "write-protected" : "writable",
            reader.GetDiskSize());
    }
    if (!reader.SelectDisk(static_cast<int>(chosen))) {
        std::fprintf(stderr, "list_ids: reading disk %ld failed: %s\n", chosen,
                     std::strerror(reader.GetReadError() != 0 ? reader.GetReadError() : EIO));
        return 2;
    }
    std::printf("tracks of disk %ld:\n", chosen);
    return ListTracks(reader);
}
