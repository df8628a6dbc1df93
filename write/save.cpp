// Saving an image: each disk laid out anew, its tracks in their stored
// order, every table entry and the disk size computed from where the tracks
// land. An unchanged image comes out as it went in.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <quendarix/d88_write.h>

#include "store.h"

namespace quendarix {
namespace d88write {
namespace {

constexpr std::size_t MaxRecordsInTrack = 0xFFFF;
constexpr std::size_t MaxDataSize = 0xFFFF;

void PutLe16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}

void Append(std::vector<std::uint8_t>& bytes, const Image& image, const Stretch& stretch) {
    if (stretch.size > 0) {
        const std::uint8_t* from = image.At(stretch);
        bytes.insert(bytes.end(), from, from + stretch.size);
    }
}

void AppendRecordHeader(std::vector<std::uint8_t>& bytes, const Record& record) {
    std::uint8_t header[SectorHeaderSize] = {};
    header[SectorIdOffset] = record.c;
    header[SectorIdOffset + 1] = record.h;
    header[SectorIdOffset + 2] = record.r;
    header[SectorIdOffset + 3] = record.n;
    PutLe16(header + SectorCountOffset, record.sectorCount);
    header[SectorDensityOffset] = record.density;
    header[SectorDeletedMarkOffset] = record.deletedMark;
    header[SectorStatusOffset] = record.status;
    std::copy(record.reserved.begin(), record.reserved.end(), header + SectorStatusOffset + 1);
    PutLe16(header + SectorDataSizeOffset, record.dataSizeField);
    bytes.insert(bytes.end(), header, header + SectorHeaderSize);
}

bool Holds(const Image& image, const Stretch& stretch) {
    return stretch.offset <= image.store.size() &&
           stretch.size <= image.store.size() - stretch.offset;
}

bool IsEmpty(const Track& track) {
    return track.records.empty() && track.after.size == 0;
}

// Present tracks in the order they are saved: as they were stored, tracks
// made since after them by index. A track with no bytes at all goes to the
// end where it would otherwise begin where records follow, so that its
// entry never leads a walk into another track's records.
std::vector<int> SavingOrder(const Disk& disk) {
    std::vector<int> order;
    for (int track = 0; track < MaxTracks; ++track) {
        if (disk.tracks[static_cast<std::size_t>(track)].present) {
            order.push_back(track);
        }
    }
    auto rank = [&disk](int track) {
        const std::int64_t at = disk.tracks[static_cast<std::size_t>(track)].storedAt;
        return at < 0 ? INT64_MAX : at;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&rank](int a, int b) { return rank(a) < rank(b); });
    std::vector<int> placed;
    std::vector<int> moved;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Track& track = disk.tracks[static_cast<std::size_t>(order[i])];
        const bool recordsFollow =
            i + 1 < order.size() &&
            !disk.tracks[static_cast<std::size_t>(order[i + 1])].records.empty();
        if (IsEmpty(track) && recordsFollow) {
            moved.push_back(order[i]);
        } else {
            placed.push_back(order[i]);
        }
    }
    placed.insert(placed.end(), moved.begin(), moved.end());
    return placed;
}

Status LayOutDisk(const Image& image, const Disk& disk, const std::vector<int>& order, int entries,
                  std::vector<std::uint8_t>& bytes, int* where) {
    const std::size_t start = bytes.size();
    const std::size_t tableEnd =
        static_cast<std::size_t>(TrackTableOffset + entries * TrackEntrySize);
    bytes.resize(start + tableEnd, 0);
    std::uint8_t* header = bytes.data() + start;
    std::copy(disk.name.begin(), disk.name.end(), header + DiskNameOffset);
    std::copy(disk.reserved.begin(), disk.reserved.end(), header + HeaderReservedOffset);
    header[WriteProtectOffset] = disk.writeProtect;
    header[MediaTypeOffset] = disk.media;
    if (!Holds(image, disk.lead)) {
        return Status::Inconsistent;
    }
    Append(bytes, image, disk.lead);

    std::array<std::uint32_t, MaxTracks> placedAt{};
    for (const int index : order) {
        const Track& track = disk.tracks[static_cast<std::size_t>(index)];
        *where = index;
        if (track.records.size() > MaxRecordsInTrack) {
            return Status::TooLarge;
        }
        if (bytes.size() - start > static_cast<std::size_t>(MaxFileOffset)) {
            return Status::TooLarge;
        }
        placedAt[static_cast<std::size_t>(index)] =
            static_cast<std::uint32_t>(bytes.size() - start);
        for (const Record& record : track.records) {
            if (record.data.size > MaxDataSize) {
                return Status::TooLarge;
            }
            if (record.dataSizeField != record.data.size || !Holds(image, record.data)) {
                return Status::Inconsistent;
            }
            AppendRecordHeader(bytes, record);
            Append(bytes, image, record.data);
        }
        if (!Holds(image, track.after)) {
            return Status::Inconsistent;
        }
        Append(bytes, image, track.after);
    }
    *where = -1;
    // A disk is never shorter than a header: a short table with nothing
    // after it is padded with absent entries.
    if (bytes.size() - start < static_cast<std::size_t>(ImageHeaderSize)) {
        bytes.resize(start + ImageHeaderSize, 0);
    }
    const std::size_t size = bytes.size() - start;
    if (size > static_cast<std::size_t>(MaxFileOffset)) {
        return Status::TooLarge;
    }
    header = bytes.data() + start;
    PutLe32(header + DiskSizeOffset, static_cast<std::uint32_t>(size));
    for (const int index : order) {
        PutLe32(header + TrackTableOffset + index * TrackEntrySize,
                placedAt[static_cast<std::size_t>(index)]);
    }
    return Status::Ok;
}

Status SaveDisk(const Image& image, const Disk& disk, std::vector<std::uint8_t>& bytes,
                int* where) {
    const std::size_t start = bytes.size();
    const std::vector<int> order = SavingOrder(disk);
    int entries = std::clamp(disk.tableEntries, 0, MaxTracks);
    for (const int track : order) {
        if (track >= entries) {
            entries = MaxTracks;
        }
    }
    const Status status = LayOutDisk(image, disk, order, entries, bytes, where);
    if (status != Status::Ok || entries == MaxTracks ||
        StoredTableEntries(bytes.data() + start) == entries) {
        return status;
    }
    // The bytes after a short table would read as an entry that ends it
    // elsewhere (a first record edited so): the table is saved whole.
    bytes.resize(start);
    return LayOutDisk(image, disk, order, MaxTracks, bytes, where);
}

// The bytes a disk takes when saved, to reserve them at once.
std::size_t SavedSize(const Disk& disk) {
    std::size_t size = ImageHeaderSize + disk.lead.size;
    for (const Track& track : disk.tracks) {
        if (track.present) {
            size += track.after.size + track.records.size() * SectorHeaderSize;
            for (const Record& record : track.records) {
                size += record.data.size;
            }
        }
    }
    return size;
}

}  // namespace

Status Save(const Image& image, std::vector<std::uint8_t>& bytes, int* disk, int* track) noexcept {
    int unusedDisk = -1;
    int unusedTrack = -1;
    int& whereDisk = disk != nullptr ? *disk : unusedDisk;
    int& whereTrack = track != nullptr ? *track : unusedTrack;
    whereDisk = -1;
    whereTrack = -1;
    try {
        std::vector<std::uint8_t> saved;
        std::size_t total = image.trailing.size;
        for (const Disk& each : image.disks) {
            total += SavedSize(each);
        }
        saved.reserve(total);
        for (std::size_t index = 0; index < image.disks.size(); ++index) {
            whereDisk = static_cast<int>(index);
            const Status status = SaveDisk(image, image.disks[index], saved, &whereTrack);
            if (status != Status::Ok) {
                return status;
            }
            // A reader finds no disk that starts beyond 2^31 - 1.
            if (saved.size() > static_cast<std::size_t>(MaxFileOffset)) {
                return Status::TooLarge;
            }
        }
        whereDisk = -1;
        if (!Holds(image, image.trailing)) {
            return Status::Inconsistent;
        }
        Append(saved, image, image.trailing);
        bytes = std::move(saved);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::length_error&) {
        return Status::TooLarge;
    }
}

}  // namespace d88write
}  // namespace quendarix
