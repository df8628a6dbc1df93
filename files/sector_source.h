// Reads the sectors a file system asks for by ID, as the disk holds them:
// each track's records are walked once, and what a sector's record shows
// (missing, short, flagged, duplicated) becomes a finding.
#ifndef QUENDARIX_FILES_SECTOR_SOURCE_H
#define QUENDARIX_FILES_SECTOR_SOURCE_H

#include <cstdint>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

namespace quendarix {
namespace d88files {

// The sector with ID (c, h, r, n) on its usual track, C x 2 + H.
SectorAt SectorOf(int c, int h, int r, int n) noexcept;

// What one read gave, beside the bytes.
struct SectorRead {
    SectorCondition condition = SectorCondition::Missing;
    // The header's status byte and deleted-data mark (0 when missing).
    int status = 0;
    bool deleted = false;
    // How many records of the track carry the ID.
    int copies = 0;
};

class SectorSource {
public:
    // Sectors of size code n are looked for: the one size a file system
    // uses. Tracks are walked as they are first asked for.
    SectorSource(D88Reader& reader, int n) noexcept;

    // Reads the sector at `at` (its n must be the source's) into out, which
    // holds 128 << n bytes: zeros where the disk gives none.
    SectorRead Read(const SectorAt& at, std::uint8_t* out);

    // What Read would give, from the record's header alone: no data is read.
    SectorRead Examine(const SectorAt& at);

    // Reads it and adds what was wrong to `findings` (area and entry as
    // given). Returns true when every byte is the disk's and its status
    // does not say the data was never found (no address or data mark).
    bool ReadNoting(const SectorAt& at, Area area, int entry, std::uint8_t* out,
                    std::vector<Finding>* findings);

    // True when a read failed with a system error since the source was made.
    bool readFailed() const noexcept { return failed; }

    // How many records of the track carry R = r with the source's n, its
    // track's C and H (0 when none or the track is absent).
    int CopiesOf(int track, int r);

    // How many of R 1 to `last` the track holds.
    int SectorsPresent(int track, int last);

    // The highest R the track holds (0 when none).
    int HighestSector(int track);

private:
    struct Slot {
        int index = -1;
        int copies = 0;
        int status = 0;
        bool deleted = false;
        int dataSize = 0;
        int storedSize = 0;
    };
    static constexpr int SlotsPerTrack = 256;

    const std::vector<Slot>& SlotsOf(int track);

    D88Reader& reader;
    int n;
    bool failed = false;
    std::vector<std::vector<Slot>> tracks;
    std::vector<bool> walked;
};

// True when a sector of this status holds no data that was read off a disk.
bool StatusMeansNoData(int status) noexcept;

// True when every byte of the read is the disk's data.
bool Usable(const SectorRead& read) noexcept;

// Adds what a read showed to `findings`: unreadable (damaging), duplicated,
// flagged (damaging when the status says no data was found), deleted.
void NoteRead(const SectorRead& read, const SectorAt& at, Area area, int entry,
              std::vector<Finding>* findings);

}  // namespace d88files
}  // namespace quendarix

#endif  // QUENDARIX_FILES_SECTOR_SOURCE_H
