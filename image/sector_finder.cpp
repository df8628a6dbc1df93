#include "sector_finder.h"

#include <cstring>

namespace quendarix {

namespace {

constexpr int IdC = SectorIdOffset;
constexpr int IdH = SectorIdOffset + 1;
constexpr int IdR = SectorIdOffset + 2;
constexpr int IdN = SectorIdOffset + 3;

}  // namespace

void SectorFinder::StartTrack(std::int64_t trackStart, const std::uint8_t* id) noexcept {
    walk = TrackWalk(window, trackStart);
    started = true;
    start = trackStart;
    c = id[IdC];
    h = id[IdH];
    n = id[IdN];
    std::memset(passed, 0, sizeof passed);
}

bool SectorFinder::Find(std::int64_t trackStart, const std::uint8_t* id,
                        SectorData* data) noexcept {
    if (!started || trackStart != start || id[IdC] != c || id[IdH] != h || id[IdN] != n) {
        StartTrack(trackStart, id);
    }
    const int wanted = id[IdR];
    Record record{};
    while (!Passed(wanted) && walk.Next(&record)) {
        const std::uint8_t* stored = record.header + SectorIdOffset;
        const int r = stored[IdR];
        if (stored[IdC] == c && stored[IdH] == h && stored[IdN] == n && !Passed(r)) {
            passed[r / 8] = static_cast<std::uint8_t>(passed[r / 8] | (1u << (r % 8)));
            first[r] =
                SectorData{record.dataOffset, record.dataSize, record.header[SectorStatusOffset]};
        }
    }
    if (!Passed(wanted)) {
        return false;
    }
    *data = first[wanted];
    return true;
}

}  // namespace quendarix
