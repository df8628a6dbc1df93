// dump_sectors: a run of sectors of a D88 image, cut out with ReadSectors
// and written to a file (or shown as hex), as the quendarix tool cuts its
// stretches. The run starts at (C, H, R, N) on TRACK, goes through R = FIRST
// to LAST of each track (1 to 16 unless given) and on to the next track.
//
//   dump_sectors IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT|- [FIRST LAST]
//
// "-" as OUTPUT prints the bytes as hex. Exit status: 0 when the whole run
// was read, 1 for a usage error or an image that cannot be opened, 2 when
// the run stopped short (it says where and why; the bytes read are kept).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <quendarix/d88_reader.h>

namespace {

bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || parsed < -2147483647L - 1 ||
        parsed > 2147483647L) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "Usage: dump_sectors IMAGE.d88 DISK TRACK C H R N LENGTH OUTPUT|- [FIRST LAST]\n");
    return 1;
}

void PrintHex(const std::uint8_t* bytes, int count) {
    for (int at = 0; at < count; at += 16) {
        std::printf("%08x ", at);
        for (int i = at; i < at + 16 && i < count; ++i) {
            std::printf(" %02x", bytes[i]);
        }
        std::printf("\n");
    }
}

bool WriteOut(const char* path, const std::uint8_t* bytes, int count) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file) ==
                         static_cast<std::size_t>(count);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    int values[7];
    int range[2] = {1, 16};
    if (argc != 10 && argc != 12) {
        return Usage();
    }
    for (int i = 0; i < 7; ++i) {
        if (!ParseInt(argv[2 + i], &values[i])) {
            return Usage();
        }
    }
    if (argc == 12 && (!ParseInt(argv[10], &range[0]) || !ParseInt(argv[11], &range[1]))) {
        return Usage();
    }
    const int disk = values[0];
    const int length = values[6];
    if (length <= 0) {
        return Usage();
    }
    quendarix::D88Reader reader;
    if (!reader.Open(argv[1])) {
        std::fprintf(stderr, "dump_sectors: cannot open %s: %s\n", argv[1],
                     std::strerror(reader.GetReadError()));
        return 1;
    }
    if (!reader.SelectDisk(disk)) {
        std::fprintf(stderr, "dump_sectors: disk %d: %s\n", disk,
                     reader.GetReadError() != 0
                         ? std::strerror(reader.GetReadError())
                         : quendarix::DescribeReadStop(reader.GetReadStop()));
        return 1;
    }
    reader.SetSectorRange(range[0], range[1]);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    const int got = reader.ReadSectors(values[1], values[2], values[3], values[4], values[5],
                                       bytes.data(), length);
    // The bytes a short sector delivered belong to the output too.
    const int kept = got + reader.GetPartialSectorBytes();
    if (std::strcmp(argv[9], "-") == 0) {
        PrintHex(bytes.data(), kept);
    } else if (!WriteOut(argv[9], bytes.data(), kept)) {
        std::fprintf(stderr, "dump_sectors: %s: %s\n", argv[9], std::strerror(errno));
        return 2;
    }
    if (got < length) {
        const quendarix::SectorPosition at = reader.GetStopPosition();
        std::fprintf(stderr,
                     "dump_sectors: read %d of %d bytes; stopped at C=%d H=%d R=%d N=%d of track "
                     "%d: %s\n",
                     got, length, at.c, at.h, at.r, at.n, at.track,
                     reader.GetReadError() != 0
                         ? std::strerror(reader.GetReadError())
                         : quendarix::DescribeReadStop(reader.GetReadStop()));
        return 2;
    }
    return 0;
}
