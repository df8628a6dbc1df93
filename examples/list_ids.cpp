// list_ids: what a D88 image holds, as the quendarix reader sees it. Prints
// each disk's index, name, media type, write protection and size, then, for
// every present track of the chosen disk (disk 0 unless given), its records:
// one line for a track of like records, one line per record for a track
// whose records differ or that holds a record recorded as damaged or
// deleted ("!" marks a damaged one), or one that repeats an earlier record's
// ID (copy protection does that; ReadRecord reads such a record, a read by
// ID never). A present track with no record says why.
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
#include <vector>

#include <quendarix/d88_reader.h>

namespace {

using quendarix::SectorRecord;
using quendarix::SectorStatus;

// The index of the first earlier record of the track with the same ID; -1
// when there is none.
int EarlierWithId(const SectorRecord* track, int index) {
    const SectorRecord& record = track[index];
    for (int i = 0; i < index; ++i) {
        if (track[i].c == record.c && track[i].h == record.h && track[i].r == record.r &&
            track[i].n == record.n) {
            return i;
        }
    }
    return -1;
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
        std::printf("track %3d: %2d x C=%d H=%d N=%d, R=%d-%d, %d bytes, %s density\n", track,
                    count, list[0].c, list[0].h, list[0].n, list[0].r, list[count - 1].r,
                    list[0].dataSize, quendarix::DescribeDensity(list[0].density));
        return;
    }
    std::printf("track %3d: %d records\n", track, count);
    for (int i = 0; i < count; ++i) {
        const SectorRecord& record = list[i];
        char duplicate[48] = "";
        const int earlier = EarlierWithId(list, i);
        if (earlier >= 0) {
            std::snprintf(duplicate, sizeof duplicate, ", same ID as record %d", earlier);
        }
        std::printf("  %c C=%d H=%d R=%d N=%d, %d bytes, %s density%s, %s (0x%02X)%s\n",
                    quendarix::IsFlaggedStatus(record.status) ? '!' : ' ', record.c, record.h,
                    record.r, record.n, record.dataSize, quendarix::DescribeDensity(record.density),
                    record.deletedMark == quendarix::DeletedDataMark ? ", deleted mark" : "",
                    quendarix::DescribeSectorStatus(record.status),
                    static_cast<unsigned>(record.status), duplicate);
    }
}

// A present track that yields no record: its first header's sector count is
// 0 (an unusable track), or the disk or the file ends before it.
void PrintEmptyTrack(quendarix::D88Reader& reader, int track) {
    std::uint8_t first = 0;
    static_cast<void>(reader.ReadRecord(track, 0, &first, 1));
    std::printf("track %3d: no record: %s\n", track,
                reader.GetReadStop() == quendarix::ReadStop::NotFound
                    ? "its first header's sector count is 0"
                    : quendarix::DescribeReadStop(reader.GetReadStop()));
}

int ReadFailed(const quendarix::D88Reader& reader, int track) {
    std::fprintf(stderr, "list_ids: reading track %d failed: %s\n", track,
                 std::strerror(reader.GetReadError()));
    return 2;
}

int ListTracks(quendarix::D88Reader& reader) {
    std::vector<SectorRecord> records;
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        if (!reader.IsTrackPresent(track)) {
            continue;
        }
        const int count = reader.CountSectorRecords(track);
        if (reader.GetReadError() != 0) {
            return ReadFailed(reader, track);
        }
        if (count == 0) {
            PrintEmptyTrack(reader, track);
            if (reader.GetReadError() != 0) {
                return ReadFailed(reader, track);
            }
            continue;
        }
        records.resize(static_cast<std::size_t>(count));
        const int listed = reader.ReadSectorRecords(track, records.data(), count);
        if (reader.GetReadError() != 0) {
            return ReadFailed(reader, track);
        }
        PrintTrack(track, records.data(), listed);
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

// A disk found by Open that cannot be loaded now: the system failed to read
// it, or the file shrank.
int SelectFailed(const quendarix::D88Reader& reader, int disk) {
    std::fprintf(stderr, "list_ids: reading disk %d failed: %s\n", disk,
                 reader.GetReadError() != 0 ? std::strerror(reader.GetReadError())
                                            : quendarix::DescribeReadStop(reader.GetReadStop()));
    return 2;
}

int Usage() {
    std::fprintf(stderr, "Usage: list_ids IMAGE.d88 [DISK]   (quendarix %s)\n",
                 quendarix::LibraryVersion());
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
            return SelectFailed(reader, disk);
        }
        std::printf(
            "disk %d: \"%s\", %s (0x%02X), %s, %lu bytes\n", disk, reader.GetDiskName(),
            quendarix::DescribeMediaType(reader.GetMediaType()),
            static_cast<unsigned>(reader.GetMediaType()),
            reader.GetWriteProtect() == quendarix::WriteProtected ? "write-protected" : "writable",
            static_cast<unsigned long>(reader.GetDiskSizeField()));
        const quendarix::DiskCheck check = reader.CheckDisk();
        if (check.problem != quendarix::DiskProblem::Plausible) {
            std::printf("  does not look like a D88 disk: %s",
                        quendarix::DescribeDiskProblem(check.problem));
            std::printf(check.track >= 0 ? " (track %d)\n" : "\n", check.track);
        }
    }
    if (!reader.SelectDisk(static_cast<int>(chosen))) {
        return SelectFailed(reader, static_cast<int>(chosen));
    }
    std::printf("tracks of disk %ld:\n", chosen);
    return ListTracks(reader);
}
