// Writes the benchmark images into the directory given:
//   standard.d88   the standard layout;
//   hostile.d88    touched tracks of 65535 records, the wanted ones last;
//   hostile-unreachable.d88  65535 empty records before the wanted ones;
//   sparse.d88     one chain of 8 KiB foreign records (holes) before them;
//   chain-D.d88    the same chain with D bytes of data a record (0, 256,
//                  2031, 2032, 4080), and sparse-2g.d88 with 32 KiB (2 GiB).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "bench_images.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_bench_images DIRECTORY\n", stderr);
        return 1;
    }
    try {
        const std::filesystem::path dir(argv[1]);
        std::filesystem::create_directories(dir);
        d88test::WriteFile(dir / "standard.d88", bench::StandardImage());
        d88test::WriteFile(dir / "hostile.d88", bench::HostileImage(bench::WorstCaseEmptyRecords));
        d88test::WriteFile(dir / "hostile-unreachable.d88", bench::HostileImage(65535));
        bench::WriteSparseImage(dir / "sparse.d88", bench::SparseDataSize);
        for (const int size : bench::ChainDataSizes) {
            bench::WriteSparseImage(dir / ("chain-" + std::to_string(size) + ".d88"), size);
        }
        bench::WriteSparseImage(dir / "sparse-2g.d88", bench::LargestSparseDataSize);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_images: %s\n", error.what());
        return 1;
    }
    return 0;
}
