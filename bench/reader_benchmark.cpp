// Google Benchmark of the reader: the four stretches of the extraction table
// read from a standard image and from the worst-case hostile image, and one
// listing of a track.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <quendarix/d88_reader.h>

#include "bench_images.h"
#include "extraction_table.h"

namespace {

// Writes an image once per process into the temporary directory.
const std::string& ImagePath(const char* name, d88test::Bytes (*make)()) {
    static std::vector<std::pair<std::string, std::string>> written;
    for (const auto& [key, path] : written) {
        if (key == name) {
            return path;
        }
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quendarix-bench-" + std::string(name) + ".d88");
    d88test::WriteFile(path, make());
    written.emplace_back(name, path.string());
    return written.back().second;
}

d88test::Bytes Hostile() {
    return bench::HostileImage(bench::WorstCaseEmptyRecords);
}

void ReadStretches(benchmark::State& state, const std::string& path) {
    static std::uint8_t buffer[409600];
    std::int64_t bytes = 0;
    for (auto _ : state) {
        quendarix::D88Reader reader;
        if (!reader.Open(path.c_str()) || !reader.SelectDisk(0)) {
            state.SkipWithError("the image cannot be opened");
            return;
        }
        reader.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
        for (const quendarix::ExtractionEntry& entry : quendarix::extractionTable) {
            const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n,
                                               buffer, entry.length);
            if (got != entry.length) {
                state.SkipWithError("stretch not read in full");
                return;
            }
            bytes += got;
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(bytes);
}

void BM_StretchesStandard(benchmark::State& state) {
    ReadStretches(state, ImagePath("standard", bench::StandardImage));
}

void BM_StretchesHostile(benchmark::State& state) {
    ReadStretches(state, ImagePath("hostile", Hostile));
}

void BM_ListTrack(benchmark::State& state) {
    quendarix::D88Reader reader;
    if (!reader.Open(ImagePath("standard", bench::StandardImage).c_str()) ||
        !reader.SelectDisk(0)) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    std::uint8_t ids[4 * 16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.ReadSectorIds(12, ids, sizeof ids));
    }
}

}  // namespace

BENCHMARK(BM_StretchesStandard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchesHostile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTrack)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
