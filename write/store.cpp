/*
 * Grows an image's byte store at its end, returning where the new bytes lie, and provides the
 * index checks that TrackOf depends on but does not make itself.
 */
#include "store.h"

namespace quendarix {
namespace d88write {

Stretch AppendToStore(Image& image, const std::uint8_t* bytes, std::size_t size) {
    Stretch stretch;
    // The old length is the offset of the first new byte, so it is read before the insert.
    stretch.offset = image.store.size();
    stretch.size = size;
    if (size > 0) {
        image.store.insert(image.store.end(), bytes, bytes + size);
    }
    return stretch;
}

Stretch AppendFill(Image& image, std::uint8_t fill, std::size_t size) {
    Stretch stretch;
    stretch.offset = image.store.size();
    stretch.size = size;
    image.store.resize(image.store.size() + size, fill);
    return stretch;
}

bool HasDisk(const Image& image, int disk) {
    return disk >= 0 && static_cast<std::size_t>(disk) < image.disks.size();
}

bool HasTrack(const Image& image, int disk, int track) {
    return HasDisk(image, disk) && track >= 0 && track < MaxTracks;
}

Track& TrackOf(Image& image, int disk, int track) {
    return image.disks[static_cast<std::size_t>(disk)].tracks[static_cast<std::size_t>(track)];
}

}  // namespace d88write
}  // namespace quendarix
