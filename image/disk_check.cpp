// Whether the selected disk's header looks like a D88 disk header. Any 688
// bytes read as one, so that a file that is not a D88 image opens; these
// rules tell on it without changing what the reader reads.
#include "reader_core.h"

#include "track_table.h"

namespace quendarix {

namespace {

// The first byte no track table entry can point below: a track's first
// record lies after the name, the media type and the size fields.
constexpr std::int32_t FirstTrackOffset = TrackTableOffset + TrackEntrySize;

// The size field is judged as the format stores it, unsigned: a field of
// 0x80000000 reaches beyond the end of the file, it is not below a header.
DiskCheck CheckSize(std::int32_t diskOffset, std::uint32_t diskSize, std::int64_t fileSize) {
    if (diskSize == 0) {
        return DiskCheck{DiskProblem::SizeZero, -1};
    }
    if (diskSize < static_cast<std::uint32_t>(ImageHeaderSize)) {
        return DiskCheck{DiskProblem::SizeBelowHeader, -1};
    }
    if (fileSize >= 0 && static_cast<std::int64_t>(diskOffset) + diskSize > fileSize) {
        return DiskCheck{DiskProblem::SizeBeyondFile, -1};
    }
    return DiskCheck{DiskProblem::Plausible, -1};
}

DiskCheck CheckTracks(const std::int32_t* entries, std::uint32_t diskSize) {
    const int count = TrackTableEntries(entries);
    for (int track = 0; track < count; ++track) {
        const std::int32_t entry = entries[track];
        if (entry < 0 || static_cast<std::uint32_t>(entry) > diskSize) {
            return DiskCheck{DiskProblem::TrackOutsideDisk, track};
        }
        if (entry > 0 && entry < FirstTrackOffset) {
            return DiskCheck{DiskProblem::TrackInHeader, track};
        }
    }
    return DiskCheck{DiskProblem::Plausible, -1};
}

}  // namespace

DiskCheck detail::ReaderCore::CheckDisk() const noexcept {
    if (!HasDisk()) {
        return DiskCheck{DiskProblem::NoDisk, -1};
    }
    const std::uint32_t field = GetDiskSizeField();
    const DiskCheck size = CheckSize(diskOffset, field, file.Size());
    return size.problem != DiskProblem::Plausible ? size : CheckTracks(trackOffsets, field);
}

}  // namespace quendarix
