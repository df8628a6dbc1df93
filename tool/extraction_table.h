// The four stretches that quendarix cuts out of disk 0 of an image.
#ifndef QUENDARIX_TOOL_EXTRACTION_TABLE_H
#define QUENDARIX_TOOL_EXTRACTION_TABLE_H

namespace quendarix {

// One stretch of the disk: the output it goes to (file name and progress
// line), the track index and ID of its first sector, and its length in bytes.
struct ExtractionEntry {
    const char* name;
    int track;
    int c;
    int h;
    int r;
    int n;
    int length;
};

// Every stretch starts at R = 1 of head 0 of its cylinder and runs through
// whole tracks of 16 sectors of 256 bytes, stopping inside its last track.
constexpr ExtractionEntry extractionTable[] = {
    {"OP", 2, 1, 0, 1, 1, 10240},
    {"GAME", 12, 6, 0, 1, 1, 19968},
    {"ED1", 30, 15, 0, 1, 1, 6656},
    {"ED2", 42, 21, 0, 1, 1, 2816},
};

// The sector range of every track of the disk.
constexpr int FirstSectorOfTrack = 1;
constexpr int LastSectorOfTrack = 16;

}  // namespace quendarix

#endif  // QUENDARIX_TOOL_EXTRACTION_TABLE_H
