// Empty file systems written onto a freshly formatted disk; internal.
#ifndef QUENDARIX_WRITE_FILE_SYSTEMS_H
#define QUENDARIX_WRITE_FILE_SYSTEMS_H

#include <quendarix/d88_write.h>

namespace quendarix {
namespace d88write {

// An empty MS-DOS FAT12 file system on a 2HD (1.23 MB) or 1.44 MB disk
// whose tracks hold R 1..S in order: boot sector with its parameter block,
// two FATs, an empty root directory; the data area keeps its fill.
Status WriteEmptyFat12(Image& image, int disk, const MediaGeometry& geometry, int cylinders);

// An empty N88-BASIC file system on a 2D disk: on C18 H1 the directory
// (R1-12) all 0xFF, the ID sector (R13) all 0x00, and three identical FAT
// sectors (R14-16) with the system track's clusters 0xFE and the rest 0xFF.
Status WriteEmptyN88(Image& image, int disk);

}  // namespace d88write
}  // namespace quendarix

#endif  // QUENDARIX_WRITE_FILE_SYSTEMS_H
