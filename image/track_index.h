// TrackIndex: where the first records of each track of the selected disk
// lie, as a walk from the track's first record found them, kept between the
// reader's calls. A sector found before on a track its index covers is then
// read with one small read of its data, whatever track the last call read:
// random order costs no walk per sector. Fixed state inside the reader,
// forgotten with the window (Open, SelectDisk, closing); internal.
#ifndef QUENDARIX_TRACK_INDEX_H
#define QUENDARIX_TRACK_INDEX_H

#include <cstdint>

#include <quendarix/d88_layout.h>

namespace quendarix {
namespace detail {

struct TrackIndex {
    // The records of a track the index holds: a track of the common formats
    // whole (16 of 256 bytes, 8 of 1024), the first 16 of a longer one.
    static constexpr int Records = 16;

    enum State : std::uint8_t {
        // No walk has indexed the track.
        Unknown,
        // The first `counts` records are held, and more may follow (the
        // track holds more, or its walk was cut short).
        Partial,
        // The track holds exactly the `counts` records held.
        Whole,
        // The track's bytes are too many to read in one block: it is left
        // to the walks, which read through long tracks as they always did.
        Unindexed,
    };

    struct Entry {
        // C, H, R and N, C lowest, as the finder keys them.
        std::uint32_t id;
        // The file offset of the record's data (below 2^31).
        std::uint32_t dataOffset;
        std::uint16_t dataSize;
        std::uint8_t status;
    };

    std::uint8_t states[MaxTracks] = {};
    std::uint8_t counts[MaxTracks] = {};
    // Only the first counts[t] entries of a track that is not Unknown are
    // read: the rest are left as they are, unset in a new reader.
    Entry entries[MaxTracks][Records];

    void Forget() noexcept {
        for (int track = 0; track < MaxTracks; ++track) {
            states[track] = Unknown;
            counts[track] = 0;
        }
    }

    // The first held record of the track with the ID key: the track's first
    // record of that ID. NotThere when the track is held whole without it,
    // Unknown when it may lie beyond what is held.
    enum class Look { Found, NotThere, Unknown };
    Look Find(int track, std::uint32_t key, const Entry** found) const noexcept {
        if (states[track] == Unknown || states[track] == Unindexed) {
            return Look::Unknown;
        }
        const Entry* held = entries[track];
        for (int i = 0; i < counts[track]; ++i) {
            if (held[i].id == key) {
                *found = &held[i];
                return Look::Found;
            }
        }
        return states[track] == Whole ? Look::NotThere : Look::Unknown;
    }
};

// The four bytes of a sector ID as one number, C lowest.
inline std::uint32_t IdKey(const std::uint8_t* id) noexcept {
    return static_cast<std::uint32_t>(id[0]) | static_cast<std::uint32_t>(id[1]) << 8 |
           static_cast<std::uint32_t>(id[2]) << 16 | static_cast<std::uint32_t>(id[3]) << 24;
}

}  // namespace detail
}  // namespace quendarix

#endif  // QUENDARIX_TRACK_INDEX_H
