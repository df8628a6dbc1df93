// Reads the sectors a file system asks for by ID, as the disk holds them:
// each track's records are walked once, and what a sector's record shows
// (missing, short, flagged, duplicated) becomes a finding.
#ifndef QUENDARIX_FILES_SECTOR_SOURCE_H
#define QUENDARIX_FILES_SECTOR_SOURCE_H

#include <cstdint>
#include <memory>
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
    // uses. Tracks are walked as they are first asked for, and what a walk
    // found is kept: a volume reads each track's headers once.
    SectorSource(D88Reader& reader, int n) noexcept;
    SectorSource() noexcept = default;

    // Reads through this reader from now on (the one the source was made
    // with, or another on the same disk), with no failure yet.
    void Use(D88Reader& reader) noexcept;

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

    // True when a read failed with a system error since the source was made
    // or last given a reader.
    bool readFailed() const noexcept { return failed; }

    // How many records of the track carry R = r with the source's n, its
    // track's C and H (0 when none or the track is absent).
    int CopiesOf(int track, int r);

    // How many of R 1 to `last` the track holds.
    int SectorsPresent(int track, int last);

    // The highest R the track holds (0 when none).
    int HighestSector(int track);

private:
    // One R of a track: its first record of the source's size code and the
    // track's C and H (12 bytes).
    struct Slot {
        std::int32_t index = -1;
        std::uint16_t copies = 0;
        std::uint8_t status = 0;
        bool deleted = false;
        std::uint16_t dataSize = 0;
        std::uint16_t storedSize = 0;
    };
    static constexpr int SlotsPerTrack = 256;

    // The track's slots, R 0 to its highest (empty when it holds none).
    const std::vector<Slot>& SlotsOf(int track);
    // The slot of R = r, or null.
    const Slot* SlotOf(int track, int r);
    // The slot of the sector at `at` (of the source's size code, on its
    // usual track), its status, mark and copies put in result; null when
    // the disk holds none.
    const Slot* Find(const SectorAt& at, SectorRead* result);

    D88Reader* reader = nullptr;
    int n = 0;
    bool failed = false;
    std::vector<std::vector<Slot>> tracks;
    std::vector<bool> walked;
};

// The sources of one disk by size code, so that detection's walks serve the
// volume it opens: a track's headers are read once for each size code.
class Walks {
public:
    // The source of size code n (0 to MaxSizeCode).
    SectorSource& For(D88Reader& reader, int n);
    // Takes the source of size code n out (a new one when there was none).
    std::unique_ptr<SectorSource> Take(D88Reader& reader, int n);

private:
    std::unique_ptr<SectorSource> sources[MaxSizeCode + 1];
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
