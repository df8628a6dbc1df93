/*
 * Compares one disk of each of two readers and lists what differs. Both disks are selected first,
 * their header values are copied out and compared, and then the track slots are walked in
 * ascending order. A track present in both disks is surveyed on each side and its records are
 * paired by position in stored order, not by ID. Differences are appended to the caller's vector
 * as they are found, so the order of the list is the order of the walk. A failing read ends the
 * walk with its errno value, and the differences found up to then stay in the vector.
 */
#include "comparison.h"

#include <cerrno>

#include "survey.h"
#include "text_format.h"
#include "text_listing.h"

namespace quendarix {
namespace inspect {

namespace {

// The values of one disk held together, so that both disks are read once and then compared field
// by field. The present array has one flag for each track slot, used or not.
struct DiskHeader {
    std::string name;
    int mediaType;
    int writeProtect;
    std::uint32_t size;
    bool present[MaxTracks];
};

// Describes whichever disk the reader has selected, so SelectDisk must have succeeded before. The
// name is taken in its printable form, and that form is what gets compared.
DiskHeader HeaderOf(const D88Reader& reader) {
    DiskHeader header{PrintableName(reader.GetDiskName()),
                      reader.GetMediaType(),
                      reader.GetWriteProtect(),
                      reader.GetDiskSizeField(),
                      {}};
    for (int track = 0; track < MaxTracks; ++track) {
        header.present[track] = reader.IsTrackPresent(track);
    }
    return header;
}

// Pads to two hex digits: 5 becomes "0x05".
std::string Byte(int value) {
    return Format("0x%02X", static_cast<unsigned>(value));
}

std::string Id(const SectorRecord& record) {
    return Format("C=%d H=%d R=%d N=%d", record.c, record.h, record.r, record.n);
}

// For fields outside the content only: the kind set here makes OfContent() false. Track and record
// keep their -1.
void Header(std::vector<Difference>* found, const char* field, std::string a, std::string b) {
    Difference difference;
    difference.kind = Difference::Kind::Header;
    difference.field = field;
    difference.first = std::move(a);
    difference.second = std::move(b);
    found->push_back(difference);
}

// Fills in the kind and the place. The caller adds the field, the values or the side, which
// otherwise keep their defaults.
Difference OfRecord(Difference::Kind kind, int track, int record) {
    Difference difference;
    difference.kind = kind;
    difference.track = track;
    difference.record = record;
    return difference;
}

// The record's data as stored. Returns 0, or the errno value.
int DataOf(StoredData& stored, const RecordSummary& record, std::vector<std::uint8_t>* data) {
    // Read writes into memory it is given, so the buffer must have its full size before the call.
    data->assign(static_cast<std::size_t>(record.storedSize), 0);
    int error = 0;
    const int got = stored.Read(record, data->data(), record.storedSize, &error);
    // Only a negative count is a failure, and only then is the error value used. Zero or a short
    // count goes on.
    if (got < 0) {
        return error;
    }
    // Cuts off the zero filling past what was read, so that the sizes compared later count real
    // bytes.
    data->resize(static_cast<std::size_t>(got));
    return 0;
}

// Makes one entry for each field that differs, so one pair of records can give several. The ID,
// density, mark and status are compared before any data is read, so their entries remain even
// where the data then fails to read.
int CompareRecords(StoredData& first, StoredData& second, int track, const RecordSummary& a,
                   const RecordSummary& b, std::vector<Difference>* found) {
    const SectorRecord& x = a.record;
    const SectorRecord& y = b.record;
    const auto differs = [&](const char* field, std::string one, std::string two) {
        Difference difference = OfRecord(Difference::Kind::RecordDiffers, track, a.index);
        difference.field = field;
        difference.first = std::move(one);
        difference.second = std::move(two);
        found->push_back(difference);
    };
    if (x.c != y.c || x.h != y.h || x.r != y.r || x.n != y.n) {
        differs("id", Id(x), Id(y));
    }
    if (x.density != y.density) {
        differs("density", Byte(x.density), Byte(y.density));
    }
    if (x.deletedMark != y.deletedMark) {
        differs("mark", Byte(x.deletedMark), Byte(y.deletedMark));
    }
    if (x.status != y.status) {
        differs("status", Byte(static_cast<int>(x.status)), Byte(static_cast<int>(y.status)));
    }
    std::vector<std::uint8_t> one;
    std::vector<std::uint8_t> two;
    if (const int error = DataOf(first, a, &one); error != 0) {
        return error;
    }
    if (const int error = DataOf(second, b, &two); error != 0) {
        return error;
    }
    const std::size_t common = one.size() < two.size() ? one.size() : two.size();
    int firstDiffering = -1;
    // Bytes that only the longer side has count as differing from the start. Sizes 256 and 128
    // begin with a count of 128; two unequal bytes in the common part make it 130.
    int count = static_cast<int>((one.size() > two.size() ? one.size() : two.size()) - common);
    for (std::size_t i = 0; i < common; ++i) {
        if (one[i] != two[i]) {
            // -1 means none found yet, so only the first unequal position is kept.
            firstDiffering = firstDiffering < 0 ? static_cast<int>(i) : firstDiffering;
            ++count;
        }
    }
    if (count > 0) {
        Difference difference = OfRecord(Difference::Kind::RecordDiffers, track, a.index);
        difference.field = "data";
        difference.first = Format("%d bytes", static_cast<int>(one.size()));
        difference.second = Format("%d bytes", static_cast<int>(two.size()));
        // Where the common part is equal, the sides part at the shorter one's end: sizes 256 and
        // 128 give 128.
        difference.firstDiffering = firstDiffering >= 0 ? firstDiffering : static_cast<int>(common);
        difference.differingBytes = count;
        found->push_back(difference);
    }
    return 0;
}

int CompareTrack(D88Reader& first, D88Reader& second, int track, std::vector<Difference>* found) {
    TrackSurvey a;
    TrackSurvey b;
    // The result is dropped because the caller only comes here for tracks present in both disks. A
    // failed read shows in the walk field, tested next.
    static_cast<void>(SurveyTrack(first, track, &a));
    static_cast<void>(SurveyTrack(second, track, &b));
    // Tested before any pairing, so that a track read in part is not reported as lacking records.
    // If both surveys failed, the first disk's error is returned.
    if (a.walk == ReadStop::ReadError || b.walk == ReadStop::ReadError) {
        return a.walk == ReadStop::ReadError ? a.readError : b.readError;
    }
    const std::size_t common =
        a.records.size() < b.records.size() ? a.records.size() : b.records.size();
    StoredData firstData(first, a);
    StoredData secondData(second, b);
    // Pairs go by position. With R=1,2,3 against R=1,3, the second pair differs in its ID and the
    // third record is reported as only in the first disk.
    for (std::size_t i = 0; i < common; ++i) {
        if (const int error =
                CompareRecords(firstData, secondData, track, a.records[i], b.records[i], found);
            error != 0) {
            return error;
        }
    }
    const TrackSurvey& longer = a.records.size() > b.records.size() ? a : b;
    for (std::size_t i = common; i < longer.records.size(); ++i) {
        Difference difference =
            OfRecord(Difference::Kind::RecordOnlyIn, track, static_cast<int>(i));
        // The address tells which survey was chosen. With equal counts the loop does not run, so
        // the choice of b then has no effect.
        difference.side = &longer == &a ? 0 : 1;
        difference.first = Id(longer.records[i].record);
        found->push_back(difference);
    }
    return 0;
}

}  // namespace

int CompareDisks(D88Reader& first, int firstDisk, D88Reader& second, int secondDisk,
                 std::vector<Difference>* found) {
    found->clear();
    // The list is already cleared here, so -1 comes with an empty list. The selections must last
    // for the whole comparison, so the readers must be two separate objects.
    if (!first.SelectDisk(firstDisk) || !second.SelectDisk(secondDisk)) {
        return -1;
    }
    const DiskHeader a = HeaderOf(first);
    const DiskHeader b = HeaderOf(second);
    if (a.name != b.name) {
        Header(found, "name", "\"" + a.name + "\"", "\"" + b.name + "\"");
    }
    if (a.writeProtect != b.writeProtect) {
        Header(found, "write protect", Byte(a.writeProtect), Byte(b.writeProtect));
    }
    if (a.size != b.size) {
        Header(found, "size", Format("%lu", static_cast<unsigned long>(a.size)),
               Format("%lu", static_cast<unsigned long>(b.size)));
    }
    // Built by hand rather than through Header, since the media byte needs a kind that OfContent()
    // counts as content.
    if (a.mediaType != b.mediaType) {
        Difference difference;
        difference.kind = Difference::Kind::Media;
        difference.field = "media type";
        difference.first = Byte(a.mediaType);
        difference.second = Byte(b.mediaType);
        found->push_back(difference);
    }
    for (int track = 0; track < MaxTracks; ++track) {
        if (a.present[track] != b.present[track]) {
            Difference difference;
            difference.kind = Difference::Kind::TrackOnlyIn;
            difference.track = track;
            difference.side = a.present[track] ? 0 : 1;
            found->push_back(difference);
        } else if (a.present[track]) {
            // A track whose entry repeats the same earlier track's in both
            // disks holds what that track held: it was compared there.
            const int shared = TrackSharedWith(first, track);
            // Both disks must name the same earlier track. If track 4 repeats track 2 in one disk
            // and track 0 in the other, it is still compared.
            if (shared >= 0 && shared == TrackSharedWith(second, track)) {
                continue;
            }
            if (const int error = CompareTrack(first, second, track, found); error != 0) {
                return error;
            }
        }
    }
    return 0;
}

}  // namespace inspect
}  // namespace quendarix
