// list_ids: what a D88 image holds, as the quendarix reader sees it. Prints
// each disk's index, name and media type, then, for every present track of
// the chosen disk (disk 0 unless given), the sector IDs in stored order.
//
//   list_ids IMAGE.d88 [DISK]
//
// Exit status: 0 when all was listed, 1 for a usage error, an image that
// cannot be opened or a disk that is not there, 2 when a read failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <quendarix/d88_reader.h>
#include <quendarix/version.h>

namespace {

// 4 bytes per record, and a walk visits at most 65535 records.
std::uint8_t ids[4 * 65535];

int ListTracks(quendarix::D88Reader& reader) {
    for (int track = 0; track < quendarix::MaxTracks; ++track) {
        const int length = reader.ReadSectorIds(track, ids, static_cast<int>(sizeof ids));
        if (reader.GetReadError() != 0) {
            std::fprintf(stderr, "list_ids: reading track %d failed: %s\n", track,
                         std::strerror(reader.GetReadError()));
            return 2;
        }
        if (length == 0) {
            continue;
        }
        std::printf("track %d:", track);
        for (int at = 0; at < length; at += 4) {
            std::printf(" %d/%d/%d/%d", ids[at], ids[at + 1], ids[at + 2], ids[at + 3]);
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: list_ids IMAGE.d88 [DISK]   (quendarix %s)\n",
                     QUENDARIX_VERSION_STRING);
        return 1;
    }
    const int chosen = argc == 3 ? std::atoi(argv[2]) : 0;
    quendarix::D88Reader reader;
    if (!reader.Open(argv[1])) {
        std::fprintf(stderr, "list_ids: cannot open %s: %s\n", argv[1],
                     std::strerror(reader.GetReadError()));
        return 1;
    }
    for (int disk = 0; disk < reader.GetDiskCount(); ++disk) {
        if (!reader.SelectDisk(disk)) {
            std::fprintf(stderr, "list_ids: reading disk %d failed: %s\n", disk,
                         std::strerror(reader.GetReadError()));
            return 2;
        }
        std::printf("disk %d: \"%s\", media type 0x%02X\n", disk, reader.GetDiskName(),
                    static_cast<unsigned>(reader.GetMediaType()));
    }
    if (!reader.SelectDisk(chosen)) {
        std::fprintf(stderr, "list_ids: %s holds no disk %d\n", argv[1], chosen);
        return reader.GetReadError() != 0 ? 2 : 1;
    }
    return ListTracks(reader);
}
