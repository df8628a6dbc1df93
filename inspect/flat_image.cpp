/*
 * Turns a disk into a flat image: each track's sectors in order of R, without headers, at fixed
 * sizes. PlanFlatImage comes first and settles the number of tracks and each track's sector count
 * and size code, from the request and from what most tracks hold. ReadFlatImage then zeroes a
 * buffer of the planned size and has ReadTrack copy sectors over it, so whatever is not found
 * stays zeros. Lines in the FlatImage tell how the result departs from the disk, and a nonzero
 * readError in it ends the reading.
 */
#include "flat_image.h"

#include <utility>

#include "platform/error_text.h"
#include "survey.h"
#include "text_format.h"

namespace quendarix {
namespace inspect {

namespace {

// R is one byte: a flat track holds at most this many sectors.
constexpr int MaxFlatSectors = 255;

// The first record of the track with each R and the plan's size code; -1
// where there is none.
void IndexSectors(const TrackSurvey& track, int n, int (&firstOfR)[MaxFlatSectors + 1]) {
    // Slot 0 exists because a record may carry R=0; ReadTrack never takes a sector from it.
    for (int& index : firstOfR) {
        index = -1;
    }
    for (const RecordSummary& record : track.records) {
        int& first = firstOfR[record.record.r];
        // The records are met in stored order, so the first < 0 test keeps the earliest copy. The
        // stored index is later used as a position in track.records, so the two must agree.
        if (record.record.n == n && first < 0) {
            first = record.index;
        }
    }
}

// The shape a track's records give it: the size code most of them have
// (the lowest of a tie) and the highest R in 1 to 255 among those, so that
// a missing sector or an extra copy of one (copy protection) leaves it.
struct TrackShape {
    int index = 0;
    int sectors = 0;
    int n = 0;
};

bool ShapeOf(const TrackSurvey& track, TrackShape* shape) {
    int counts[MaxFlatSectors + 1] = {};
    for (const RecordSummary& record : track.records) {
        ++counts[record.record.n];
    }
    int n = 0;
    for (int code = 1; code <= MaxFlatSectors; ++code) {
        // A strict comparison from code 0 upwards leaves a tie with the lowest code: four records
        // of code 1 and four of code 2 give 1.
        if (counts[code] > counts[n]) {
            n = code;
        }
    }
    int sectors = 0;
    for (const RecordSummary& record : track.records) {
        if (record.record.n == n && record.record.r > sectors) {
            sectors = record.record.r;
        }
    }
    *shape = TrackShape{track.index, sectors, n};
    // False means that there were no records or that those of the chosen code all have R=0. The
    // shape is written even then, so callers must go by the result.
    return sectors > 0;
}

// The shape most tracks have (of a tie, the one met first), out of count.
TrackShape MajorityShape(const TrackShape* shapes, int count, int* followers) {
    int best = 0;
    *followers = 0;
    for (int i = 0; i < count; ++i) {
        int same = 0;
        for (int j = 0; j < count; ++j) {
            // Each shape is compared with itself too, so followers is at least 1 when count is
            // above 0. Only sectors and n matter; the index in the returned shape is merely that
            // of the first track with it.
            same += shapes[j].sectors == shapes[i].sectors && shapes[j].n == shapes[i].n;
        }
        if (same > *followers) {
            *followers = same;
            best = i;
        }
    }
    return shapes[best];
}

void Damage(FlatImage* image, std::string line) {
    // The true marks the line as damage, and damaged counts such lines. Note adds its line with
    // false and leaves the count alone.
    image->lines.push_back(FlatImage::Line{true, std::move(line)});
    ++image->damaged;
}

void Note(FlatImage* image, std::string line) {
    image->lines.push_back(FlatImage::Line{false, std::move(line)});
}

void ReadTrack(D88Reader& reader, int index, const FlatGeometry& plan, FlatImage* image) {
    const TrackLayout& laid = plan.layout[index];
    struct {
        int sectors;
        int n;
        int sectorSize;
    } const geometry{laid.sectors, laid.n, NominalSectorLength(laid.n)};
    std::uint8_t* const start =
        image->bytes.data() + static_cast<std::size_t>(plan.TrackStart(index));
    TrackSurvey track;
    if (!SurveyTrack(reader, index, &track)) {
        return;
    }
    // Records a read error hid are not missing: the image could not be read.
    if (track.walk == ReadStop::ReadError) {
        // Leaving before any line is added keeps sectors that could not be read from being called
        // missing; the nonzero readError stops ReadFlatImage's loop.
        image->readError = track.readError;
        return;
    }
    int firstOfR[MaxFlatSectors + 1];
    IndexSectors(track, geometry.n, firstOfR);
    StoredData stored(reader, track);
    // This pass copies nothing and only names the records that the image leaves out. The tests run
    // in order, so the last one sees just records with an R in range and the planned size code,
    // for which firstOfR holds an index. A record with R=5 and N=2 on a track planned with N=1 is
    // damage here, and unless another record has R=5 and N=1, sector 5 is damage again below as
    // missing.
    for (const RecordSummary& record : track.records) {
        const int r = record.record.r;
        if (r < 1 || r > geometry.sectors) {
            Damage(image, Format("track %d: record %d (R=%d) lies outside R = 1 to %d "
                                 "and is left out",
                                 index, record.index, r, geometry.sectors));
        } else if (record.record.n != geometry.n) {
            Damage(image, Format("track %d: record %d (R=%d) has size code %d, not %d, and is "
                                 "left out",
                                 index, record.index, r, record.record.n, geometry.n));
        } else if (firstOfR[r] != record.index) {
            Note(image, Format("track %d: record %d repeats R=%d; record %d, the first in stored "
                               "order, is taken",
                               index, record.index, r, firstOfR[r]));
        }
    }
    // A sector's place depends on R alone, not on the order on the track: with 256-byte sectors,
    // R=5 goes to byte 1024 of the track.
    for (int r = 1; r <= geometry.sectors; ++r) {
        std::uint8_t* const sector =
            start + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(geometry.sectorSize);
        const int found = firstOfR[r];
        if (found < 0) {
            Damage(image, Format("track %d: sector R=%d N=%d is missing; it is zeros", index, r,
                                 geometry.n));
            continue;
        }
        const RecordSummary& held = track.records[static_cast<std::size_t>(found)];
        int error = 0;
        // The planned sector size is passed as the limit, so that one sector cannot run into the
        // next. A negative result is a read failure, a smaller one a short sector.
        const int got = stored.Read(held, sector, geometry.sectorSize, &error);
        if (got < 0) {
            image->readError = error;
            return;
        }
        if (got < geometry.sectorSize) {
            Damage(image, Format("track %d: sector R=%d N=%d holds only %d bytes; the "
                                 "rest is zeros",
                                 index, r, geometry.n, got));
        }
        const RecordSummary& record = track.records[static_cast<std::size_t>(found)];
        // A flagged sector's bytes stay in the image. It is listed apart in flagged and does not
        // add to damaged.
        if (record.Flagged()) {
            image->flagged.push_back(
                Format("track %d: sector R=%d N=%d is recorded with %s; its bytes may be wrong",
                       index, r, geometry.n, StatusName(record.record.status)));
        }
    }
}

}  // namespace

bool PlanFlatImage(D88Reader& reader, const FlatRequest& request, FlatGeometry* geometry,
                   std::string* refusal) {
    TrackShape shapes[MaxTracks];
    int shaped = 0;
    int lastPresent = -1;
    TrackSurvey track;
    for (int index = 0; index < MaxTracks; ++index) {
        if (!reader.IsTrackPresent(index)) {
            continue;
        }
        lastPresent = index;
        // The slot at shaped is kept only when both calls succeed; otherwise the next track reuses
        // it. The array is therefore dense, and a shape's index field, not its position, tells its
        // track.
        if (SurveyTrack(reader, index, &track) && ShapeOf(track, &shapes[shaped])) {
            ++shaped;
        }
    }
    // Size code 0 is a real one, so a negative n stands for "not asked". If only one of the two is
    // given, the other must come from the tracks, and a disk without records is refused.
    const bool named = request.sectors > 0 && request.n >= 0;
    if (shaped == 0 && !named) {
        *refusal = "no present track holds a record";
        return false;
    }
    int followers = 0;
    const TrackShape majority =
        shaped > 0 ? MajorityShape(shapes, shaped, &followers) : TrackShape{};
    const TrackLayout common{request.sectors > 0 ? request.sectors : majority.sectors,
                             request.n >= 0 ? request.n : majority.n};
    // The code may come straight from a record's byte and be as high as 255. A length of 128 << n
    // no longer fits a 32-bit int from 24 on.
    if (!IsSizeCode(common.n)) {
        *refusal = Format("its records' size code %d is beyond 23", common.n);
        return false;
    }
    const int mediaTracks = FlatTrackCount(reader.GetMediaType());
    // A track count that was asked for wins, even if it leaves out present tracks. Otherwise the
    // larger count is taken: with a media count of 160, a last present track of 161 gives 162
    // tracks, and one of 153 gives 160.
    geometry->tracks = request.tracks > 0              ? request.tracks
                       : lastPresent + 1 > mediaTracks ? lastPresent + 1
                                                       : mediaTracks;
    // The track count must be set before this call, which lays out that many tracks and can refuse
    // the request itself.
    if (!cli::LayOutTracks(geometry->tracks, common, request, geometry, refusal)) {
        return false;
    }
    geometry->differing.clear();
    for (int i = 0; i < shaped; ++i) {
        // Tracks beyond the planned count have no layout to compare with.
        if (shapes[i].index >= geometry->tracks) {
            continue;
        }
        const TrackLayout& laid = geometry->layout[shapes[i].index];
        if (shapes[i].sectors != laid.sectors || shapes[i].n != laid.n) {
            // The majority is given as the reason only if the layout matches it and the request
            // did not name both values; otherwise the line says "as asked".
            geometry->differing.push_back(
                shaped > 0 && !named && laid.sectors == majority.sectors && laid.n == majority.n
                    ? Format("track %d holds %d sectors of size code %d; the flat image takes %d "
                             "of size code %d, as %d of the %d tracks with records hold",
                             shapes[i].index, shapes[i].sectors, shapes[i].n, laid.sectors, laid.n,
                             followers, shaped)
                    : Format("track %d holds %d sectors of size code %d; the flat image takes %d "
                             "of size code %d, as asked",
                             shapes[i].index, shapes[i].sectors, shapes[i].n, laid.sectors,
                             laid.n));
        }
    }
    return true;
}

// Apart from bytes, the image is added to and not reset, so it should come in fresh: a readError
// left in it would keep every track from being read.
void ReadFlatImage(D88Reader& reader, const FlatGeometry& geometry, FlatImage* image) {
    for (const std::string& line : geometry.differing) {
        Note(image, line);
    }
    // This must precede ReadTrack, which writes through pointers into the buffer and relies on the
    // zeros for missing and short sectors.
    image->bytes.assign(static_cast<std::size_t>(geometry.Size()), 0);
    for (int index = 0; index < geometry.tracks && image->readError == 0; ++index) {
        if (reader.IsTrackPresent(index)) {
            ReadTrack(reader, index, geometry, image);
            continue;
        }
        // A stretch of absent tracks of one layout is named once.
        const int sectors = geometry.layout[index].sectors;
        int last = index;
        while (last + 1 < geometry.tracks && !reader.IsTrackPresent(last + 1) &&
               geometry.layout[last + 1].sectors == sectors) {
            ++last;
        }
        Note(image, last == index
                        ? Format("track %d is absent: its %d sectors are zeros", index, sectors)
                        : Format("tracks %d to %d are absent: their %d sectors each are zeros",
                                 index, last, sectors));
        // The loop's own step then moves past the stretch: if tracks 10 to 13 are absent, index
        // becomes 13 and the next track looked at is 14.
        index = last;
    }
}

}  // namespace inspect
}  // namespace quendarix
