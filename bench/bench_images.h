// The images the benchmarks run on, made by the tests' image builder.
#ifndef QUENDARIX_BENCH_BENCH_IMAGES_H
#define QUENDARIX_BENCH_BENCH_IMAGES_H

#include <filesystem>

#include "d88_image_builder.h"

namespace bench {

// A double-sided disk of 84 standard tracks, stored in order: 16 sectors of
// 256 bytes each, in R order. The layout the lower bound knows.
d88test::Bytes StandardImage();

// The standard disk, but each track that the four stretches touch holds
// `emptyRecords` records of data size 0 before its 16 sectors, and every
// header of those tracks claims 65535 records. With 65519 empty records the
// tracks hold 65535 records each and every stretch is found, each sector
// after a walk of up to 65535 headers (about 12 MB). With 65535 the wanted
// sectors lie beyond the last record.
d88test::Bytes HostileImage(int emptyRecords);

constexpr int WorstCaseEmptyRecords = 65535 - 16;

// Writes a sparse image: every track entry points at one chain of
// 65535 - 155 foreign records of `dataSize` bytes each (holes in the file),
// followed by the 155 sectors the four stretches read, in run order, with
// the data of the standard disk. Every header claims 65535 records, so each
// walk passes the whole chain. With 8 KiB records the file is 512 MiB.
void WriteSparseImage(const std::filesystem::path& path, int dataSize);

constexpr int SparseDataSize = 8192;
// Chains whose records sit closer together: none, one each 272 bytes, just
// under and at the 2 KiB a walk's first read covers, and near 4 KiB.
constexpr int ChainDataSizes[] = {0, 256, 2031, 2032, 4080};
// The largest data that keep the disk within 2 GiB.
constexpr int LargestSparseDataSize = 32768;

}  // namespace bench

#endif  // QUENDARIX_BENCH_BENCH_IMAGES_H
