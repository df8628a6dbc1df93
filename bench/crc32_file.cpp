// zlib's CRC-32 of a file, as `crc32` prints it: the least a CRC of the
// file costs, for bench/run.sh to set the inspector's hash against.
// Usage: quendarix_crc32_file FILE. Exits 1 when the file cannot be read.
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quendarix_crc32_file FILE\n");
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        return 1;
    }
    std::vector<unsigned char> block(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return 1;
    }
    std::printf("%08lx\n", crc);
    return 0;
}
