// Adding bytes to an image's store; internal to the library.
#ifndef QUENDARIX_WRITE_STORE_H
#define QUENDARIX_WRITE_STORE_H

#include <cstddef>
#include <cstdint>

#include <quendarix/d88_write.h>

namespace quendarix {
namespace d88write {

// Appends size bytes (may throw std::bad_alloc) and returns where they lie.
Stretch AppendToStore(Image& image, const std::uint8_t* bytes, std::size_t size);
// Appends size copies of one byte.
Stretch AppendFill(Image& image, std::uint8_t fill, std::size_t size);

// How many entries a disk header's track table holds, by the reader's rule;
// `header` holds the 688 bytes of a header.
int StoredTableEntries(const std::uint8_t* header) noexcept;

// Whether the indexes name a disk, a track and a record of the image.
bool HasDisk(const Image& image, int disk);
bool HasTrack(const Image& image, int disk, int track);
Track& TrackOf(Image& image, int disk, int track);

}  // namespace d88write
}  // namespace quendarix

#endif  // QUENDARIX_WRITE_STORE_H
