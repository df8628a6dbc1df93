// D88Reader's calls, each passed on to the ReaderCore that lives in the
// storage the object reserves: the interface stays as it is whatever the
// state comes to hold, as long as it fits.
#include <quendarix/d88_reader.h>

#include <new>
#include <utility>

#include "reader_core.h"

namespace quendarix {

namespace {

using detail::ReaderCore;

// The constructor puts a ReaderCore into the raw bytes with placement new, so a pointer to those
// bytes is not yet a pointer to the object; std::launder makes it one after the cast. This holds
// only while a ReaderCore lives there, that is from the end of a D88Reader constructor until the
// destructor has ended it.
ReaderCore& Core(unsigned char* state) noexcept {
    return *std::launder(reinterpret_cast<ReaderCore*>(state));
}

// Inside a const member the state is const bytes, so overload resolution picks this one, and the
// const calls below can reach only const methods of ReaderCore.
const ReaderCore& Core(const unsigned char* state) noexcept {
    return *std::launder(reinterpret_cast<const ReaderCore*>(state));
}

}  // namespace

// The state must fit the storage and its alignment; a state that outgrew
// them would change the object's size, which only a new major version may.
static_assert(sizeof(ReaderCore) <= D88Reader::ReservedStateSize,
              "the reader's state outgrew the storage D88Reader reserves for it");
// Placement new on an address with too weak an alignment is undefined even when the size fits, so
// the size check above does not cover this.
static_assert(alignof(ReaderCore) <= D88Reader::ReservedStateAlignment,
              "the reader's state needs a stronger alignment than D88Reader gives it");

// Placement new builds the ReaderCore in the object's own bytes and takes no memory for it from
// the heap. Each forwarded call relies on this having run, since Core treats the bytes as a
// finished object.
D88Reader::D88Reader() noexcept {
    new (state) ReaderCore();
}

// The language sees the state as bytes and would destroy nothing by itself, so the ReaderCore is
// ended by hand. Without this call, whatever its destructor releases would stay held. The bytes
// themselves go with the D88Reader.
D88Reader::~D88Reader() noexcept {
    Core(state).~ReaderCore();
}

// The new object's bytes hold no ReaderCore yet, so one has to be constructed here; assigning to
// it would use an object that does not exist. The moved-from ReaderCore stays alive in the other
// reader, whose destructor still ends it.
D88Reader::D88Reader(D88Reader&& other) noexcept {
    new (state) ReaderCore(std::move(Core(other.state)));
}

// Both sides already hold a live ReaderCore, so this assigns instead of constructing: placement
// new over the old one would skip its destructor. Self-assignment is not tested here and reaches
// ReaderCore's own move assignment.
D88Reader& D88Reader::operator=(D88Reader&& other) noexcept {
    Core(state) = std::move(Core(other.state));
    return *this;
}

bool D88Reader::Open(const char* path) noexcept {
    return Core(state).Open(path);
}

#ifdef _WIN32
// The wide overload exists only on Windows. Its C counterpart, quendarix_reader_open_w, is
// compiled under the same condition, and the two conditions have to stay the same.
bool D88Reader::Open(const wchar_t* path) noexcept {
    return Core(state).Open(path);
}
#endif

bool D88Reader::OpenMemory(const void* data, std::size_t size) noexcept {
    return Core(state).OpenMemory(data, size);
}

bool D88Reader::Close() noexcept {
    return Core(state).Close();
}

bool D88Reader::IsOpen() const noexcept {
    return Core(state).IsOpen();
}

bool D88Reader::SelectDisk(int index) noexcept {
    return Core(state).SelectDisk(index);
}

void D88Reader::SetSectorRange(int first, int last) noexcept {
    Core(state).SetSectorRange(first, last);
}

void D88Reader::SetIgnoreSizeField(bool ignore) noexcept {
    Core(state).SetIgnoreSizeField(ignore);
}

int D88Reader::GetDiskCount() const noexcept {
    return Core(state).GetDiskCount();
}

int D88Reader::GetDiskIndex() const noexcept {
    return Core(state).GetDiskIndex();
}

const char* D88Reader::GetDiskName() const noexcept {
    return Core(state).GetDiskName();
}

int D88Reader::GetMediaType() const noexcept {
    return Core(state).GetMediaType();
}

int D88Reader::GetDiskSize() const noexcept {
    return Core(state).GetDiskSize();
}

std::uint32_t D88Reader::GetDiskSizeField() const noexcept {
    return Core(state).GetDiskSizeField();
}

int D88Reader::GetWriteProtect() const noexcept {
    return Core(state).GetWriteProtect();
}

int D88Reader::GetDiskOffset() const noexcept {
    return Core(state).GetDiskOffset();
}

std::int32_t D88Reader::GetTrackOffset(int track) const noexcept {
    return Core(state).GetTrackOffset(track);
}

bool D88Reader::IsTrackPresent(int track) const noexcept {
    return Core(state).IsTrackPresent(track);
}

DiskCheck D88Reader::CheckDisk() const noexcept {
    return Core(state).CheckDisk();
}

int D88Reader::GetReadError() const noexcept {
    return Core(state).GetReadError();
}

const FileIdentity& D88Reader::GetFileIdentity() const noexcept {
    return Core(state).GetFileIdentity();
}

std::int64_t D88Reader::GetImageSize() const noexcept {
    return Core(state).GetImageSize();
}

// Not const, unlike GetImageSize, so it goes through the mutable Core; the C function over it
// takes a non-const handle for the same reason.
std::int64_t D88Reader::GetCurrentImageSize() noexcept {
    return Core(state).GetCurrentImageSize();
}

int D88Reader::ReadImageBytes(std::int64_t offset, std::uint8_t* buffer, int count) noexcept {
    return Core(state).ReadImageBytes(offset, buffer, count);
}

int D88Reader::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                          int maxLength) noexcept {
    return Core(state).ReadSector(track, c, h, r, n, buffer, maxLength);
}

int D88Reader::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* buffer,
                           int length) noexcept {
    return Core(state).ReadSectors(track, c, h, r, n, buffer, length);
}

int D88Reader::ReadRecord(int track, int index, std::uint8_t* buffer, int maxLength) noexcept {
    return Core(state).ReadRecord(track, index, buffer, maxLength);
}

int D88Reader::ReadSectorIds(int track, std::uint8_t* buffer, int length) noexcept {
    return Core(state).ReadSectorIds(track, buffer, length);
}

int D88Reader::ReadSectorRecords(int track, SectorRecord* records, int capacity) noexcept {
    return Core(state).ReadSectorRecords(track, records, capacity);
}

int D88Reader::ReadSectorRecords(int track, int first, SectorRecord* records,
                                 int capacity) noexcept {
    return Core(state).ReadSectorRecords(track, first, records, capacity);
}

bool D88Reader::VisitContent(ContentVisitor visit, void* context) noexcept {
    return Core(state).VisitContent(visit, context);
}

int D88Reader::VisitSectorRecords(int track, int first, RecordVisitor visit,
                                  void* context) noexcept {
    return Core(state).VisitSectorRecords(track, first, visit, context);
}

int D88Reader::GetStoredDataSize(const SectorRecord& record) const noexcept {
    return Core(state).GetStoredDataSize(record);
}

int D88Reader::CountSectorRecords(int track) noexcept {
    return Core(state).CountSectorRecords(track);
}

ReadStop D88Reader::GetReadStop() const noexcept {
    return Core(state).GetReadStop();
}

int D88Reader::GetStoppedSectorSize() const noexcept {
    return Core(state).GetStoppedSectorSize();
}

SectorPosition D88Reader::GetStopPosition() const noexcept {
    return Core(state).GetStopPosition();
}

int D88Reader::GetPartialSectorBytes() const noexcept {
    return Core(state).GetPartialSectorBytes();
}

int D88Reader::GetFlaggedSectorCount() const noexcept {
    return Core(state).GetFlaggedSectorCount();
}

const FlaggedSector& D88Reader::GetFirstFlaggedSector() const noexcept {
    return Core(state).GetFirstFlaggedSector();
}

SectorPosition D88Reader::NextInRun(const SectorPosition& position) const noexcept {
    return Core(state).NextInRun(position);
}

// Gathers the answers about the last read in one value through const getters, so taking it leaves
// the ReaderCore as it was. The initialisers go by position and must follow ReadResult's member
// order: the partial byte count and the flagged count are both int, and swapping them would still
// compile.
ReadResult D88Reader::GetReadResult() const noexcept {
    const ReaderCore& core = Core(state);
    return ReadResult{core.GetReadStop(),           core.GetStoppedSectorSize(),
                      core.GetStopPosition(),       core.GetPartialSectorBytes(),
                      core.GetFlaggedSectorCount(), core.GetFirstFlaggedSector(),
                      core.GetReadError()};
}

const char* D88Reader::DescribeLastCall() const noexcept {
    return Core(state).DescribeLastCall();
}

}  // namespace quendarix
