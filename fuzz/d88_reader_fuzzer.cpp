// libFuzzer target for D88Reader. The input is the whole image file; the
// arguments of the calls are drawn from its last bytes, so that the fuzzer
// steers them while the image's structure at the start stays intact.
//
// Every buffer is a heap block of exactly the length passed, so the
// sanitizers catch any access beyond it; every result is checked against
// what the reader promises, and a broken promise aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include <quendarix/d88_reader.h>

#include "extraction_table.h"

namespace {

using quendarix::D88Reader;

// Hands out argument values from the end of the input backwards.
class ArgumentSource {
public:
    ArgumentSource(const std::uint8_t* data, std::size_t size) : data(data), remaining(size) {}

    bool Empty() const { return remaining == 0; }

    std::uint8_t Byte() { return remaining > 0 ? data[--remaining] : 0; }

    // A value from low to high inclusive; high - low must fit in 32 bits.
    int Range(int low, int high) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | Byte();
        }
        const std::uint64_t span = static_cast<std::uint64_t>(high) - low + 1;
        return static_cast<int>(low + static_cast<std::int64_t>(value % span));
    }

    // A sector ID value: mostly bytes, sometimes just outside 0 to 255.
    int IdValue() {
        const std::uint8_t choice = Byte();
        if (choice == 0xFF) {
            return Range(-1, 256) == -1 ? -1 : 256;
        }
        return Byte();
    }

private:
    const std::uint8_t* data;
    std::size_t remaining;
};

// A heap block of exactly the given size (empty for a size that is not
// positive), so that the sanitizers see any access beyond its end. It is left
// uninitialised: filling it would only cost time.
class Buffer {
public:
    explicit Buffer(int size) : bytes(new std::uint8_t[size > 0 ? size : 0]) {}
    std::uint8_t* data() { return bytes.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes;
};

void Check(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

void CheckSelection(const D88Reader& reader) {
    Check(reader.GetDiskCount() >= 0 && reader.GetDiskCount() <= quendarix::MaxDisks,
          "disk count in 0..64");
    Check(reader.GetDiskIndex() >= -1 && reader.GetDiskIndex() < reader.GetDiskCount(),
          "disk index");
    Check(reader.GetMediaType() >= -1 && reader.GetMediaType() <= 255, "media type");
    Check(std::strlen(reader.GetDiskName()) <= quendarix::DiskNameSize, "name length");
    Check(reader.GetDiskIndex() == -1 || reader.GetMediaType() != -1,
          "a selected disk has a media type");
}

// A run reads what reading its sectors one at a time reads: the sector
// finder that walks each track once must find the sectors that walks from
// each track's first record find.
void CheckRunAgainstSingleReads(D88Reader& reader, int track, int c, int h, int r, int n,
                                const std::uint8_t* run, int got, int length) {
    const int sectorLength = quendarix::NominalSectorLength(n);
    Buffer sector(sectorLength < length ? sectorLength : length);
    quendarix::SectorPosition position{track, c, h, r, n};
    int done = 0;
    while (done < length) {
        const int chunk = length - done < sectorLength ? length - done : sectorLength;
        const int single = reader.ReadSector(position.track, position.c, position.h, position.r,
                                             position.n, sector.data(), chunk);
        if (single < chunk) {
            Check(got == done, "a run ends where the first sector read singly falls short");
            Check(std::memcmp(sector.data(), run + done, static_cast<std::size_t>(single)) == 0,
                  "the bytes of the short sector that ends a run follow its count");
            return;
        }
        Check(std::memcmp(sector.data(), run + done, static_cast<std::size_t>(chunk)) == 0,
              "a run reads the bytes of its sectors read singly");
        done += chunk;
        position = reader.NextInRun(position);
    }
    Check(got == length, "a run whose sectors all read singly is read in full");
}

void ReadRun(D88Reader& reader, int track, int c, int h, int r, int n, int length) {
    Buffer buffer(length);
    const int got = reader.ReadSectors(track, c, h, r, n, buffer.data(), length);
    Check(got >= 0 && got <= (length > 0 ? length : 0), "run count within length");
    const int flagged = reader.GetFlaggedSectorCount();
    Check(flagged >= 0, "flagged count");
    if (flagged > 0) {
        Check(quendarix::IsSizeCode(n) && flagged <= got / quendarix::NominalSectorLength(n) + 1,
              "only copied sectors are flagged");
        Check(quendarix::IsFlaggedStatus(reader.GetFirstFlaggedSector().status),
              "the first flagged sector has a flagged status");
    }
    if (got > 0) {
        Check(quendarix::IsSizeCode(n), "a run only with a valid size code");
        Check(got == length || got % quendarix::NominalSectorLength(n) == 0,
              "a short run counts whole chunks");
    }
    if (length > 0 && quendarix::IsSizeCode(n)) {
        CheckRunAgainstSingleReads(reader, track, c, h, r, n, buffer.data(), got, length);
    }
}

void ReadOne(D88Reader& reader, ArgumentSource& args) {
    const int track = args.Range(-2, quendarix::MaxTracks + 1);
    const int c = args.IdValue();
    const int h = args.IdValue();
    const int r = args.IdValue();
    const int n = args.IdValue();
    const int maxLength = args.Range(-1, 70000);
    Buffer buffer(maxLength);
    const int got = reader.ReadSector(track, c, h, r, n, buffer.data(), maxLength);
    Check(got >= 0 && got <= (maxLength > 0 ? maxLength : 0) && got <= 0xFFFF,
          "sector count within maxLength and the data size field");
    Check(reader.GetReadStop() != quendarix::ReadStop::Complete ||
              got == quendarix::NominalSectorLengthUpTo(n, maxLength) ||
              (got > quendarix::NominalSectorLengthUpTo(n, maxLength) && got <= maxLength),
          "a complete read gives at least the nominal length or maxLength");
    Check(reader.GetPartialSectorBytes() == 0, "a single read counts every byte it copies");
}

void ListIds(D88Reader& reader, ArgumentSource& args) {
    const int track = args.Range(-2, quendarix::MaxTracks + 1);
    const int length = args.Range(-1, 4 * 65536 + 3);
    Buffer buffer(length);
    const int got = reader.ReadSectorIds(track, buffer.data(), length);
    Check(got >= 0 && got <= (length > 0 ? length : 0) && got % 4 == 0,
          "listing of whole entries within length");
    Check(got <= 4 * 65535, "a walk visits at most 65535 records");
}

// The description of a track names the records the ID listing names, and
// writes no record beyond the capacity it was given.
void ListRecords(D88Reader& reader, ArgumentSource& args) {
    const int track = args.Range(-2, quendarix::MaxTracks + 1);
    const int capacity = args.Range(-1, 65536);
    std::unique_ptr<quendarix::SectorRecord[]> records(
        new quendarix::SectorRecord[capacity > 0 ? capacity : 0]);
    const int got = reader.ReadSectorRecords(track, records.get(), capacity);
    Check(got >= 0 && got <= (capacity > 0 ? capacity : 0), "records within capacity");
    Buffer ids(4 * got);
    Check(reader.ReadSectorIds(track, ids.data(), 4 * got) == 4 * got, "as many IDs as records");
    for (int i = 0; i < got; ++i) {
        const quendarix::SectorRecord& record = records[static_cast<std::size_t>(i)];
        const std::uint8_t* id = ids.data() + 4 * i;
        Check(record.c == id[0] && record.h == id[1] && record.r == id[2] && record.n == id[3],
              "a record carries the ID the listing gives");
        Check(record.dataSize >= 0 && record.dataSize <= 0xFFFF && record.sectorCount > 0 &&
                  record.sectorCount <= 0xFFFF,
              "record sizes and counts as 16-bit fields");
    }
    const int count = reader.CountSectorRecords(track);
    Check(count >= got && (got == (capacity > 0 ? capacity : 0) || count == got),
          "the count covers the listing");
    // Every record listed can be read by its place, and carries its ID.
    Buffer data(0x10000);
    for (int i = 0; i < got && i < 64; ++i) {
        const quendarix::SectorRecord& record = records[static_cast<std::size_t>(i)];
        const int read = reader.ReadRecord(track, i, data.data(), 0x10000);
        Check(read >= 0 && read <= record.dataSize, "a record gives at most its data size");
        const quendarix::SectorPosition at = reader.GetStopPosition();
        Check(at.track == track && at.c == record.c && at.h == record.h && at.r == record.r &&
                  at.n == record.n,
              "a record read by place names its ID");
    }
}

void ReadStretches(D88Reader& reader) {
    for (const quendarix::ExtractionEntry& entry : quendarix::extractionTable) {
        ReadRun(reader, entry.track, entry.c, entry.h, entry.r, entry.n, entry.length);
    }
}

const std::string& ImagePath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/quendarix-fuzz-" + std::to_string(getpid()) + ".d88";
    }();
    return path;
}

bool WriteImage(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(ImagePath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

// The same image read from memory reads as from its file: the same disks,
// the same plausibility and the same bytes of every stretch. The block is a
// heap copy of exactly the image's size, so a read beyond it shows.
void CheckMemoryReadsAsTheFile(D88Reader& reader, const std::uint8_t* data, std::size_t size) {
    Buffer copy(static_cast<int>(size));
    if (size > 0) {
        std::memcpy(copy.data(), data, size);
    }
    D88Reader memory;
    Check(memory.OpenMemory(copy.data(), size), "a memory block opens");
    Check(memory.GetDiskCount() == reader.GetDiskCount(), "as many disks from memory");
    Check(memory.SelectDisk(0) == (reader.GetDiskIndex() == 0), "disk 0 from memory");
    Check(memory.CheckDisk().problem == reader.CheckDisk().problem, "the same plausibility");
    memory.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
    for (const quendarix::ExtractionEntry& entry : quendarix::extractionTable) {
        Buffer fromFile(entry.length);
        Buffer fromMemory(entry.length);
        const int got = reader.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n,
                                           fromFile.data(), entry.length);
        Check(memory.ReadSectors(entry.track, entry.c, entry.h, entry.r, entry.n, fromMemory.data(),
                                 entry.length) == got,
              "a stretch from memory reads as many bytes");
        Check(memory.GetReadStop() == reader.GetReadStop(), "a stretch stops alike");
        Check(std::memcmp(fromFile.data(), fromMemory.data(), static_cast<std::size_t>(got)) == 0,
              "a stretch from memory holds the same bytes");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteImage(data, size)) {
        return 0;
    }
    D88Reader reader;
    ArgumentSource args(data, size);
    Check(reader.Open(ImagePath().c_str()), "an existing file opens");
    CheckSelection(reader);
    const bool selected = reader.SelectDisk(0);
    Check(selected == (reader.GetDiskIndex() == 0), "disk 0 is selected when the call says so");
    reader.SetSectorRange(quendarix::FirstSectorOfTrack, quendarix::LastSectorOfTrack);
    CheckSelection(reader);
    ReadStretches(reader);
    CheckMemoryReadsAsTheFile(reader, data, size);

    for (int step = 0; step < 24 && !args.Empty(); ++step) {
        switch (args.Byte() % 8) {
            case 0: {
                const int index = args.Range(-2, quendarix::MaxDisks + 1);
                const bool loaded = reader.SelectDisk(index);
                Check(reader.GetDiskIndex() == (loaded ? index : -1),
                      "SelectDisk's result and the disk index agree");
                break;
            }
            case 1:
                reader.SetSectorRange(args.IdValue(), args.IdValue());
                break;
            case 2:
            case 3:
                ReadOne(reader, args);
                break;
            case 4:
                if (args.Byte() % 2 == 0) {
                    ListIds(reader, args);
                } else {
                    ListRecords(reader, args);
                }
                break;
            case 5: {
                const int track = args.Range(-2, quendarix::MaxTracks + 1);
                const int c = args.IdValue();
                const int h = args.IdValue();
                const int r = args.IdValue();
                const int n = args.Range(-1, 24);
                ReadRun(reader, track, c, h, r, n, args.Range(-1, 409600));
                break;
            }
            case 6:
                ReadStretches(reader);
                break;
            default: {
                const bool reopen = args.Byte() % 2 != 0;
                Check(reader.Open(reopen ? ImagePath().c_str() : nullptr),
                      "reopening or closing succeeds");
                Check(reader.GetDiskIndex() == -1, "no disk is selected after Open");
                Check(reopen || (reader.GetDiskCount() == 0 && reader.GetMediaType() == -1),
                      "closing leaves no disk and no media type");
                break;
            }
        }
        CheckSelection(reader);
    }
    return 0;
}
