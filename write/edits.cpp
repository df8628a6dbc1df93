// The edits of a loaded image: records, tracks, names. Each checks its
// arguments first and changes the model only once nothing can fail.
#include <algorithm>
#include <cstring>
#include <new>

#include "store.h"

namespace quendarix {
namespace d88write {
namespace {

// Both limits come from 16-bit record fields: dataSizeField holds the data size and sectorCount
// the number of records on the track.
constexpr std::size_t MaxDataSize = 0xFFFF;
constexpr std::size_t MaxRecords = 0xFFFF;

// HasTrack has to come first, since the disk and track numbers are used as indexes right after it.
bool HasRecord(const Image& image, int disk, int track, int record) {
    return HasTrack(image, disk, track) && record >= 0 &&
           static_cast<std::size_t>(record) < image.disks[static_cast<std::size_t>(disk)]
                                                  .tracks[static_cast<std::size_t>(track)]
                                                  .records.size();
}

// Each record repeats the number of records on its track, so this must run after an insertion or
// removal: adding one to 16 records makes all 17 say 17.
void SetCounts(Track& track) {
    for (Record& record : track.records) {
        record.sectorCount = static_cast<std::uint16_t>(track.records.size());
    }
}

}  // namespace

// Without `resize` the new data must have exactly the size of the old. Null data is accepted only
// with size 0.
Status SetRecordData(Image& image, int disk, int track, int record, const std::uint8_t* data,
                     std::size_t size, bool resize) noexcept {
    if (!HasRecord(image, disk, track, record) || (data == nullptr && size > 0)) {
        return Status::BadArgument;
    }
    Record& target = TrackOf(image, disk, track).records[static_cast<std::size_t>(record)];
    if (size != target.data.size && !resize) {
        return Status::SizeMismatch;
    }
    if (size > MaxDataSize) {
        return Status::TooLarge;
    }
    try {
        // The new bytes get a stretch of their own instead of overwriting the old one, because
        // records of a formatted track share a single stretch and would all change together. The
        // assignment happens only if the append succeeded, so the record is untouched when memory
        // runs out.
        target.data = AppendToStore(image, data, size);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    target.dataSizeField = static_cast<std::uint16_t>(size);
    return Status::Ok;
}

// The new record takes its ID and flags from `header`, but its data, data size and sector count
// are set here. A position equal to the number of records appends, which is also how the first
// record enters an empty track.
Status InsertRecord(Image& image, int disk, int track, int position, const Record& header,
                    const std::uint8_t* data, std::size_t size) noexcept {
    if (!HasTrack(image, disk, track) || (data == nullptr && size > 0)) {
        return Status::BadArgument;
    }
    Track& target = TrackOf(image, disk, track);
    if (position < 0 || static_cast<std::size_t>(position) > target.records.size()) {
        return Status::BadArgument;
    }
    if (size > MaxDataSize || target.records.size() >= MaxRecords) {
        return Status::TooLarge;
    }
    try {
        // Copied before the reserve, since `header` may refer to a record of this same track, and
        // growing the vector would leave that reference dangling.
        Record record = header;
        // Room is made before the bytes are stored, so that the insert below needs no allocation
        // and cannot fail halfway.
        target.records.reserve(target.records.size() + 1);
        record.data = AppendToStore(image, data, size);
        record.dataSizeField = static_cast<std::uint16_t>(size);
        target.records.insert(target.records.begin() + position, record);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    target.present = true;
    SetCounts(target);
    return Status::Ok;
}

Status RemoveRecord(Image& image, int disk, int track, int record) noexcept {
    if (!HasRecord(image, disk, track, record)) {
        return Status::BadArgument;
    }
    Track& target = TrackOf(image, disk, track);
    target.records.erase(target.records.begin() + record);
    SetCounts(target);
    // A track that loses its last record returns to the default state, which also drops its
    // `after` stretch.
    if (target.records.empty()) {
        target = Track{};
    }
    return Status::Ok;
}

Status RemoveTrack(Image& image, int disk, int track) noexcept {
    if (!HasTrack(image, disk, track)) {
        return Status::BadArgument;
    }
    // Only the references go; the track's bytes stay in the store.
    TrackOf(image, disk, track) = Track{};
    return Status::Ok;
}

Status FormatTrack(Image& image, int disk, int track, const TrackGeometry& geometry) noexcept {
    // C, H, R and the fill of a track are held in bytes, so the last R is checked too: firstR 250
    // with 6 sectors ends at 255 and passes, with 7 it would reach 256 and is refused.
    if (!HasTrack(image, disk, track) || geometry.c < 0 || geometry.c > 0xFF || geometry.h < 0 ||
        geometry.h > 0xFF || geometry.sectors < 1 || geometry.sectors > 0xFF ||
        geometry.firstR < 0 || geometry.firstR + geometry.sectors - 1 > 0xFF || geometry.n < 0 ||
        geometry.n > 8) {
        return Status::BadArgument;
    }
    const auto length = static_cast<std::size_t>(NominalSectorLength(geometry.n));
    if (length > MaxDataSize) {
        return Status::TooLarge;
    }
    try {
        std::vector<Record> records(static_cast<std::size_t>(geometry.sectors));
        // Every record's data is the same run of fill bytes until one is
        // written.
        const Stretch fill = AppendFill(image, geometry.fill, length);
        for (std::size_t i = 0; i < records.size(); ++i) {
            Record& record = records[i];
            record.c = static_cast<std::uint8_t>(geometry.c);
            record.h = static_cast<std::uint8_t>(geometry.h);
            record.r = static_cast<std::uint8_t>(geometry.firstR + static_cast<int>(i));
            record.n = static_cast<std::uint8_t>(geometry.n);
            record.sectorCount = static_cast<std::uint16_t>(geometry.sectors);
            record.density = geometry.density;
            record.dataSizeField = static_cast<std::uint16_t>(length);
            record.data = fill;
        }
        // Nothing from here on allocates, so the old track is replaced completely or not at all.
        // The swap hands the old records to the local vector, which frees them.
        Track& target = TrackOf(image, disk, track);
        target.records.swap(records);
        target.present = true;
        target.after = Stretch{};
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

// The disk's tracks are all replaced: those past the formatted ones come from the empty scratch
// disk and so end up without records.
Status FormatDisk(Image& image, int disk, const DiskGeometry& geometry) noexcept {
    if (!HasDisk(image, disk) || geometry.heads < 1 || geometry.heads > 2 ||
        geometry.cylinders < 1 || geometry.cylinders * geometry.heads > MaxTracks) {
        return Status::BadArgument;
    }
    const int tracks = geometry.cylinders * geometry.heads;
    // Formatted into a copy, so that a failure leaves the disk as it was.
    Image scratch;
    try {
        scratch.disks.emplace_back();
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    for (int track = 0; track < tracks; ++track) {
        TrackGeometry layout;
        // Tracks run through the heads of one cylinder before the next: with two heads track 5 is
        // C 2 H 1, with one head it is C 5 H 0.
        layout.c = track / geometry.heads;
        layout.h = track % geometry.heads;
        layout.sectors = geometry.sectors;
        layout.n = geometry.n;
        layout.density = geometry.density;
        layout.fill = geometry.fill;
        const Status status = FormatTrack(scratch, 0, track, layout);
        if (status != Status::Ok) {
            return status;
        }
    }
    Disk& target = image.disks[static_cast<std::size_t>(disk)];
    // Starting from the present disk keeps what formatting does not set, such as its name.
    Disk formatted = target;
    try {
        // Offsets in the scratch image count from the start of its own store. Once that store is
        // appended at `base`, each must grow by as much: with base 1000, offset 256 becomes 1256.
        // The `after` stretches are empty and need no shift.
        const std::size_t base = image.store.size();
        image.store.insert(image.store.end(), scratch.store.begin(), scratch.store.end());
        for (int track = 0; track < MaxTracks; ++track) {
            Track& each = formatted.tracks[static_cast<std::size_t>(track)];
            each = std::move(scratch.disks[0].tracks[static_cast<std::size_t>(track)]);
            for (Record& record : each.records) {
                record.data.offset += base;
            }
        }
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    formatted.tableEntries = MaxTracks;
    formatted.lead = Stretch{};
    target = std::move(formatted);
    return Status::Ok;
}

// A text of exactly DiskNameSize bytes is accepted, and a shorter one is padded with zeros.
Status SetDiskName(Image& image, int disk, const char* text, std::size_t size) noexcept {
    if (!HasDisk(image, disk) || (text == nullptr && size > 0) ||
        size > static_cast<std::size_t>(DiskNameSize)) {
        return Status::BadArgument;
    }
    auto& name = image.disks[static_cast<std::size_t>(disk)].name;
    // Clearing first removes the tail of a longer old name. It also means that `text` must not
    // point into this name.
    name.fill(0);
    // Null text is allowed with size 0, but memcpy must not be given a null pointer.
    if (size > 0) {
        std::memcpy(name.data(), text, size);
    }
    return Status::Ok;
}

Status AppendDiskOf(Image& into, const Image& from, int disk) noexcept {
    if (!HasDisk(from, disk)) {
        return Status::BadArgument;
    }
    if (into.disks.size() >= static_cast<std::size_t>(MaxDisks)) {
        return Status::TooLarge;
    }
    try {
        Disk copy = from.disks[static_cast<std::size_t>(disk)];
        // The disk's bytes are gathered first, so that a failure leaves
        // `into` as it was (`into` may be `from`).
        std::vector<std::uint8_t> bytes;
        // Copies a stretch's bytes and makes its offset count from the start of `bytes`. Stretches
        // that were shared are written out once for each user, so 16 records on one 256-byte fill
        // take 4096 bytes here.
        auto move = [&bytes, &from](Stretch& stretch) {
            const std::size_t at = bytes.size();
            bytes.insert(bytes.end(), from.At(stretch), from.At(stretch) + stretch.size);
            stretch.offset = at;
        };
        move(copy.lead);
        for (Track& track : copy.tracks) {
            for (Record& record : track.records) {
                move(record.data);
            }
            move(track.after);
        }
        // Reserved before the store grows, so that the push_back at the end needs no allocation
        // for the list and the store is not left extended without its disk.
        into.disks.reserve(into.disks.size() + 1);
        const std::size_t base = into.store.size();
        into.store.insert(into.store.end(), bytes.begin(), bytes.end());
        // The second half of the move: offsets within `bytes` become offsets in the store. With
        // base 4096, records gathered at 0 and 256 end up at 4096 and 4352.
        auto rebase = [base](Stretch& stretch) { stretch.offset += base; };
        rebase(copy.lead);
        for (Track& track : copy.tracks) {
            for (Record& record : track.records) {
                rebase(record.data);
            }
            rebase(track.after);
        }
        into.disks.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace d88write
}  // namespace quendarix
