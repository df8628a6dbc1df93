// The least work the extraction can do, for comparison with quendarix: it
// knows the standard layout (tracks stored in order from track 0, each of 16
// records of a 16-byte header and 256 bytes of data, sectors in R order), so
// it copies each stretch with one read and one write, without searching.
// It writes each output as the least a safe tool does, to a fresh file that
// then takes the output's name: exchanged with an existing output, which is
// then removed, or renamed where there is none (never truncating an existing
// output or renaming over it, which on ext4 both cost a flush of the data).
// It prints the same progress lines.
// Linux only; no error handling beyond the exit status.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr long HeaderSize = 688;
constexpr long RecordSize = 16 + 256;
constexpr long SectorsPerTrack = 16;
constexpr long DataSize = 256;

struct Stretch {
    const char* name;
    const char* line;
    long track;
    long length;
};

constexpr Stretch Stretches[] = {
    {"OP", "OP\n", 2, 10240},
    {"GAME", "GAME\n", 12, 19968},
    {"ED1", "ED1\n", 30, 6656},
    {"ED2", "ED2\n", 42, 2816},
};

// Records of the longest stretch, headers included, and its data.
constexpr long MaxSectors = 19968 / DataSize;
unsigned char records[MaxSectors * RecordSize];
unsigned char data[MaxSectors * DataSize];

bool Copy(int image, const Stretch& stretch) {
    const long sectors = (stretch.length + DataSize - 1) / DataSize;
    const long start = HeaderSize + stretch.track * SectorsPerTrack * RecordSize;
    const long span = sectors * RecordSize;
    if (pread(image, records, static_cast<size_t>(span), start) != span) {
        return false;
    }
    for (long k = 0; k < sectors; ++k) {
        std::memcpy(data + k * DataSize, records + k * RecordSize + 16, DataSize);
    }
    if (write(1, stretch.line, std::strlen(stretch.line)) < 0) {
        return false;
    }
    char fresh[64];
    std::snprintf(fresh, sizeof fresh, ".lower-%s", stretch.name);
    const int out = open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0) {
        return false;
    }
    const bool written = write(out, data, static_cast<size_t>(stretch.length)) == stretch.length;
    if (close(out) != 0 || !written) {
        return false;
    }
    if (renameat2(AT_FDCWD, fresh, AT_FDCWD, stretch.name, RENAME_EXCHANGE) == 0) {
        return unlink(fresh) == 0;
    }
    return errno == ENOENT && rename(fresh, stretch.name) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 1;
    }
    const int image = open(argv[1], O_RDONLY);
    if (image < 0) {
        return 1;
    }
    bool ok = true;
    for (const Stretch& stretch : Stretches) {
        ok = Copy(image, stretch) && ok;
    }
    close(image);
    return ok ? 0 : 2;
}
