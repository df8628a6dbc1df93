// New disks of the standard media, blank or with an empty file system, and
// disks made from flat sector images.
#include <algorithm>
#include <cstring>
#include <new>

#include "file_systems.h"
#include "store.h"

namespace quendarix {
namespace d88write {
namespace {

// Adds one disk to the end of an image, either formatted from a media preset or cut out of a flat
// run of sector bytes. Both entry points check their arguments before touching the image, note the
// lengths of image.disks and image.store, and shrink both back to those lengths if building fails.
// The preset path looks up a geometry, names the disk, formats its tracks and last runs the file
// system writer, if one was chosen. The flat path stores all bytes at once and then builds tracks
// and records that point into them.
constexpr int TwoDLongCylinders = 42;

Status FormatAll(Image& image, int disk, const MediaGeometry& geometry, int cylinders,
                 std::uint8_t fill) {
    // Heads alternate within a cylinder: with two heads, track 5 becomes cylinder 2, head 1.
    for (int track = 0; track < cylinders * geometry.heads; ++track) {
        TrackGeometry layout;
        layout.c = track / geometry.heads;
        layout.h = track % geometry.heads;
        layout.sectors = geometry.sectors;
        layout.n = geometry.n;
        layout.fill = fill;
        // Only track 0 may differ. For TwoHD26 it gets 26 sectors with n 0 in single density,
        // while the other 153 tracks keep n 1.
        if (track == 0 && geometry.track0Sectors > 0) {
            layout.sectors = geometry.track0Sectors;
            layout.n = geometry.track0N;
            layout.density = SingleDensity;
        }
        const Status status = FormatTrack(image, disk, track, layout);
        if (status != Status::Ok) {
            return status;
        }
    }
    return Status::Ok;
}

bool Supports(Media media, FileSystem fileSystem) {
    switch (fileSystem) {
        case FileSystem::Blank:
            return true;
        case FileSystem::Fat12:
            return media == Media::TwoHD || media == Media::TwoHD144;
        case FileSystem::N88:
            return media == Media::TwoD;
    }
    return false;
}

}  // namespace

MediaGeometry GeometryOf(Media media) noexcept {
    switch (media) {
        case Media::TwoD:
            return MediaGeometry{40, 2, 16, 1, MediaType2D, 0, 0};
        case Media::TwoDD:
            return MediaGeometry{80, 2, 16, 1, MediaType2DD, 0, 0};
        case Media::TwoHD:
            return MediaGeometry{77, 2, 8, 3, MediaType2HD, 0, 0};
        case Media::TwoHD26:
            return MediaGeometry{77, 2, 26, 1, MediaType2HD, 26, 0};
        case Media::TwoHD144:
            return MediaGeometry{80, 2, 18, 2, MediaType2HD, 0, 0};
    }
    // Zero cylinders marks a media value that matches no case; AppendNewDisk turns it into
    // BadArgument.
    return MediaGeometry{0, 0, 0, 0, 0, 0, 0};
}

Status AppendNewDisk(Image& image, const NewDiskOptions& options) noexcept {
    const MediaGeometry geometry = GeometryOf(options.media);
    if (geometry.cylinders == 0) {
        return Status::BadArgument;
    }
    int cylinders = geometry.cylinders;
    // Zero asks for the media's own count. The one other count accepted is 42 on TwoD, which
    // formats 84 tracks instead of 80.
    if (options.cylinders != 0 && options.cylinders != geometry.cylinders) {
        if (options.media != Media::TwoD || options.cylinders != TwoDLongCylinders) {
            return Status::BadArgument;
        }
        cylinders = options.cylinders;
    }
    const char* name = options.name != nullptr ? options.name : "";
    // The scan stops one byte past the limit, which is enough to tell a name that is too long from
    // one that just fits.
    const std::size_t nameSize = strnlen(name, DiskNameSize + 1);
    if (nameSize > static_cast<std::size_t>(DiskNameSize)) {
        return Status::BadArgument;
    }
    if (!Supports(options.media, options.fileSystem)) {
        return Status::NotSupported;
    }
    if (image.disks.size() >= static_cast<std::size_t>(MaxDisks)) {
        return Status::TooLarge;
    }
    // Taken before anything is added, so that the failure branch at the end can cut both vectors
    // back.
    const std::size_t disksBefore = image.disks.size();
    const std::size_t storeBefore = image.store.size();
    Status status = Status::Ok;
    try {
        image.disks.emplace_back();
        Disk& disk = image.disks.back();
        disk.media = geometry.mediaByte;
        const int index = static_cast<int>(disksBefore);
        status = SetDiskName(image, index, name, nameSize);
        if (status == Status::Ok) {
            status = FormatAll(image, index, geometry, cylinders, options.fill);
        }
        // Blank matches neither branch and stays as FormatAll left it.
        if (status == Status::Ok && options.fileSystem == FileSystem::Fat12) {
            status = WriteEmptyFat12(image, index, geometry, cylinders);
        } else if (status == Status::Ok && options.fileSystem == FileSystem::N88) {
            status = WriteEmptyN88(image, index);
        }
    } catch (const std::bad_alloc&) {
        status = Status::OutOfMemory;
    }
    // Reached by a returned status and by bad_alloc alike. Shrinking a vector does not allocate,
    // so this works even when memory has run out.
    if (status != Status::Ok) {
        image.disks.resize(disksBefore);
        image.store.resize(storeBefore);
    }
    return status;
}

// Fills every slot of the layout, not just the first `tracks` of them; the track count itself is
// checked later, by AppendFlatDisk.
FlatGeometry UniformFlatGeometry(int tracks, int sectors, int n) noexcept {
    FlatGeometry geometry;
    geometry.tracks = tracks;
    for (FlatTrack& track : geometry.layout) {
        track.sectors = sectors;
        track.n = n;
    }
    return geometry;
}

Status AppendFlatDisk(Image& image, const std::uint8_t* flat, std::size_t size,
                      const FlatGeometry& geometry, std::uint8_t mediaByte) noexcept {
    // The track count has to pass before the loop below uses it to index the layout.
    if (geometry.tracks < 1 || geometry.tracks > MaxTracks || geometry.heads < 1 ||
        geometry.heads > 2 || (flat == nullptr && size > 0)) {
        return Status::BadArgument;
    }
    std::size_t total = 0;
    for (int index = 0; index < geometry.tracks; ++index) {
        const FlatTrack& track = geometry.layout[static_cast<std::size_t>(index)];
        // Record numbers run from 1 and are stored in one byte, so 255 sectors is the most a track
        // can have.
        if (track.sectors < 1 || track.sectors > 0xFF || track.n < 0 || track.n > 8) {
            return Status::BadArgument;
        }
        total += static_cast<std::size_t>(track.sectors) *
                 static_cast<std::size_t>(NominalSectorLength(track.n));
    }
    // The size must match exactly: 80 tracks of 16 sectors at 256 bytes need 327680 bytes, no more
    // and no less.
    if (size != total) {
        return Status::SizeMismatch;
    }
    if (image.disks.size() >= static_cast<std::size_t>(MaxDisks)) {
        return Status::TooLarge;
    }
    const std::size_t disksBefore = image.disks.size();
    const std::size_t storeBefore = image.store.size();
    try {
        // The input goes in as one stretch, and the records below refer to parts of it by offset,
        // which stays valid when the store grows.
        const Stretch all = AppendToStore(image, flat, size);
        image.disks.emplace_back();
        Disk& disk = image.disks.back();
        disk.media = mediaByte;
        std::size_t at = all.offset;
        for (int index = 0; index < geometry.tracks; ++index) {
            const FlatTrack& layout = geometry.layout[static_cast<std::size_t>(index)];
            const auto length = static_cast<std::size_t>(NominalSectorLength(layout.n));
            Track& track = disk.tracks[static_cast<std::size_t>(index)];
            track.present = true;
            track.records.resize(static_cast<std::size_t>(layout.sectors));
            for (int r = 0; r < layout.sectors; ++r) {
                Record& record = track.records[static_cast<std::size_t>(r)];
                record.c = static_cast<std::uint8_t>(index / geometry.heads);
                record.h = static_cast<std::uint8_t>(index % geometry.heads);
                record.r = static_cast<std::uint8_t>(r + 1);
                record.n = static_cast<std::uint8_t>(layout.n);
                record.sectorCount = static_cast<std::uint16_t>(layout.sectors);
                record.density = layout.density;
                // Save refuses a record whose size field differs from its data size, so both are
                // set from the same length.
                record.dataSizeField = static_cast<std::uint16_t>(length);
                record.data.offset = at;
                record.data.size = length;
                at += length;
            }
        }
    } catch (const std::bad_alloc&) {
        image.disks.resize(disksBefore);
        image.store.resize(storeBefore);
        return Status::OutOfMemory;
    }
    return Status::Ok;
}

}  // namespace d88write
}  // namespace quendarix
