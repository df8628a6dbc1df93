/*
 * Finds and reads sectors of one size code by their address on top of a D88Reader. The first
 * question about a track walks its records once and keeps a slot for each R; Read, Examine and the
 * counting methods then share those slots. Read and Examine return a SectorRead with condition,
 * status and number of copies, which Usable judges and NoteRead turns into findings. Walks holds
 * one source for each size code, so that a track's walk can be reused.
 */
#include "sector_source.h"

#include <algorithm>

namespace quendarix {
namespace d88files {
namespace {}  // namespace

SectorAt SectorOf(int c, int h, int r, int n) noexcept {
    SectorAt at;
    at.track = c * 2 + h;
    at.c = c;
    at.h = h;
    at.r = r;
    at.n = n;
    return at;
}

bool StatusMeansNoData(int status) noexcept {
    return status == static_cast<int>(SectorStatus::NoAddressMark) ||
           status == static_cast<int>(SectorStatus::NoDataMark);
}

SectorSource::SectorSource(D88Reader& source, int sizeCode) noexcept
    : reader(&source), n(sizeCode) {}

// Tracks already walked keep their slots, so the new reader must present the same records in the
// same places.
void SectorSource::Use(D88Reader& source) noexcept {
    reader = &source;
    failed = false;
}

// The track must be within 0 to MaxTracks - 1; SlotOf and HighestSector check this before they
// call. A track is walked once, and later calls return the stored slots.
const std::vector<SectorSource::Slot>& SectorSource::SlotsOf(int track) {
    if (tracks.empty()) {
        tracks.resize(MaxTracks);
        walked.assign(MaxTracks, false);
    }
    const auto at = static_cast<std::size_t>(track);
    if (walked[at]) {
        return tracks[at];
    }
    walked[at] = true;
    std::vector<Slot> slots(SlotsPerTrack);
    int highest = -1;
    struct WalkContext {
        int track;
        int n;
        int index;
        std::vector<Slot>* slots;
        int* highest;
        const D88Reader* reader;
    } context{track, n, 0, &slots, &highest, reader};
    // Only records of the track's own C and H and of the file system's size
    // code are kept: one slot per R, so a hostile track of 65,535 records
    // costs no more than a good one.
    const RecordVisitor visit = [](void* raw, const SectorRecord& record) {
        auto& each = *static_cast<WalkContext*>(raw);
        if (record.c == each.track / 2 && record.h == each.track % 2 && record.n == each.n) {
            Slot& slot = (*each.slots)[record.r];
            // The first record with a given R supplies the slot's details; later ones only raise
            // the copy count, which stops at its maximum rather than wrapping to zero.
            if (slot.copies == 0) {
                slot.index = each.index;
                slot.status = static_cast<std::uint8_t>(record.status);
                slot.deleted = record.deletedMark == DeletedDataMark;
                slot.dataSize = static_cast<std::uint16_t>(record.dataSize);
                slot.storedSize =
                    static_cast<std::uint16_t>(each.reader->GetStoredDataSize(record));
                *each.highest = std::max(*each.highest, static_cast<int>(record.r));
            }
            if (slot.copies < UINT16_MAX) {
                ++slot.copies;
            }
        }
        // Skipped records count too, because ReadRecord is later given the record's position among
        // all those of the track.
        ++each.index;
        return true;
    };
    static_cast<void>(reader->VisitSectorRecords(track, 0, visit, &context));
    if (reader->GetReadStop() == ReadStop::ReadError) {
        failed = true;
    }
    // Slots run from R0 to the highest R found, so a track whose highest is R16 keeps 17. With no
    // matching record `highest` is still -1 and the list becomes empty.
    slots.resize(static_cast<std::size_t>(highest + 1));
    slots.shrink_to_fit();
    tracks[at] = std::move(slots);
    return tracks[at];
}

const SectorSource::Slot* SectorSource::SlotOf(int track, int r) {
    if (reader == nullptr || track < 0 || track >= MaxTracks || r < 0 || r >= SlotsPerTrack) {
        return nullptr;
    }
    const std::vector<Slot>& slots = SlotsOf(track);
    // An R beyond the highest one found has no slot, and a gap below it has a slot with zero
    // copies. Both count as absent.
    if (static_cast<std::size_t>(r) >= slots.size() ||
        slots[static_cast<std::size_t>(r)].copies == 0) {
        return nullptr;
    }
    return &slots[static_cast<std::size_t>(r)];
}

int SectorSource::CopiesOf(int track, int r) {
    const Slot* slot = SlotOf(track, r);
    return slot == nullptr ? 0 : slot->copies;
}

// Counts different R values from 1 to `last`, so a duplicated sector adds only one.
int SectorSource::SectorsPresent(int track, int last) {
    int count = 0;
    for (int r = 1; r <= last && r < SlotsPerTrack; ++r) {
        count += CopiesOf(track, r) > 0 ? 1 : 0;
    }
    return count;
}

int SectorSource::HighestSector(int track) {
    if (reader == nullptr || track < 0 || track >= MaxTracks) {
        return 0;
    }
    const std::size_t size = SlotsOf(track).size();
    // The list ends at the highest R, so its size less one is that number. A result of 0 also
    // covers a track with no matching record.
    return size == 0 ? 0 : static_cast<int>(size) - 1;
}

const SectorSource::Slot* SectorSource::Find(const SectorAt& at, SectorRead* result) {
    // The slots hold only records whose C and H belong to the track and whose size code is this
    // source's, so any other address is treated as not found.
    if (at.n != n || at.c != at.track / 2 || at.h != at.track % 2) {
        return nullptr;
    }
    const Slot* found = SlotOf(at.track, at.r);
    if (found != nullptr) {
        result->status = found->status;
        result->deleted = found->deleted;
        result->copies = found->copies;
    }
    return found;
}

SectorRead SectorSource::Examine(const SectorAt& at) {
    SectorRead result;
    const Slot* found = Find(at, &result);
    if (found == nullptr) {
        return result;
    }
    const Slot& slot = *found;
    const int size = NominalSectorLength(n);
    // Judges by the sizes noted in the walk, without reading data. For a nominal 256 bytes, 100
    // stored of 256 declared is Cut, while 128 stored of 128 declared is Short.
    if (slot.storedSize >= size) {
        result.condition = SectorCondition::Whole;
    } else if (slot.storedSize < slot.dataSize) {
        result.condition = SectorCondition::Cut;
    } else {
        result.condition = SectorCondition::Short;
    }
    return result;
}

// The buffer must hold a full nominal sector. It is cleared first, so the caller gets zeros, not
// old data, when the sector is not found.
SectorRead SectorSource::Read(const SectorAt& at, std::uint8_t* out) {
    SectorRead result;
    const int size = NominalSectorLength(n);
    std::fill(out, out + size, std::uint8_t{0});
    const Slot* found = Find(at, &result);
    if (found == nullptr) {
        return result;
    }
    const Slot& slot = *found;
    const int copied = reader->ReadRecord(at.track, slot.index, out, size);
    // The stop reason belongs to the ReadRecord call just made, so it is fetched before the reader
    // is used again. It matters only when fewer bytes than a full sector were copied.
    const ReadStop stop = reader->GetReadStop();
    if (copied == size) {
        result.condition = SectorCondition::Whole;
    } else if (stop == ReadStop::ReadError) {
        failed = true;
        result.condition = SectorCondition::ReadError;
    } else if (stop == ReadStop::EndOfFile) {
        result.condition = SectorCondition::Cut;
    } else {
        result.condition = SectorCondition::Short;
    }
    if (copied > 0 && copied < size) {
        // The reader copied what the record holds; zeros stand for the rest.
        std::fill(out + copied, out + size, std::uint8_t{0});
    }
    return result;
}

// The reader is used only when the source is first made; later calls for the same size code return
// that source unchanged.
SectorSource& Walks::For(D88Reader& reader, int n) {
    std::unique_ptr<SectorSource>& source = sources[n];
    if (!source) {
        source = std::make_unique<SectorSource>(reader, n);
    }
    return *source;
}

std::unique_ptr<SectorSource> Walks::Take(D88Reader& reader, int n) {
    // This makes sure there is a source to hand over. The move leaves an empty pointer behind, so
    // the next For builds a new source.
    For(reader, n);
    return std::move(sources[n]);
}

// Other flagged statuses do not rule out the data: such a sector is still used, and NoteRead
// reports the flag.
bool Usable(const SectorRead& read) noexcept {
    return read.condition == SectorCondition::Whole && !StatusMeansNoData(read.status);
}

// One read can yield several findings. They share a single Finding object, so each branch must set
// kind, value and damaging afresh.
void NoteRead(const SectorRead& read, const SectorAt& at, Area area, int entry,
              std::vector<Finding>* findings) {
    Finding finding;
    finding.area = area;
    finding.sector = at;
    finding.entry = entry;
    if (read.condition != SectorCondition::Whole) {
        finding.kind = FindingKind::SectorUnreadable;
        finding.value = static_cast<int>(read.condition);
        finding.damaging = true;
        findings->push_back(finding);
    }
    if (read.copies > 1) {
        finding.kind = FindingKind::SectorDuplicated;
        finding.value = read.copies;
        finding.damaging = false;
        findings->push_back(finding);
    }
    // A missing sector has no status of its own to report.
    if (read.condition != SectorCondition::Missing &&
        IsFlaggedStatus(SectorStatus{static_cast<std::uint8_t>(read.status)})) {
        finding.kind = FindingKind::SectorFlagged;
        finding.value = read.status;
        finding.damaging = StatusMeansNoData(read.status);
        findings->push_back(finding);
    }
    if (read.deleted) {
        finding.kind = FindingKind::SectorDeleted;
        finding.value = 0;
        finding.damaging = false;
        findings->push_back(finding);
    }
}

// The findings are added whether or not the read succeeds, and the result tells the caller if the
// bytes can be used.
bool SectorSource::ReadNoting(const SectorAt& at, Area area, int entry, std::uint8_t* out,
                              std::vector<Finding>* findings) {
    const SectorRead read = Read(at, out);
    NoteRead(read, at, area, entry, findings);
    return Usable(read);
}

}  // namespace d88files
}  // namespace quendarix
