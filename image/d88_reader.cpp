#include "d88_reader.h"

#include <climits>
#include <cstring>

namespace quendarix {

namespace {

// What the walk takes from one sector header.
struct SectorHeader {
    int c;
    int h;
    int r;
    int n;
    int sectorCount;
    int dataSize;
    std::int64_t dataOffset;
};

// A track table entry names a track when it lies inside the disk: 0 marks an
// absent track, a negative one cannot be an offset, and one beyond the disk
// size points outside the disk. An entry equal to the disk size counts.
bool IsTrackPresent(std::int32_t entry, std::int32_t diskSize) {
    return entry > 0 && entry <= diskSize;
}

// The walk through a track stops after the header whose sector count says
// that it is the last record of its track. Counts that disagree from header
// to header cannot carry the walk on: it never goes beyond the count of the
// header it stands on, so no walk visits more than 65535 headers.
bool IsLastRecord(int index, int sectorCount) {
    return index >= sectorCount - 1;
}

bool HasId(const SectorHeader& header, int c, int h, int r, int n) {
    return header.c == c && header.h == h && header.r == r && header.n == n;
}

// One more, without overflowing: a value that large never names a sector.
int StepUp(int value) {
    return value < INT_MAX ? value + 1 : value;
}

bool SeekTo(std::FILE* stream, std::int64_t offset) {
    if (offset < 0 || offset > MaxFileOffset) {
        return false;
    }
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads up to length bytes at offset. Returns the number of bytes read, which
// is short at the end of the file, or -1 when the stream cannot seek there or
// fails to read.
int ReadAt(std::FILE* stream, std::int64_t offset, std::uint8_t* buffer, int length) {
    if (!SeekTo(stream, offset)) {
        return -1;
    }
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(length), stream);
    if (got < static_cast<std::size_t>(length) && std::ferror(stream)) {
        std::clearerr(stream);
        return -1;
    }
    return static_cast<int>(got);
}

// Walks the sector records of a track in stored order, from its first one.
// The walk ends at a header whose sector count is 0 (an unusable track), after
// the last record of the track, at a header cut short by the end of the file,
// and at the largest file offset the reader handles.
class TrackWalk {
  public:
    TrackWalk(std::FILE* stream, std::int64_t start) : stream(stream), next(start) {}

    // Reads the next header; false when the walk is over.
    bool Next(SectorHeader* header);

  private:
    std::FILE* stream;
    std::int64_t next;
    int index = 0;
    bool finished = false;
};

bool TrackWalk::Next(SectorHeader* header) {
    if (finished) {
        return false;
    }
    finished = true;
    std::uint8_t bytes[SectorHeaderSize];
    if (ReadAt(stream, next, bytes, SectorHeaderSize) != SectorHeaderSize) {
        return false;
    }
    header->sectorCount = ReadLe16(bytes + SectorCountOffset);
    if (header->sectorCount == 0) {
        return false;
    }
    header->c = bytes[SectorCylinderOffset];
    header->h = bytes[SectorHeadOffset];
    header->r = bytes[SectorRecordOffset];
    header->n = bytes[SectorSizeCodeOffset];
    header->dataSize = ReadLe16(bytes + SectorDataSizeOffset);
    header->dataOffset = next + SectorHeaderSize;
    next = header->dataOffset + header->dataSize;
    finished = IsLastRecord(index, header->sectorCount);
    ++index;
    return true;
}

}  // namespace

D88Reader::D88Reader()
    : stream(nullptr),
      diskIndex(-1),
      diskCount(0),
      firstSector(1),
      lastSector(16),
      diskOffsets(),
      diskSize(0),
      diskOffset(-1),
      trackOffsets(),
      mediaType(-1),
      diskName() {}

D88Reader::~D88Reader() {
    Close();
}

void D88Reader::Close() {
    if (stream != nullptr) {
        std::fclose(stream);
        stream = nullptr;
    }
    diskCount = 0;
    ClearSelection();
}

void D88Reader::ClearSelection() {
    diskIndex = -1;
    diskOffset = -1;
    diskSize = 0;
    mediaType = -1;
    std::memset(trackOffsets, 0, sizeof trackOffsets);
    std::memset(diskName, 0, sizeof diskName);
}

bool D88Reader::Open(const char* path) {
    Close();
    if (path == nullptr) {
        return true;
    }
    stream = std::fopen(path, "rb");
    return ScanDisks();
}

#ifdef _WIN32
bool D88Reader::Open(const wchar_t* path) {
    Close();
    if (path == nullptr) {
        return true;
    }
    stream = _wfopen(path, L"rb");
    return ScanDisks();
}
#endif

// Finds where each disk starts: disk 0 at offset 0, each next one where the
// disk size of the one before ends. A disk counts when its whole header can be
// read. An offset outside 0 to 2^31 - 1 ends the scan. Fails, and closes the
// reader, when there is no stream or the file cannot be read.
bool D88Reader::ScanDisks() {
    if (stream == nullptr) {
        return false;
    }
    std::uint8_t header[ImageHeaderSize];
    std::int64_t offset = 0;
    while (diskCount < MaxDisks && offset >= 0 && offset <= MaxFileOffset) {
        const int got = ReadAt(stream, offset, header, ImageHeaderSize);
        if (got < 0) {
            Close();
            return false;
        }
        if (got < ImageHeaderSize) {
            break;
        }
        diskOffsets[diskCount] = static_cast<std::int32_t>(offset);
        offset += ReadLe32(header + DiskSizeOffset);
        ++diskCount;
    }
    return true;
}

bool D88Reader::SelectDisk(int index) {
    if (stream == nullptr) {
        return false;
    }
    ClearSelection();
    if (index < 0 || index >= diskCount) {
        return false;
    }
    std::uint8_t header[ImageHeaderSize];
    if (ReadAt(stream, diskOffsets[index], header, ImageHeaderSize) != ImageHeaderSize) {
        return false;
    }
    for (int track = 0; track < MaxTracks; ++track) {
        trackOffsets[track] = ReadLe32(header + TrackTableOffset + TrackEntrySize * track);
    }
    diskSize = ReadLe32(header + DiskSizeOffset);
    mediaType = header[MediaTypeOffset];
    for (int i = 0; i < DiskNameSize && header[DiskNameOffset + i] != 0; ++i) {
        diskName[i] = static_cast<char>(header[DiskNameOffset + i]);
    }
    diskOffset = diskOffsets[index];
    diskIndex = index;
    return true;
}

void D88Reader::SetSectorRange(int first, int last) {
    firstSector = first;
    lastSector = last;
}

// The file offset of the first record of a track of the selected disk, when
// the track is present and that offset is one the reader can seek to.
bool D88Reader::FindTrackStart(int track, std::int64_t* start) const {
    if (stream == nullptr || diskIndex < 0 || track < 0 || track >= MaxTracks) {
        return false;
    }
    if (!IsTrackPresent(trackOffsets[track], diskSize)) {
        return false;
    }
    *start = static_cast<std::int64_t>(diskOffset) + trackOffsets[track];
    return *start <= MaxFileOffset;
}

int D88Reader::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                          int maxLength) {
    std::int64_t start = 0;
    if (maxLength <= 0 || !FindTrackStart(track, &start)) {
        return 0;
    }
    TrackWalk walk(stream, start);
    SectorHeader header{};
    while (walk.Next(&header)) {
        if (HasId(header, c, h, r, n)) {
            const int length = header.dataSize < maxLength ? header.dataSize : maxLength;
            if (length == 0) {
                return 0;
            }
            const int got = ReadAt(stream, header.dataOffset, buffer, length);
            return got > 0 ? got : 0;
        }
    }
    return 0;
}

int D88Reader::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                           int length) {
    if (length <= 0 || !IsSizeCode(n)) {
        return 0;
    }
    SectorPosition position{track, c, h, r, n};
    int chunk = NominalSectorLength(n);
    int done = 0;
    while (done < length) {
        if (length - done < chunk) {
            chunk = length - done;
        }
        const int got = ReadSector(position.track, position.c, position.h, position.r, position.n,
                                   buffer + done, chunk);
        if (got < chunk) {
            return done;
        }
        done += chunk;
        position = NextInRun(position);
    }
    return done;
}

int D88Reader::ReadSectorIds(int track, std::uint8_t* buffer, int length) {
    std::int64_t start = 0;
    if (!FindTrackStart(track, &start)) {
        return 0;
    }
    TrackWalk walk(stream, start);
    SectorHeader header{};
    int written = 0;
    while (length - written >= SectorIdSize && walk.Next(&header)) {
        buffer[written] = static_cast<std::uint8_t>(header.c);
        buffer[written + 1] = static_cast<std::uint8_t>(header.h);
        buffer[written + 2] = static_cast<std::uint8_t>(header.r);
        buffer[written + 3] = static_cast<std::uint8_t>(header.n);
        written += SectorIdSize;
    }
    return written;
}

SectorPosition D88Reader::NextInRun(const SectorPosition& position) const {
    SectorPosition next = position;
    if (position.r != lastSector) {
        next.r = StepUp(position.r);
        return next;
    }
    next.track = StepUp(position.track);
    if (position.h == 0) {
        next.h = 1;
    } else {
        next.h = 0;
        next.c = StepUp(position.c);
    }
    next.r = firstSector;
    return next;
}

}  // namespace quendarix
