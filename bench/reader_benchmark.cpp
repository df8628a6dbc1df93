// Google Benchmark of the reader: the four stretches of the extraction table
// read from a standard image and from the worst-case hostile image, one
// listing of a track, and a track of 65535 records of 2 KiB counted, listed
// through the C interface in one call, and visited: a listing costs about
// what a count costs, one walk of the track.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_reader_c.h>

#include "bench_images.h"
#include "extraction_table.h"

namespace {

// Writes an image once per process into the temporary directory.
const std::string& ImagePath(const char* name, d88test::Bytes (*make)()) {
    // Outlives the call because Google Benchmark may run a benchmark function several times while
    // it settles the iteration count, and the images are costly to build. The name alone is the
    // key: a second call with the same name returns the first file, whatever `make` it passes. The
    // returned reference points into this vector, so it may dangle once a call with a new name
    // adds an element; use it before then.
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

// Binds the record count, since ImagePath takes a maker without arguments.
d88test::Bytes Hostile() {
    return bench::HostileImage(bench::WorstCaseEmptyRecords);
}

// Reads the four stretches from the image at path, or from `memory` when
// it is given (read where it lies, not copied into the window).
void ReadStretches(benchmark::State& state, const std::string& path,
                   const d88test::Bytes* memory = nullptr) {
    static std::uint8_t buffer[409600];
    std::int64_t bytes = 0;
    // The reader is created and opened inside the loop, so the time covers opening the image and
    // selecting the disk as well as the reads, as one run of the extraction would need them.
    for (auto _ : state) {
        quendarix::D88Reader reader;
        const bool opened = memory != nullptr ? reader.OpenMemory(memory->data(), memory->size())
                                              : reader.Open(path.c_str());
        if (!opened || !reader.SelectDisk(0)) {
            state.SkipWithError("the image cannot be opened");
            return;
        }
        reader.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
        for (const quendarix::ExtractionEntry& entry : quendarix::extractionTable) {
            const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n,
                                               buffer, entry.length);
            // A short read would look like a fast one, so it ends the benchmark with an error.
            // SkipWithError does not leave the loop by itself; the return does.
            if (got != entry.length) {
                state.SkipWithError("stretch not read in full");
                return;
            }
            // Counts only the sector data delivered, not the headers passed on the way, so the
            // hostile image shows a low throughput for the same stretches.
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

void BM_StretchesStandardFromMemory(benchmark::State& state) {
    // Built once, outside the timed loop, and kept for later runs. The reader works on these bytes
    // in place, so they must outlive it.
    static const d88test::Bytes image = bench::StandardImage();
    ReadStretches(state, std::string(), &image);
}

void BM_StretchesHostileFromMemory(benchmark::State& state) {
    static const d88test::Bytes image = Hostile();
    ReadStretches(state, std::string(), &image);
}

void BM_ListTrack(benchmark::State& state) {
    quendarix::D88Reader reader;
    if (!reader.Open(ImagePath("standard", bench::StandardImage).c_str()) ||
        !reader.SelectDisk(0)) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    // Four bytes (C, H, R, N) for each of the 16 sectors of a standard track. The reader is opened
    // before the loop, so only the listing is timed.
    std::uint8_t ids[4 * 16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.ReadSectorIds(12, ids, sizeof ids));
    }
}

// One track of 65535 records of 2 KiB each (about 135 MB).
d88test::Bytes LongTrack() {
    constexpr int Records = 65535;
    constexpr int Data = 2048;
    constexpr int Record = quendarix::SectorHeaderSize + Data;
    d88test::Bytes image(quendarix::ImageHeaderSize + static_cast<std::size_t>(Records) * Record);
    const auto put32 = [&image](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put32(quendarix::DiskSizeOffset, static_cast<std::uint32_t>(image.size()));
    // Only entry 0 of the track table is filled in, which is why the benchmarks on this image ask
    // for track 0.
    put32(quendarix::TrackTableOffset, quendarix::ImageHeaderSize);
    for (int i = 0; i < Records; ++i) {
        std::uint8_t* header =
            image.data() + quendarix::ImageHeaderSize + static_cast<std::size_t>(i) * Record;
        // R runs 1 to 255, then 0, because 256 does not fit the byte: record 254 gets 255, record
        // 255 gets 0 and record 256 gets 1 again. IDs therefore repeat every 256 records, which
        // does not matter here, as the benchmarks count, list or visit the records and look none
        // up by ID.
        header[2] = static_cast<std::uint8_t>(i % 256 + 1);
        // N = 4 stands for 128 << 4 = 2048 bytes, in step with the data size stored in bytes 14
        // and 15.
        header[3] = 4;
        header[4] = Records & 0xFF;
        header[5] = Records >> 8;
        header[14] = Data & 0xFF;
        header[15] = Data >> 8;
    }
    return image;
}

void BM_LongTrackCount(benchmark::State& state) {
    quendarix::D88Reader reader;
    if (!reader.Open(ImagePath("long-track", LongTrack).c_str()) || !reader.SelectDisk(0)) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    for (auto _ : state) {
        if (reader.CountSectorRecords(0) != 65535) {
            state.SkipWithError("the track is not counted whole");
            return;
        }
    }
}

void BM_LongTrackListFromC(benchmark::State& state) {
    // Static, because an array of 65535 records is too large to put on the stack safely.
    static quendarix_record records[65535];
    quendarix_reader* reader = quendarix_reader_new();
    if (reader == nullptr ||
        !quendarix_reader_open(reader, ImagePath("long-track", LongTrack).c_str()) ||
        !quendarix_reader_select_disk(reader, 0)) {
        quendarix_reader_free(reader);
        state.SkipWithError("the image cannot be opened");
        return;
    }
    for (auto _ : state) {
        if (quendarix_reader_read_records(reader, 0, records, 65535) != 65535) {
            state.SkipWithError("the track is not listed whole");
            // Leaves the loop rather than the function, so that the reader is still freed below;
            // the C handle has no destructor to do it.
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    quendarix_reader_free(reader);
}

// The context must point to an int, the caller's running count.
bool CountRecord(void* context, const quendarix::SectorRecord&) {
    ++*static_cast<int*>(context);
    return true;
}

void BM_LongTrackVisit(benchmark::State& state) {
    quendarix::D88Reader reader;
    if (!reader.Open(ImagePath("long-track", LongTrack).c_str()) || !reader.SelectDisk(0)) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    for (auto _ : state) {
        // Starts from zero in each iteration, so the check compares the calls of one visit with
        // the number the reader returns.
        int seen = 0;
        if (reader.VisitSectorRecords(0, 0, CountRecord, &seen) != 65535 || seen != 65535) {
            state.SkipWithError("the track is not visited whole");
            return;
        }
    }
}

}  // namespace

// Every sector of the standard image (84 tracks of 16) in one shuffled
// order, the same for both: by ReadSector on an open reader, and by one bare
// pread of each sector's 256 bytes at its offset, the least a read can do.
// Each pass reads every sector once; the time is a sector's.
struct Shuffled {
    std::vector<int> order;
    Shuffled() {
        for (int i = 0; i < 84 * 16; ++i) {
            order.push_back(i);
        }
        std::mt19937 random(1344);
        std::shuffle(order.begin(), order.end(), random);
    }
};

const Shuffled& ShuffledOrder() {
    static const Shuffled shuffled;
    return shuffled;
}

// A pass from a fresh reader each time (its open, and the walks that index
// each track, counted), or from one reader whose tracks the first pass
// indexed.
void ShuffledSectors(benchmark::State& state, bool fresh) {
    quendarix::D88Reader reader;
    const std::string& path = ImagePath("standard", bench::StandardImage);
    if (!reader.Open(path.c_str()) || !reader.SelectDisk(0)) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    std::uint8_t sector[256];
    std::int64_t sectors = 0;
    for (auto _ : state) {
        if (fresh && (!reader.Open(path.c_str()) || !reader.SelectDisk(0))) {
            state.SkipWithError("the image cannot be opened");
            return;
        }
        for (const int i : ShuffledOrder().order) {
            const int track = i / 16;
            if (reader.ReadSector(track, track / 2, track % 2, i % 16 + 1, 1, sector, 256) != 256) {
                state.SkipWithError("a sector was not read");
                return;
            }
            benchmark::DoNotOptimize(sector);
        }
        sectors += 84 * 16;
    }
    state.SetItemsProcessed(sectors);
}

void BM_ShuffledSectorsFreshReader(benchmark::State& state) {
    ShuffledSectors(state, true);
}

void BM_ShuffledSectorsIndexed(benchmark::State& state) {
    ShuffledSectors(state, false);
}

void BM_ShuffledBarePread(benchmark::State& state) {
    const int file = ::open(ImagePath("standard", bench::StandardImage).c_str(), O_RDONLY);
    if (file < 0) {
        state.SkipWithError("the image cannot be opened");
        return;
    }
    std::uint8_t sector[256];
    std::int64_t sectors = 0;
    for (auto _ : state) {
        for (const int i : ShuffledOrder().order) {
            // 688 bytes of header, tracks of 16 records of 16 + 256 bytes.
            const off_t at = 688 + static_cast<off_t>(i) * 272 + 16;
            if (::pread(file, sector, sizeof sector, at) != 256) {
                state.SkipWithError("a sector was not read");
                ::close(file);
                return;
            }
            benchmark::DoNotOptimize(sector);
        }
        sectors += 84 * 16;
    }
    ::close(file);
    state.SetItemsProcessed(sectors);
}

BENCHMARK(BM_ShuffledSectorsFreshReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffledSectorsIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffledBarePread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchesStandard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchesHostile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchesStandardFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchesHostileFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTrackCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTrackListFromC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongTrackVisit)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
