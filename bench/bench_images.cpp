#include "bench_images.h"

namespace bench {

d88test::Bytes StandardImage() {
    return d88test::BuildDisk(d88test::StandardDisk(0, 84));
}

d88test::Bytes HostileImage(int emptyRecords) {
    d88test::Disk disk = d88test::StandardDisk(0, 84);
    d88test::Sector empty;
    empty.c = 0xEE;
    for (int track : {2, 3, 4, 12, 13, 14, 15, 16, 30, 31, 42}) {
        std::vector<d88test::Sector>& sectors = disk.tracks[track].sectors;
        sectors.insert(sectors.begin(), static_cast<std::size_t>(emptyRecords), empty);
        for (d88test::Sector& sector : sectors) {
            sector.sectorCount = 65535;
        }
    }
    return d88test::BuildDisk(disk);
}

}  // namespace bench
