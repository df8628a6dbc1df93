// Loading an image: the file read once into the store, then walked with a
// reader over that memory, so that the model holds exactly the records the
// reader reaches and every other byte as a stretch between them.
#include <algorithm>
#include <memory>
#include <new>

#include <quendarix/d88_write.h>

#include "store.h"

namespace quendarix {
namespace d88write {
namespace {

// The largest file loaded: every offset the format stores fits in 32 bits.
constexpr std::int64_t MaxImageSize = MaxFileOffset + 1;
// ReadImageBytes takes an int count: the file is read a MiB at a time.
constexpr int ReadChunk = 1 << 20;

struct WalkedTrack {
    int index;
    std::int64_t entry;
    std::int64_t end;
};

// Collects the records of one walk; a failed allocation ends the walk.
struct RecordCollector {
    std::vector<SectorRecord>* records;
    bool outOfMemory = false;
};

bool CollectRecord(void* context, const SectorRecord& record) {
    auto& collector = *static_cast<RecordCollector*>(context);
    try {
        collector.records->push_back(record);
    } catch (const std::bad_alloc&) {
        collector.outOfMemory = true;
        return false;
    }
    return true;
}

Stretch Between(std::int64_t from, std::int64_t to) {
    Stretch stretch;
    stretch.offset = static_cast<std::size_t>(from);
    stretch.size = to > from ? static_cast<std::size_t>(to - from) : 0;
    return stretch;
}

Record RecordFrom(const std::uint8_t* header, std::size_t dataOffset, int storedSize) {
    Record record;
    record.c = header[SectorIdOffset];
    record.h = header[SectorIdOffset + 1];
    record.r = header[SectorIdOffset + 2];
    record.n = header[SectorIdOffset + 3];
    record.sectorCount = static_cast<std::uint16_t>(ReadLe16(header + SectorCountOffset));
    record.density = header[SectorDensityOffset];
    record.deletedMark = header[SectorDeletedMarkOffset];
    record.status = header[SectorStatusOffset];
    std::copy(header + SectorStatusOffset + 1, header + SectorDataSizeOffset,
              record.reserved.begin());
    record.dataSizeField = static_cast<std::uint16_t>(ReadLe16(header + SectorDataSizeOffset));
    record.data.offset = dataOffset;
    record.data.size = static_cast<std::size_t>(storedSize);
    return record;
}

LoadFinding FindingOf(int disk, Finding kind, int track) {
    LoadFinding finding;
    finding.disk = disk;
    finding.finding = kind;
    finding.track = track;
    return finding;
}

}  // namespace

// The reader's rule for the size of a track table: it ends at the lowest
// of the 164 stored values that points past the header's first fields (a
// table of 160 entries ends at 0x2A0, where its first track begins).
int StoredTableEntries(const std::uint8_t* header) noexcept {
    constexpr std::int32_t FirstTrackOffset = TrackTableOffset + TrackEntrySize;
    std::int32_t lowest = ImageHeaderSize;
    for (int track = 0; track < MaxTracks; ++track) {
        const std::int32_t entry = ReadLe32(header + TrackTableOffset + track * TrackEntrySize);
        if (entry >= FirstTrackOffset && entry < lowest) {
            lowest = entry;
        }
    }
    return (lowest - TrackTableOffset) / TrackEntrySize;
}

namespace {

class DiskLoader {
public:
    DiskLoader(Image& image, D88Reader& reader, const LoadOptions& options, LoadReport& report)
        : image_(image), reader_(reader), options_(options), report_(report) {}

    // Loads the selected disk `index`; false with the report's refusal set
    // when it is not plausible and the load is not forced.
    bool Load(int index);

    bool OutOfMemory() const { return outOfMemory_; }
    // Where the disk loaded last ends in the file.
    std::int64_t End() const { return offset_ + extent_; }

private:
    // Says what is wrong: a refusal, or with force a finding and go on.
    bool Note(const LoadFinding& finding) {
        if (!options_.force) {
            report_.refusal = finding;
            return false;
        }
        report_.findings.push_back(finding);
        return true;
    }
    bool WalkTrack(Disk& disk, int track, std::int64_t entry, std::vector<WalkedTrack>& walked);
    bool PlaceStretches(Disk& disk, std::vector<WalkedTrack>& walked);
    void EndWalkAtRecords(Disk& disk, int index);

    Image& image_;
    D88Reader& reader_;
    const LoadOptions& options_;
    LoadReport& report_;
    int disk_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t extent_ = 0;
    std::vector<SectorRecord> walk_;
    bool outOfMemory_ = false;
};

bool DiskLoader::WalkTrack(Disk& disk, int track, std::int64_t entry,
                           std::vector<WalkedTrack>& walked) {
    walk_.clear();
    RecordCollector collector{&walk_};
    (void)reader_.VisitSectorRecords(track, 0, CollectRecord, &collector);
    if (collector.outOfMemory) {
        outOfMemory_ = true;
        return false;
    }
    Track& model = disk.tracks[static_cast<std::size_t>(track)];
    model.present = true;
    model.storedAt = entry;
    model.records.reserve(walk_.size());
    std::int64_t end = entry;
    for (std::size_t i = 0; i < walk_.size(); ++i) {
        const SectorRecord& walkedRecord = walk_[i];
        const int stored = reader_.GetStoredDataSize(walkedRecord);
        const auto at = static_cast<std::size_t>(walkedRecord.headerOffset);
        Record record = RecordFrom(image_.store.data() + at, at + SectorHeaderSize, stored);
        if (stored < walkedRecord.dataSize) {
            LoadFinding finding = FindingOf(disk_, Finding::RecordCut, track);
            finding.record = static_cast<int>(i);
            finding.bytes = stored;
            if (!Note(finding)) {
                return false;
            }
            record.dataSizeField = static_cast<std::uint16_t>(stored);
        }
        model.records.push_back(record);
        end = walkedRecord.headerOffset - offset_ + SectorHeaderSize + stored;
    }
    walked.push_back(WalkedTrack{track, entry, end});
    return true;
}

// The bytes the records leave: before the first track, and after each
// track up to the next in stored order or the end of the disk.
bool DiskLoader::PlaceStretches(Disk& disk, std::vector<WalkedTrack>& walked) {
    std::sort(walked.begin(), walked.end(), [](const WalkedTrack& a, const WalkedTrack& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.index < b.index;
    });
    const std::int64_t tableEnd = TrackTableOffset + disk.tableEntries * TrackEntrySize;
    const std::int64_t firstTrack = walked.empty() ? extent_ : walked.front().entry;
    disk.lead = Between(offset_ + tableEnd, offset_ + firstTrack);
    std::int64_t reach = 0;
    int reacher = -1;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const WalkedTrack& track = walked[i];
        if (i > 0 && reach > track.entry) {
            LoadFinding finding = FindingOf(disk_, Finding::TracksOverlap, reacher);
            finding.other = track.index;
            if (!Note(finding)) {
                return false;
            }
        }
        if (track.end > reach) {
            reach = track.end;
            reacher = track.index;
        }
        const std::int64_t next = i + 1 < walked.size() ? walked[i + 1].entry : extent_;
        if (reach == track.end && track.end <= next) {
            disk.tracks[static_cast<std::size_t>(track.index)].after =
                Between(offset_ + track.end, offset_ + next);
            continue;
        }
        // Forced: what ended this track's walk (another track's records, a
        // header whose count is 0, the end of the disk) is not kept after
        // it, so its counts must end the walk where its records do.
        if (next > reach) {
            LoadFinding finding = FindingOf(disk_, Finding::GapLeftOut, track.index);
            finding.bytes = next - reach;
            report_.findings.push_back(finding);
        }
        EndWalkAtRecords(disk, reacher);
        EndWalkAtRecords(disk, track.index);
    }
    return true;
}

void DiskLoader::EndWalkAtRecords(Disk& disk, int index) {
    Track& track = disk.tracks[static_cast<std::size_t>(index)];
    const auto count = static_cast<std::uint16_t>(track.records.size());
    bool changed = false;
    for (Record& record : track.records) {
        changed = changed || record.sectorCount != count;
        record.sectorCount = count;
    }
    if (changed) {
        LoadFinding finding = FindingOf(disk_, Finding::CountsSet, index);
        finding.bytes = count;
        report_.findings.push_back(finding);
    }
}

bool DiskLoader::Load(int index) {
    disk_ = index;
    reader_.SetIgnoreSizeField(false);
    (void)reader_.SelectDisk(index);
    const DiskCheck check = reader_.CheckDisk();
    if (check.problem != DiskProblem::Plausible) {
        LoadFinding finding = FindingOf(index, Finding::Header, check.track);
        finding.header = check.problem;
        if (!Note(finding)) {
            return false;
        }
    }
    if (reader_.GetDiskSize() < ImageHeaderSize) {
        // A size field of 0, below a header or with its top bit set ends
        // the file's disks: the last one takes what the file holds.
        reader_.SetIgnoreSizeField(true);
        (void)reader_.SelectDisk(index);
    }
    offset_ = reader_.GetDiskOffset();
    const auto fileSize = static_cast<std::int64_t>(image_.store.size());
    extent_ = std::min<std::int64_t>(reader_.GetDiskSize(), fileSize - offset_);

    image_.disks.emplace_back();
    Disk& disk = image_.disks.back();
    const std::uint8_t* header = image_.store.data() + offset_;
    std::copy(header + DiskNameOffset, header + DiskNameOffset + DiskNameSize, disk.name.begin());
    std::copy(header + HeaderReservedOffset, header + WriteProtectOffset, disk.reserved.begin());
    disk.writeProtect = header[WriteProtectOffset];
    disk.media = header[MediaTypeOffset];
    disk.loadedSize = reader_.GetDiskSizeField();

    std::array<std::int64_t, MaxTracks> entries{};
    for (int track = 0; track < MaxTracks; ++track) {
        const std::int32_t entry = reader_.GetTrackOffset(track);
        if (!reader_.IsTrackPresent(track)) {
            if (entry != 0 && !Note(FindingOf(index, Finding::TrackLeftOut, track))) {
                return false;
            }
            continue;
        }
        // Below the table, or beyond what the file holds of the disk.
        if (entry < TrackTableOffset + TrackEntrySize || entry > extent_) {
            if (!Note(FindingOf(index, Finding::TrackLeftOut, track))) {
                return false;
            }
            continue;
        }
        entries[static_cast<std::size_t>(track)] = entry;
    }
    disk.tableEntries = StoredTableEntries(header);

    std::vector<WalkedTrack> walked;
    for (int track = 0; track < disk.tableEntries; ++track) {
        const std::int64_t entry = entries[static_cast<std::size_t>(track)];
        if (entry > 0 && !WalkTrack(disk, track, entry, walked)) {
            return false;
        }
    }
    return PlaceStretches(disk, walked);
}

Status LoadStore(Image& image, const LoadOptions& options, LoadReport& report) {
    auto reader = std::make_unique<D88Reader>();
    if (!reader->OpenMemory(image.store.data(), image.store.size())) {
        report.readError = reader->GetReadError();
        return Status::ReadFailed;
    }
    DiskLoader loader(image, *reader, options, report);
    const int disks = reader->GetDiskCount();
    std::int64_t end = 0;
    for (int index = 0; index < disks; ++index) {
        if (!loader.Load(index)) {
            return loader.OutOfMemory() ? Status::OutOfMemory : Status::NotPlausible;
        }
        end = loader.End();
    }
    image.trailing = Between(end, static_cast<std::int64_t>(image.store.size()));
    return Status::Ok;
}

Status LoadInto(Image& image, const LoadOptions& options, LoadReport& report,
                std::vector<std::uint8_t>&& store) {
    Image loaded;
    loaded.store = std::move(store);
    const Status status = LoadStore(loaded, options, report);
    if (status == Status::Ok) {
        image = std::move(loaded);
    }
    return status;
}

}  // namespace

Status LoadBytes(const std::uint8_t* data, std::size_t size, const LoadOptions& options,
                 Image& image, LoadReport& report) noexcept {
    report = LoadReport{};
    if (data == nullptr && size > 0) {
        return Status::BadArgument;
    }
    if (size > static_cast<std::size_t>(MaxImageSize)) {
        return Status::TooLarge;
    }
    try {
        return LoadInto(image, options, report, std::vector<std::uint8_t>(data, data + size));
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status Load(D88Reader& source, const LoadOptions& options, Image& image,
            LoadReport& report) noexcept {
    report = LoadReport{};
    try {
        // The file as it is now, read through the reader's own handle; a
        // device of unknown size is read until it ends.
        std::vector<std::uint8_t> store;
        std::int64_t size = source.GetCurrentImageSize();
        if (size > MaxImageSize) {
            return Status::TooLarge;
        }
        if (size > 0) {
            store.reserve(static_cast<std::size_t>(size));
        }
        // The file is read at the size it has, in one read where it can be,
        // and then until a read gives nothing: only that is the end (the
        // file may have grown), and a read that fails is a failure. A device
        // of unknown size is read a MiB at a time.
        for (;;) {
            const std::size_t at = store.size();
            const std::int64_t known =
                size > static_cast<std::int64_t>(at) ? size - static_cast<std::int64_t>(at) : 0;
            const std::int64_t room = MaxImageSize + 1 - static_cast<std::int64_t>(at);
            const int chunk = static_cast<int>(std::min<std::int64_t>(
                known > 0 ? std::min<std::int64_t>(known, INT32_MAX) : ReadChunk, room));
            std::uint8_t probe = 0;
            std::uint8_t* into = &probe;
            if (known > 0 || size < 0) {
                store.resize(at + static_cast<std::size_t>(chunk));
                into = store.data() + at;
            }
            const int asked = into == &probe ? 1 : chunk;
            const int got = source.ReadImageBytes(static_cast<std::int64_t>(at), into, asked);
            if (got < 0) {
                report.readError = source.GetReadError();
                return Status::ReadFailed;
            }
            if (into == &probe) {
                if (got == 0) {
                    break;
                }
                store.push_back(probe);
                size = -1;
            } else {
                store.resize(at + static_cast<std::size_t>(got));
                if (got == 0) {
                    break;
                }
            }
            if (static_cast<std::int64_t>(store.size()) > MaxImageSize) {
                return Status::TooLarge;
            }
        }
        return LoadInto(image, options, report, std::move(store));
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace d88write
}  // namespace quendarix
