// ReaderCore: the reader's state and its rules. D88Reader holds one in
// storage it reserves inside itself and forwards every call to it, so that
// the state can change without changing D88Reader's size or interface.
// Internal: never installed.
#ifndef QUENDARIX_READER_CORE_H
#define QUENDARIX_READER_CORE_H

#include <cstddef>
#include <cstdint>

#include <quendarix/d88_reader.h>

#include "image_file.h"
#include "sector_memo.h"
#include "track_index.h"

namespace quendarix {

class FileWindow;
struct SectorData;

namespace detail {

class ReaderCore {
public:
public:
    ReaderCore() noexcept;
    ~ReaderCore() noexcept;
    ReaderCore(const ReaderCore&) = delete;
    ReaderCore& operator=(const ReaderCore&) = delete;
    ReaderCore(ReaderCore&& other) noexcept;
    ReaderCore& operator=(ReaderCore&& other) noexcept;
    [[nodiscard]] bool Open(const char* path) noexcept;
#ifdef _WIN32
    [[nodiscard]] bool Open(const wchar_t* path) noexcept;
    [[nodiscard]] bool Open(std::nullptr_t) noexcept {
        return Open(static_cast<const char*>(nullptr));
    }
#endif
    [[nodiscard]] bool OpenMemory(const void* data, std::size_t size) noexcept;
    bool Close() noexcept;
    bool IsOpen() const noexcept {
        return file.IsOpen();
    }
    [[nodiscard]] bool SelectDisk(int index) noexcept;
    void SetSectorRange(int first, int last) noexcept;
    void SetIgnoreSizeField(bool ignore) noexcept {
        ignoreSizeField = ignore;
    }
    int GetDiskCount() const noexcept {
        return file.IsOpen() ? diskCount : 0;
    }
    int GetDiskIndex() const noexcept {
        return HasDisk() ? diskIndex : -1;
    }
    const char* GetDiskName() const noexcept {
        return diskName;
    }
    int GetMediaType() const noexcept {
        return mediaType;
    }
    int GetDiskSize() const noexcept {
        return HasDisk() ? diskSize : 0;
    }
    std::uint32_t GetDiskSizeField() const noexcept {
        return HasDisk() ? static_cast<std::uint32_t>(diskSizeField) : 0;
    }
    int GetWriteProtect() const noexcept {
        return HasDisk() ? writeProtect : -1;
    }
    int GetDiskOffset() const noexcept {
        return HasDisk() ? diskOffset : -1;
    }
    std::int32_t GetTrackOffset(int track) const noexcept {
        return HasDisk() && track >= 0 && track < MaxTracks ? trackOffsets[track] : 0;
    }
    bool IsTrackPresent(int track) const noexcept;
    DiskCheck CheckDisk() const noexcept;
    int GetReadError() const noexcept {
        return file.Error();
    }
    const FileIdentity& GetFileIdentity() const noexcept {
        return file.Identity();
    }
    std::int64_t GetImageSize() const noexcept {
        return file.Size();
    }
    [[nodiscard]] std::int64_t GetCurrentImageSize() noexcept;
    [[nodiscard]] int ReadImageBytes(std::int64_t offset, std::uint8_t* buffer, int count) noexcept;
    [[nodiscard]] int ReadSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                                 int maxLength) noexcept;
    [[nodiscard]] int ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                                  int length) noexcept;
    [[nodiscard]] int ReadRecord(int track, int index, std::uint8_t* buffer,
                                 int maxLength) noexcept;
    [[nodiscard]] int ReadSectorIds(int track, std::uint8_t* buffer, int length) noexcept;
    [[nodiscard]] int ReadSectorRecords(int track, SectorRecord* records, int capacity) noexcept;
    [[nodiscard]] int ReadSectorRecords(int track, int first, SectorRecord* records,
                                        int capacity) noexcept;
    [[nodiscard]] int VisitSectorRecords(int track, int first, RecordVisitor visit,
                                         void* context) noexcept;
    [[nodiscard]] int GetStoredDataSize(const SectorRecord& record) const noexcept;
    [[nodiscard]] bool VisitContent(ContentVisitor visit, void* context) noexcept;
    [[nodiscard]] int CountSectorRecords(int track) noexcept;
    ReadStop GetReadStop() const noexcept {
        return readStop;
    }
    int GetStoppedSectorSize() const noexcept {
        return stoppedSize;
    }
    SectorPosition GetStopPosition() const noexcept {
        return stopPosition;
    }
    int GetPartialSectorBytes() const noexcept {
        return partialBytes;
    }
    int GetFlaggedSectorCount() const noexcept {
        return flaggedCount;
    }
    const FlaggedSector& GetFirstFlaggedSector() const noexcept {
        return firstFlagged;
    }
    SectorPosition NextInRun(const SectorPosition& position) const noexcept;
    [[nodiscard]] const char* DescribeLastCall() const noexcept;

private:
    // The calls DescribeLastCall tells of.
    enum class Call : std::uint8_t {
        NoCall,
        Open,
        OpenMemory,
        Close,
        SelectDisk,
        ReadSector,
        ReadSectors,
        ReadRecord,
        ListIds,
        ListRecords,
        CountRecords,
    };
    void NoteCall(Call call, int argument, int result) noexcept;
    void NotePath(const char* path) noexcept;
#ifdef _WIN32
    void NotePath(const wchar_t* path) noexcept;
#endif
    int WalkRecords(int track, int first, RecordVisitor visit, void* context) noexcept;
    bool LoadDisk(int index) noexcept;
    int FindAndCopySector(std::uint8_t* buffer, int maxLength) noexcept;
    int ReadRun(std::uint8_t* buffer, int length) noexcept;
    int CopyRecord(int track, int index, std::uint8_t* buffer, int maxLength) noexcept;
    std::int64_t DataEnd() const noexcept;

    bool ScanDisks() noexcept;
    void ClearSelection() noexcept;
    bool CloseFile() noexcept;
    bool HasDisk() const noexcept {
        return file.IsOpen() && diskIndex >= 0;
    }
    // Starts a request on the selected disk: false when there is none.
    bool StartRequest() noexcept;
    bool FindTrackStart(int track, std::int64_t* start) const noexcept;
    int TrackExtent(int track) const noexcept;
    int IndexExtent(int track) const noexcept;
    bool FindUnindexed(FileWindow& window, int track, std::int64_t start, const std::uint8_t* id,
                       SectorData* data) noexcept;
    std::int64_t DiskEnd() const noexcept;
    std::int32_t SizeByRules(std::int32_t offset) const noexcept;
    void NoteCopied(const SectorPosition& position, std::uint8_t status) noexcept;
    void TakeFrom(ReaderCore& other) noexcept;
    void ForgetReads() noexcept;
    int Stop(ReadStop stop, int result, int storedSize = -1) noexcept;

    detail::ImageFile file;
    std::int32_t diskIndex;
    std::int32_t diskCount;
    std::int32_t firstSector;
    std::int32_t lastSector;
    std::int32_t diskOffsets[MaxDisks];
    // The size the reading rules take (the field, or with ignoreSizeField
    // the extent the file holds) and the field as stored.
    std::int32_t diskSize;
    std::int32_t diskSizeField;
    bool ignoreSizeField;
    std::int32_t diskOffset;
    std::int32_t trackOffsets[MaxTracks];
    std::int32_t mediaType;
    char diskName[DiskNameSize + 1];
    std::int32_t writeProtect;
    std::int32_t flaggedCount;
    FlaggedSector firstFlagged;
    ReadStop readStop;
    std::int32_t stoppedSize;
    SectorPosition stopPosition;
    std::int32_t partialBytes;
    // The last call, its argument (a disk index, a length, a record index,
    // a track) and its result, and the path the last Open was given (cut to
    // fit), which DescribeLastCall puts into words.
    Call lastCall;
    std::int32_t lastArgument;
    std::int32_t lastResult;
    char lastPath[MaxDescribedPath];
    mutable char description[MaxCallDescription];
    // The window onto the file, what walks of the last track start found,
    // and where each track's first records lie, kept between calls on the
    // selected disk.
    detail::FileBlock block;
    detail::SectorMemo memo;
    detail::TrackIndex trackIndex;
    // Whether the last finder's walk was cut short (the end of the file, a
    // read error), for the stop it gives.
    bool lastWalkCutShort = false;
#ifdef QUENDARIX_GROW_STATE_FOR_CHECK
    // Only in the ABI check's build (.ci/check_abi.sh): a state this many
    // bytes larger must leave the library's ABI as it is.
    std::uint8_t grownForCheck[QUENDARIX_GROW_STATE_FOR_CHECK];
#endif
};

}  // namespace detail
}  // namespace quendarix

#endif  // QUENDARIX_READER_CORE_H
