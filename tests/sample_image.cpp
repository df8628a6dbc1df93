/*
 * Builds a disk image in memory by taking standard tracks for their sector layout and replacing
 * only each sector's data with text made from its track and R.
 */
#include "sample_image.h"

#include <cstdio>
#include <string>

namespace d88test {

Bytes SampleSectorData(int track, int r) {
    char line[64];
    std::snprintf(line, sizeof line, "track %02d C=%d H=%d R=%d N=1\n", track, track / 2, track % 2,
                  r);
    const std::string text(line);
    Bytes data;
    while (data.size() < 256) {
        data.push_back(static_cast<std::uint8_t>(text[data.size() % text.size()]));
    }
    // Ends the sector on a line end even where the repeat is cut short: for track 2, R=1 the line
    // has 25 characters, so byte 255 would be its character 5, a space.
    data.back() = '\n';
    return data;
}

Bytes SampleImage() {
    Disk disk;
    disk.name = "QUENDARIX SAMPLE";
    for (int track = 0; track < SampleTrackCount; ++track) {
        Track& stored = disk.tracks[track];
        stored = StandardTrack(0, track);
        for (Sector& sector : stored.sectors) {
            sector.data = SampleSectorData(track, sector.r);
        }
    }
    return BuildDisk(disk);
}

}  // namespace d88test
