#include "d88_reader.h"

#include <climits>
#include <cstring>

namespace quendarix {

namespace {

// A sector record as a walk sees it: its 16 header bytes, valid until the
// walk moves on, and where and how long its data are.
struct Record {
    const std::uint8_t* header;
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

// The wanted ID as a header stores it. False when a value lies outside 0 to
// 255: such an ID is never stored, so nothing can match it.
bool StoredId(int c, int h, int r, int n, std::uint8_t id[SectorIdSize]) {
    const int values[SectorIdSize] = {c, h, r, n};
    for (int i = 0; i < SectorIdSize; ++i) {
        if (values[i] < 0 || values[i] > 255) {
            return false;
        }
        id[i] = static_cast<std::uint8_t>(values[i]);
    }
    return true;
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

// A window onto the file that walks read through: the bytes at offsets
// [start, start + length) are held in `block`, and the stream stands at
// start + length. Headers are parsed where they lie in the block, so a walk
// costs no stream call per record, and the walks of one run of sectors share
// the window, so a track that lies inside it is read from the file once.
class FileWindow {
public:
    explicit FileWindow(std::FILE* stream) : stream(stream) {}

    // The count bytes at offset (count at most WindowSize), reading on from
    // the stream as needed, or seeking when offset lies behind the window or
    // far ahead of it. Null when the file ends before them. The bytes stay
    // valid until the next call.
    const std::uint8_t* Fetch(std::int64_t offset, int count) {
        if (offset >= start && offset + count <= start + length) {
            return block + (offset - start);
        }
        return Refill(offset, count);
    }

    // Copies count bytes from offset into buffer, reading what the window
    // does not hold from the stream. Returns the number of bytes copied,
    // short at the end of the file.
    int CopyOut(std::int64_t offset, std::uint8_t* buffer, int count);

private:
    // Large enough for several tracks of common formats, which then need one
    // read for all the walks of a run through them.
    static constexpr int WindowSize = 32768;

    const std::uint8_t* Refill(std::int64_t offset, int count);
    bool Seek(std::int64_t offset);
    // Appends what the stream gives to the block; false when it gives nothing.
    bool ReadMore();

    std::FILE* stream;
    bool positioned = false;
    std::int64_t start = 0;
    int length = 0;
    std::uint8_t block[WindowSize];
};

bool FileWindow::Seek(std::int64_t offset) {
    positioned = SeekTo(stream, offset);
    start = offset;
    length = 0;
    return positioned;
}

bool FileWindow::ReadMore() {
    const std::size_t got =
        std::fread(block + length, 1, static_cast<std::size_t>(WindowSize - length), stream);
    if (got == 0) {
        std::clearerr(stream);
        return false;
    }
    length += static_cast<int>(got);
    return true;
}

const std::uint8_t* FileWindow::Refill(std::int64_t offset, int count) {
    for (;;) {
        const std::int64_t end = start + length;
        if (offset >= start && offset + count <= end) {
            return block + (offset - start);
        }
        if (!positioned || offset < start || offset - end >= WindowSize) {
            if (!Seek(offset)) {
                return nullptr;
            }
        } else if (offset >= end) {
            // Read through the few bytes up to offset rather than seek.
            start = end;
            length = 0;
        } else {
            // Keep the bytes from offset on and read on after them.
            const int kept = static_cast<int>(end - offset);
            std::memmove(block, block + (offset - start), static_cast<std::size_t>(kept));
            start = offset;
            length = kept;
        }
        if (!ReadMore()) {
            return nullptr;
        }
    }
}

int FileWindow::CopyOut(std::int64_t offset, std::uint8_t* buffer, int count) {
    const std::int64_t end = start + length;
    int copied = 0;
    if (positioned && offset >= start && offset <= end) {
        copied = end - offset < count ? static_cast<int>(end - offset) : count;
        std::memcpy(buffer, block + (offset - start), static_cast<std::size_t>(copied));
        if (copied == count) {
            return count;
        }
    } else if (!Seek(offset)) {
        return 0;
    }
    // The stream stands at offset + copied; the rest goes straight to buffer.
    const std::size_t rest =
        std::fread(buffer + copied, 1, static_cast<std::size_t>(count - copied), stream);
    if (std::ferror(stream)) {
        std::clearerr(stream);
    }
    start = offset + copied + static_cast<std::int64_t>(rest);
    length = 0;
    return copied + static_cast<int>(rest);
}

// Walks the sector records of a track in stored order, from its first one.
// The walk ends at a header whose sector count is 0 (an unusable track), after
// the last record of the track, at a header cut short by the end of the file,
// and at the largest file offset the reader handles.
class TrackWalk {
public:
    TrackWalk(FileWindow& window, std::int64_t trackStart) : window(window), next(trackStart) {}

    // Moves to the next record; false when the walk is over.
    bool Next(Record* record) {
        if (finished || next > MaxFileOffset - SectorHeaderSize + 1) {
            return false;
        }
        const std::uint8_t* header = window.Fetch(next, SectorHeaderSize);
        const int sectorCount = header != nullptr ? ReadLe16(header + SectorCountOffset) : 0;
        if (sectorCount == 0) {
            finished = true;
            return false;
        }
        record->header = header;
        record->dataSize = ReadLe16(header + SectorDataSizeOffset);
        record->dataOffset = next + SectorHeaderSize;
        next = record->dataOffset + record->dataSize;
        finished = IsLastRecord(index, sectorCount);
        ++index;
        return true;
    }

    // Copies count bytes of a record's data, fewer at the end of the file.
    int ReadData(const Record& record, std::uint8_t* buffer, int count) {
        return window.CopyOut(record.dataOffset, buffer, count);
    }

private:
    FileWindow& window;
    std::int64_t next;
    int index = 0;
    bool finished = false;
};

// Reads at most maxLength bytes of the sector with the stored ID `id` from
// the track whose records start at trackStart.
int ReadFromTrack(FileWindow& window, std::int64_t trackStart, const std::uint8_t* id,
                  std::uint8_t* buffer, int maxLength) {
    TrackWalk walk(window, trackStart);
    Record record{};
    while (walk.Next(&record)) {
        if (std::memcmp(record.header + SectorIdOffset, id, SectorIdSize) == 0) {
            const int length = record.dataSize < maxLength ? record.dataSize : maxLength;
            return length > 0 ? walk.ReadData(record, buffer, length) : 0;
        }
    }
    return 0;
}

}  // namespace

D88Reader::D88Reader() noexcept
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

D88Reader::~D88Reader() noexcept {
    Close();
}

void D88Reader::Close() noexcept {
    if (stream != nullptr) {
        std::fclose(stream);
        stream = nullptr;
    }
    diskCount = 0;
    ClearSelection();
}

void D88Reader::ClearSelection() noexcept {
    diskIndex = -1;
    diskOffset = -1;
    diskSize = 0;
    mediaType = -1;
    std::memset(trackOffsets, 0, sizeof trackOffsets);
    std::memset(diskName, 0, sizeof diskName);
}

bool D88Reader::Open(const char* path) noexcept {
    Close();
    return path == nullptr || OpenStream(std::fopen(path, "rb"));
}

#ifdef _WIN32
bool D88Reader::Open(const wchar_t* path) noexcept {
    Close();
    return path == nullptr || OpenStream(_wfopen(path, L"rb"));
}
#endif

// Takes over a freshly opened stream and finds the disks in it. The walks
// read through a window of their own, a block at a time, so the stream keeps
// no buffer: each block then costs one read, with no second copy.
bool D88Reader::OpenStream(std::FILE* opened) noexcept {
    stream = opened;
    if (stream == nullptr) {
        return false;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return ScanDisks();
}

// Finds where each disk starts: disk 0 at offset 0, each next one where the
// disk size of the one before ends. A disk counts when its whole header can be
// read. An offset outside 0 to 2^31 - 1 ends the scan. Fails, and closes the
// reader, when the file cannot be read.
bool D88Reader::ScanDisks() noexcept {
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

bool D88Reader::SelectDisk(int index) noexcept {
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

void D88Reader::SetSectorRange(int first, int last) noexcept {
    firstSector = first;
    lastSector = last;
}

// The file offset of the first record of a track of the selected disk, when
// the track is present and that offset is one the reader can seek to.
bool D88Reader::FindTrackStart(int track, std::int64_t* start) const noexcept {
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
                          int maxLength) noexcept {
    std::uint8_t id[SectorIdSize];
    std::int64_t start = 0;
    if (maxLength <= 0 || !StoredId(c, h, r, n, id) || !FindTrackStart(track, &start)) {
        return 0;
    }
    FileWindow window(stream);
    return ReadFromTrack(window, start, id, buffer, maxLength);
}

// Reads each sector of the run as ReadSector does, walking its track from the
// first record, but through one window for the whole run.
int D88Reader::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                           int length) noexcept {
    if (length <= 0 || !IsSizeCode(n)) {
        return 0;
    }
    FileWindow window(stream);
    SectorPosition position{track, c, h, r, n};
    int chunk = NominalSectorLength(n);
    int done = 0;
    while (done < length) {
        if (length - done < chunk) {
            chunk = length - done;
        }
        std::uint8_t id[SectorIdSize];
        std::int64_t start = 0;
        if (!StoredId(position.c, position.h, position.r, position.n, id) ||
            !FindTrackStart(position.track, &start) ||
            ReadFromTrack(window, start, id, buffer + done, chunk) < chunk) {
            return done;
        }
        done += chunk;
        position = NextInRun(position);
    }
    return done;
}

int D88Reader::ReadSectorIds(int track, std::uint8_t* buffer, int length) noexcept {
    std::int64_t start = 0;
    if (!FindTrackStart(track, &start)) {
        return 0;
    }
    FileWindow window(stream);
    TrackWalk walk(window, start);
    Record record{};
    int written = 0;
    while (length - written >= SectorIdSize && walk.Next(&record)) {
        std::memcpy(buffer + written, record.header + SectorIdOffset, SectorIdSize);
        written += SectorIdSize;
    }
    return written;
}

SectorPosition D88Reader::NextInRun(const SectorPosition& position) const noexcept {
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
