#include "reader_core.h"

#include <climits>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

#include "file_window.h"
#include "read_stops.h"
#include "sector_finder.h"
#include "track_table.h"
#include "track_walk.h"

namespace quendarix {

namespace {

// A track table entry names a track when it lies inside the disk: 0 marks an
// absent track, a negative one cannot be an offset, and one beyond the disk
// size points outside the disk. An entry equal to the disk size counts.
bool EntryNamesTrack(std::int32_t entry, std::int32_t diskSize) {
    return entry > 0 && entry <= diskSize;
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

// How copying a sector's data ended. `limit` is the most the caller takes
// (a run's chunk, ReadSector's maxLength) and `wanted` what makes the sector
// whole (the chunk; maxLength capped at the nominal length): data cut short
// by a failed read or the end of the file, a sector that stores fewer bytes
// than wanted, or complete.
ReadStop CopyStop(int readError, int dataSize, int limit, int wanted, int copied) {
    const int stored = dataSize < limit ? dataSize : limit;
    if (copied < stored) {
        return readError != 0 ? ReadStop::ReadError : ReadStop::EndOfFile;
    }
    return copied < wanted ? ReadStop::StoredShort : ReadStop::Complete;
}

constexpr SectorPosition NoPosition{-1, -1, -1, -1, -1};

// Copies at most maxLength bytes of the sector's data.
int CopySector(FileWindow& window, const SectorData& data, std::uint8_t* buffer, int maxLength) {
    const int length = data.size < maxLength ? data.size : maxLength;
    return length > 0 ? window.CopyOut(data.offset, buffer, length) : 0;
}

}  // namespace

detail::ReaderCore::ReaderCore() noexcept
    : diskIndex(-1),
      diskCount(0),
      firstSector(1),
      lastSector(16),
      diskOffsets(),
      diskSize(0),
      diskSizeField(0),
      ignoreSizeField(false),
      diskOffset(-1),
      trackOffsets(),
      mediaType(-1),
      diskName(),
      writeProtect(-1),
      flaggedCount(0),
      firstFlagged(),
      readStop(ReadStop::NoDisk),
      stoppedSize(-1),
      stopPosition(NoPosition),
      partialBytes(0),
      lastCall(Call::NoCall),
      lastArgument(0),
      lastResult(0),
      lastPath(),
      description() {}

detail::ReaderCore::~ReaderCore() noexcept {
    CloseFile();
}

detail::ReaderCore::ReaderCore(ReaderCore&& other) noexcept : ReaderCore() {
    TakeFrom(other);
}

detail::ReaderCore& detail::ReaderCore::operator=(ReaderCore&& other) noexcept {
    if (this != &other) {
        CloseFile();
        TakeFrom(other);
    }
    return *this;
}

// The window's bytes and the memo's walks are forgotten where the file, the
// disk or what the file holds may have changed.
void detail::ReaderCore::ForgetReads() noexcept {
    block.length = 0;
    memo.start = -1;
    trackIndex.Forget();
}

// Takes every field over but the window, the memo and the track index, which
// start empty; the other
// reader is left closed, as Open(nullptr) leaves it.
void detail::ReaderCore::TakeFrom(ReaderCore& other) noexcept {
    file = std::move(other.file);
    diskIndex = other.diskIndex;
    diskCount = other.diskCount;
    firstSector = other.firstSector;
    lastSector = other.lastSector;
    std::memcpy(diskOffsets, other.diskOffsets, sizeof diskOffsets);
    diskSize = other.diskSize;
    diskSizeField = other.diskSizeField;
    ignoreSizeField = other.ignoreSizeField;
    diskOffset = other.diskOffset;
    std::memcpy(trackOffsets, other.trackOffsets, sizeof trackOffsets);
    mediaType = other.mediaType;
    std::memcpy(diskName, other.diskName, sizeof diskName);
    writeProtect = other.writeProtect;
    flaggedCount = other.flaggedCount;
    firstFlagged = other.firstFlagged;
    readStop = other.readStop;
    stoppedSize = other.stoppedSize;
    stopPosition = other.stopPosition;
    partialBytes = other.partialBytes;
    lastCall = other.lastCall;
    lastArgument = other.lastArgument;
    lastResult = other.lastResult;
    std::memcpy(lastPath, other.lastPath, sizeof lastPath);
    ForgetReads();
    other.CloseFile();
    other.NoteCall(Call::Close, 0, 1);
}

void detail::ReaderCore::NoteCall(Call call, int argument, int result) noexcept {
    lastCall = call;
    lastArgument = argument;
    lastResult = result;
}

// The path as given, cut to fit; a cut path ends in "...". On Windows a
// narrow path is in the ANSI code page, as CreateFileA takes it, and is kept
// as UTF-8 like a wide one, so that the words are UTF-8 whichever call
// opened the file.
void detail::ReaderCore::NotePath(const char* path) noexcept {
#ifdef _WIN32
    constexpr int MaxConverted = 1024;
    wchar_t wide[MaxConverted];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MaxConverted) > 0) {
        NotePath(wide);
        return;
    }
#endif
    std::size_t length = 0;
    while (path[length] != '\0' && length < sizeof lastPath - 1) {
        lastPath[length] = path[length];
        ++length;
    }
    lastPath[length] = '\0';
    if (path[length] != '\0') {
        std::memcpy(lastPath + sizeof lastPath - 4, "...", 4);
    }
}

#ifdef _WIN32
// A UTF-16 path is kept as UTF-8, cut to fit.
void detail::ReaderCore::NotePath(const wchar_t* path) noexcept {
    std::size_t at = 0;
    for (std::size_t i = 0; path[i] != L'\0'; ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(path[i]);
        if (code >= 0xD800 && code < 0xDC00 && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) +
                   (static_cast<std::uint16_t>(path[i + 1]) - 0xDC00);
            ++i;
        }
        char bytes[4];
        int count = 1;
        if (code < 0x80) {
            bytes[0] = static_cast<char>(code);
        } else if (code < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
            count = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
            count = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
            count = 4;
        }
        if (at + static_cast<std::size_t>(count) >= sizeof lastPath - 4) {
            std::memcpy(lastPath + at, "...", 4);
            return;
        }
        std::memcpy(lastPath + at, bytes, static_cast<std::size_t>(count));
        at += static_cast<std::size_t>(count);
    }
    lastPath[at] = '\0';
}
#endif

// Closing changes only the stream, the disk count, the media type and the
// disk index; the selected disk's offset, size, track table and name stay.
// The error is cleared first, so that afterwards it names only a failure of
// the close itself.
bool detail::ReaderCore::CloseFile() noexcept {
    ForgetReads();
    file.ClearError();
    const bool closed = file.Close();
    diskCount = 0;
    mediaType = -1;
    writeProtect = -1;
    diskIndex = -1;
    Stop(ReadStop::NoDisk, 0);
    return closed;
}

bool detail::ReaderCore::Close() noexcept {
    const bool closed = CloseFile();
    NoteCall(Call::Close, 0, closed ? 1 : 0);
    return closed;
}

int detail::ReaderCore::ReadImageBytes(std::int64_t offset, std::uint8_t* buffer,
                                       int count) noexcept {
    if (buffer == nullptr && count > 0) {
        return -1;
    }
    return file.ReadAt(offset, buffer, count);
}

std::int64_t detail::ReaderCore::GetCurrentImageSize() noexcept {
    return file.CurrentSize();
}

void detail::ReaderCore::ClearSelection() noexcept {
    diskIndex = -1;
    diskOffset = -1;
    diskSize = 0;
    diskSizeField = 0;
    mediaType = -1;
    writeProtect = -1;
    std::memset(diskName, 0, sizeof diskName);
}

bool detail::ReaderCore::Open(const char* path) noexcept {
    if (path == nullptr) {
        return Close();
    }
    ForgetReads();
    Stop(ReadStop::NoDisk, 0);
    NotePath(path);
    const bool opened = file.Open(path) && ScanDisks();
    NoteCall(Call::Open, 0, opened ? 1 : 0);
    return opened;
}

bool detail::ReaderCore::OpenMemory(const void* data, std::size_t size) noexcept {
    ForgetReads();
    Stop(ReadStop::NoDisk, 0);
    const bool opened =
        file.OpenMemory(static_cast<const std::uint8_t*>(data), size) && ScanDisks();
    NoteCall(Call::OpenMemory, size > INT_MAX ? INT_MAX : static_cast<int>(size), opened ? 1 : 0);
    return opened;
}

#ifdef _WIN32
bool detail::ReaderCore::Open(const wchar_t* path) noexcept {
    if (path == nullptr) {
        return Close();
    }
    ForgetReads();
    Stop(ReadStop::NoDisk, 0);
    NotePath(path);
    const bool opened = file.Open(path) && ScanDisks();
    NoteCall(Call::Open, 0, opened ? 1 : 0);
    return opened;
}
#endif

// Finds where each disk starts: disk 0 at offset 0, each next one where the
// disk size of the one before ends. A disk counts when its whole header can be
// read. An offset outside 0 to 2^31 - 1 ends the scan, and so does a read
// error on a later disk's header: the disks before it stay usable, and the
// error stays for GetReadError. A read error on the first header fails the
// open; the file is closed and every other field keeps its value.
bool detail::ReaderCore::ScanDisks() noexcept {
    std::uint8_t header[ImageHeaderSize];
    std::int32_t found[MaxDisks];
    int count = 0;
    std::int64_t offset = 0;
    while (count < MaxDisks && offset >= 0 && offset <= MaxFileOffset) {
        const int got = file.ReadAt(offset, header, ImageHeaderSize);
        if (got < ImageHeaderSize) {
            break;
        }
        found[count] = static_cast<std::int32_t>(offset);
        ++count;
        // A size that does not reach past its own header leaves no room for
        // a next disk: it would start inside this one's header.
        const std::int32_t size = ReadLe32(header + DiskSizeOffset);
        if (size < ImageHeaderSize) {
            break;
        }
        offset += size;
    }
    if (count == 0 && file.Error() != 0) {
        file.Close();
        return false;
    }
    diskCount = count;
    std::memcpy(diskOffsets, found, sizeof(std::int32_t) * static_cast<std::size_t>(count));
    // No disk is selected until SelectDisk: reads fail rather than use the
    // earlier disk's track table against this file.
    diskIndex = -1;
    return true;
}

// The track table is not cleared: a disk size of 0 leaves none of its
// entries present, and no read runs without a selected disk.
bool detail::ReaderCore::SelectDisk(int index) noexcept {
    const bool selected = LoadDisk(index);
    NoteCall(Call::SelectDisk, index, selected ? 1 : 0);
    return selected;
}

// The disk size the rules take: the field, or where it is to be ignored the
// extent the file holds from the disk's header (the largest 32-bit size at
// most), when the file's size is known.
std::int32_t detail::ReaderCore::SizeByRules(std::int32_t offset) const noexcept {
    const std::int64_t fileSize = file.Size();
    if (!ignoreSizeField || fileSize < 0) {
        return diskSizeField;
    }
    const std::int64_t extent = fileSize - offset;
    constexpr std::int64_t Largest = 0x7FFFFFFF;
    return static_cast<std::int32_t>(extent < Largest ? extent : Largest);
}

bool detail::ReaderCore::LoadDisk(int index) noexcept {
    if (!file.IsOpen()) {
        Stop(ReadStop::NoDisk, 0);
        return false;
    }
    file.ClearError();
    ClearSelection();
    ForgetReads();
    if (index < 0 || index >= diskCount) {
        Stop(ReadStop::NoSuchDisk, 0);
        return false;
    }
    std::uint8_t header[ImageHeaderSize];
    if (file.ReadAt(diskOffsets[index], header, ImageHeaderSize) != ImageHeaderSize) {
        Stop(file.Error() != 0 ? ReadStop::ReadError : ReadStop::EndOfFile, 0);
        return false;
    }
    for (int track = 0; track < MaxTracks; ++track) {
        trackOffsets[track] = ReadLe32(header + TrackTableOffset + TrackEntrySize * track);
    }
    // The table ends where its first track begins: what lies beyond are
    // that track's bytes, not entries.
    for (int track = TrackTableEntries(trackOffsets); track < MaxTracks; ++track) {
        trackOffsets[track] = 0;
    }
    diskSizeField = ReadLe32(header + DiskSizeOffset);
    diskSize = SizeByRules(diskOffsets[index]);
    mediaType = header[MediaTypeOffset];
    writeProtect = header[WriteProtectOffset];
    for (int i = 0; i < DiskNameSize && header[DiskNameOffset + i] != 0; ++i) {
        diskName[i] = static_cast<char>(header[DiskNameOffset + i]);
    }
    diskOffset = diskOffsets[index];
    diskIndex = index;
    Stop(ReadStop::Complete, 0);
    return true;
}

void detail::ReaderCore::SetSectorRange(int first, int last) noexcept {
    firstSector = first;
    lastSector = last;
}

bool detail::ReaderCore::StartRequest() noexcept {
    if (!file.IsOpen() || diskIndex < 0) {
        return false;
    }
    file.ClearError();
    return true;
}

// The end of the selected disk, which no record of it may pass: a walk or a
// sector's data that would is cut there, as by the end of the file. A disk
// after the first may reach beyond the largest offset the reader reads: it
// ends there.
std::int64_t detail::ReaderCore::DiskEnd() const noexcept {
    const std::int64_t end = static_cast<std::int64_t>(diskOffset) + diskSize;
    return end < MaxFileOffset + 1 ? end : MaxFileOffset + 1;
}

// Where the selected disk's stored bytes end: at the disk's end or the
// file's (when its size is known), the first of them.
std::int64_t detail::ReaderCore::DataEnd() const noexcept {
    const std::int64_t end = DiskEnd();
    const std::int64_t fileSize = file.Size();
    return fileSize >= 0 && fileSize < end ? fileSize : end;
}

int detail::ReaderCore::GetStoredDataSize(const SectorRecord& record) const noexcept {
    if (!HasDisk()) {
        return -1;
    }
    const std::int64_t dataOffset = record.headerOffset + SectorHeaderSize;
    const std::int64_t room = DataEnd() - dataOffset;
    if (room <= 0) {
        return 0;
    }
    return room < record.dataSize ? static_cast<int>(room) : record.dataSize;
}

// The file offset of the first record of a track of the selected disk, when
// the track is present and that offset is one the reader can read at.
bool detail::ReaderCore::FindTrackStart(int track, std::int64_t* start) const noexcept {
    if (track < 0 || track >= MaxTracks || !EntryNamesTrack(trackOffsets[track], diskSize)) {
        return false;
    }
    *start = static_cast<std::int64_t>(diskOffset) + trackOffsets[track];
    return *start <= MaxFileOffset;
}

// How far a track's bytes likely reach: to the next track's start in the
// file, or the disk's end. Only how much to read where a walk jumps to the
// track depends on it.
int detail::ReaderCore::TrackExtent(int track) const noexcept {
    const std::int32_t entry = trackOffsets[track];
    std::int32_t next = diskSize;
    for (const std::int32_t other : trackOffsets) {
        if (other > entry && other < next && EntryNamesTrack(other, diskSize)) {
            next = other;
        }
    }
    return next > entry ? next - entry : 0;
}

// A sector the track index cannot tell, found by a finder, which indexes the
// track where it is yet to be. Kept apart so that an indexed sector's read
// costs no finder on the stack.
bool detail::ReaderCore::FindUnindexed(FileWindow& window, int track, std::int64_t start,
                                       const std::uint8_t* id, SectorData* data) noexcept {
    SectorFinder finder(window, memo, trackIndex);
    const bool found = finder.Find(track, start, IndexExtent(track), id, data);
    lastWalkCutShort = finder.WalkCutShort();
    return found;
}

// The extent, where the track's index is yet to be made (the only time it
// is asked for).
int detail::ReaderCore::IndexExtent(int track) const noexcept {
    return trackIndex.states[track] == TrackIndex::Unknown ? TrackExtent(track) : 0;
}

void detail::ReaderCore::NoteCopied(const SectorPosition& position, std::uint8_t status) noexcept {
    const SectorStatus recorded = static_cast<SectorStatus>(status);
    if (!IsFlaggedStatus(recorded)) {
        return;
    }
    if (flaggedCount == 0) {
        firstFlagged =
            FlaggedSector{position.track, position.c, position.h, position.r, position.n, recorded};
    }
    ++flaggedCount;
}

int detail::ReaderCore::Stop(ReadStop stop, int result, int storedSize) noexcept {
    readStop = stop;
    stoppedSize = storedSize;
    return result;
}

bool detail::ReaderCore::IsTrackPresent(int track) const noexcept {
    std::int64_t start = 0;
    return HasDisk() && FindTrackStart(track, &start);
}

int detail::ReaderCore::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                                   int maxLength) noexcept {
    stopPosition = SectorPosition{track, c, h, r, n};
    const int copied = FindAndCopySector(buffer, maxLength);
    NoteCall(Call::ReadSector, maxLength, copied);
    return copied;
}

// ReadSector of the sector stopPosition names.
int detail::ReaderCore::FindAndCopySector(std::uint8_t* buffer, int maxLength) noexcept {
    flaggedCount = 0;
    partialBytes = 0;
    std::uint8_t id[SectorIdSize];
    std::int64_t start = 0;
    const int track = stopPosition.track;
    const int n = stopPosition.n;
    if (!StartRequest()) {
        return Stop(ReadStop::NoDisk, 0);
    }
    if (maxLength <= 0 || MissingBuffer(buffer, maxLength)) {
        return Stop(ReadStop::BadArgument, 0);
    }
    if (!FindTrackStart(track, &start)) {
        return Stop(ReadStop::TrackAbsent, 0);
    }
    if (!StoredId(stopPosition.c, stopPosition.h, stopPosition.r, n, id)) {
        return Stop(ReadStop::NotFound, 0);
    }
    FileWindow window(file, block, DiskEnd());
    SectorData data{};
    // A sector of a track indexed before is found without a finder.
    const TrackIndex::Entry* entry = nullptr;
    const TrackIndex::Look look = trackIndex.Find(track, IdKey(id), &entry);
    if (look == TrackIndex::Look::Found) {
        data = SectorData{entry->dataOffset, entry->dataSize, entry->status};
    } else if (look == TrackIndex::Look::NotThere) {
        return Stop(WalkStop(file.Error(), false), 0);
    } else if (!FindUnindexed(window, track, start, id, &data)) {
        return Stop(WalkStop(file.Error(), lastWalkCutShort), 0);
    }
    const int copied = CopySector(window, data, buffer, maxLength);
    if (copied > 0) {
        NoteCopied(stopPosition, data.status);
    }
    const ReadStop stop =
        CopyStop(file.Error(), data.size, maxLength, NominalSectorLengthUpTo(n, maxLength), copied);
    return Stop(stop, copied, stop == ReadStop::Complete ? -1 : data.size);
}

// Reads each sector of the run as ReadSector would find it, through one
// window and one finder for the whole run: each track is walked once.
int detail::ReaderCore::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                                    int length) noexcept {
    stopPosition = SectorPosition{track, c, h, r, n};
    const int done = ReadRun(buffer, length);
    NoteCall(Call::ReadSectors, length, done);
    return done;
}

// ReadSectors from the sector stopPosition names.
int detail::ReaderCore::ReadRun(std::uint8_t* buffer, int length) noexcept {
    flaggedCount = 0;
    partialBytes = 0;
    const int n = stopPosition.n;
    if (!StartRequest()) {
        return Stop(ReadStop::NoDisk, 0);
    }
    if (length <= 0 || !IsSizeCode(n) || MissingBuffer(buffer, length)) {
        return Stop(ReadStop::BadArgument, 0);
    }
    FileWindow window(file, block, DiskEnd());
    SectorFinder finder(window, memo, trackIndex);
    int chunk = NominalSectorLength(n);
    int done = 0;
    while (done < length) {
        if (length - done < chunk) {
            chunk = length - done;
        }
        const SectorPosition position = stopPosition;
        std::uint8_t id[SectorIdSize];
        std::int64_t start = 0;
        SectorData data{};
        if (!FindTrackStart(position.track, &start)) {
            return Stop(ReadStop::TrackAbsent, done);
        }
        if (!StoredId(position.c, position.h, position.r, position.n, id) ||
            !finder.Find(position.track, start, SectorFinder::LeaveUnindexed, id, &data)) {
            return Stop(WalkStop(file.Error(), finder.WalkCutShort()), done);
        }
        const int copied = CopySector(window, data, buffer + done, chunk);
        if (copied > 0) {
            NoteCopied(position, data.status);
        }
        if (copied < chunk) {
            partialBytes = copied;
            return Stop(CopyStop(file.Error(), data.size, chunk, chunk, copied), done, data.size);
        }
        done += chunk;
        stopPosition = NextInRun(position);
    }
    return Stop(ReadStop::Complete, done);
}

int detail::ReaderCore::ReadRecord(int track, int index, std::uint8_t* buffer,
                                   int maxLength) noexcept {
    const int copied = CopyRecord(track, index, buffer, maxLength);
    NoteCall(Call::ReadRecord, index, copied);
    return copied;
}

int detail::ReaderCore::CopyRecord(int track, int index, std::uint8_t* buffer,
                                   int maxLength) noexcept {
    flaggedCount = 0;
    partialBytes = 0;
    std::int64_t start = 0;
    stopPosition = SectorPosition{track, -1, -1, -1, -1};
    if (!StartRequest()) {
        return Stop(ReadStop::NoDisk, 0);
    }
    if (maxLength <= 0 || index < 0 || MissingBuffer(buffer, maxLength)) {
        return Stop(ReadStop::BadArgument, 0);
    }
    if (!FindTrackStart(track, &start)) {
        return Stop(ReadStop::TrackAbsent, 0);
    }
    FileWindow window(file, block, DiskEnd());
    TrackWalk walk(window, start);
    Record record{};
    if (!walk.Skip(index) || !walk.Next(&record)) {
        return Stop(WalkStop(file.Error(), walk.CutShort()), 0);
    }
    // The header's bytes last only until the window moves.
    const std::uint8_t* stored = record.header + SectorIdOffset;
    stopPosition = SectorPosition{track, stored[0], stored[1], stored[2], stored[3]};
    const std::uint8_t status = record.header[SectorStatusOffset];
    const SectorData data{record.dataOffset, record.dataSize, status};
    const int copied = CopySector(window, data, buffer, maxLength);
    if (copied > 0) {
        NoteCopied(stopPosition, status);
    }
    const ReadStop stop = CopyStop(file.Error(), data.size, maxLength,
                                   NominalSectorLengthUpTo(stopPosition.n, maxLength), copied);
    return Stop(stop, copied, stop == ReadStop::Complete ? -1 : data.size);
}

SectorPosition detail::ReaderCore::NextInRun(const SectorPosition& position) const noexcept {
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
