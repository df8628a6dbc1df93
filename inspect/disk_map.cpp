/*
 * Draws the selected disk as SVG text. A first pass over the tracks finds the longest one, which
 * sets the horizontal scale, and a second pass writes one row per track, followed by the legend.
 * Given differences, it first gathers them into sets keyed by track and record, and the cells are
 * then coloured from those sets instead of from the record's own state. The page height is
 * computed before any row is written, so it must use the same constants and sums as the drawing
 * below it.
 */
#include "disk_map.h"

#include <set>
#include <utility>

#include "survey.h"
#include "text_format.h"
#include "text_listing.h"

namespace quendarix {
namespace inspect {

namespace {

// The layout in SVG units. A row takes RowHeight + RowGap = 14, so track 3 begins at y = 44 + 3 *
// 14 = 86.
constexpr int LabelWidth = 96;
constexpr int CellsWidth = 1024;
constexpr int RowHeight = 12;
constexpr int RowGap = 2;
constexpr int Top = 44;
constexpr int LegendRow = 18;

// The word serves both as legend text and as the data-state attribute. It is written without
// escaping, so it must hold no markup characters.
struct State {
    const char* word;
    const char* colour;
};

// The states a cell shows, in the order of the legend.
constexpr State Normal{"normal", "#2ca02c"};
constexpr State Deleted{"deleted data mark", "#1f77b4"};
constexpr State CrcError{"ID or data CRC error", "#d62728"};
constexpr State NoMark{"no address or data mark", "#9467bd"};
constexpr State Short{"short or cut", "#ff7f0e"};
constexpr State Duplicate{"duplicate ID", "#e6c200"};
constexpr State Missing{"missing R in 1..S", "#ffffff"};
constexpr State Absent{"absent track", "#c7c7c7"};
constexpr State Shared{"an earlier track's records", "#7f7f7f"};
// These three reuse colours from the states above. That causes no confusion because a picture's
// legend and cells use one group or the other, with only the absent and shared states in both.
constexpr State Same{"the same in both", "#2ca02c"};
constexpr State Differs{"differs", "#d62728"};
constexpr State OnlyOne{"in one disk only", "#ff7f0e"};

// The worst of what a record may be, first: damage recorded when it was
// dumped, then a record short or cut, a repeated ID, a deleted mark.
State StateOf(const RecordSummary& record) {
    // The order of the tests decides: a record with status 0xB0 and a deleted mark shows as a CRC
    // error, not as deleted.
    const auto status = static_cast<std::uint8_t>(record.record.status);
    if (status == 0xA0 || status == 0xB0) {
        return CrcError;
    }
    if (status == 0xE0 || status == 0xF0) {
        return NoMark;
    }
    if (record.Cut() || record.Short()) {
        return Short;
    }
    // A negative duplicateOf means that the ID repeats no other.
    if (record.duplicateOf >= 0) {
        return Duplicate;
    }
    // Either sign is enough, the record's mark byte or its status.
    if (record.record.deletedMark == 0x10 || status == 0x10) {
        return Deleted;
    }
    return Normal;
}

// Makes text fit for element content and for attributes in double quotes. Apostrophes pass
// unchanged, so the result must not go into a single-quoted attribute.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The extra text goes inside the tag as it is, so it must begin with a space and hold finished
// attributes.
std::string Rect(double x, int y, double width, const State& state, const std::string& extra) {
    return Format("<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\"%s/>\n", x, y,
                  width, RowHeight, state.colour, extra.c_str());
}

}  // namespace

std::string DiskMapSvg(D88Reader& reader, const std::vector<Difference>* differences) {
    // Counts up to the last present track, gaps included: with only tracks 0 and 5 present this is
    // 6, and with none it is 0.
    const int present = [&reader] {
        int last = -1;
        for (int track = 0; track < MaxTracks; ++track) {
            last = reader.IsTrackPresent(track) ? track : last;
        }
        return last + 1;
    }();
    const int media = FlatTrackCount(reader.GetMediaType());
    // Taking the larger shows tracks the medium should have but the disk lacks, and keeps tracks
    // beyond the medium's usual count.
    const int tracks = present > media ? present : media;
    // The scale: the longest track fills the width.
    long long widest = 1;
    TrackSurvey survey;
    for (int track = 0; track < tracks; ++track) {
        // A track that shares an earlier one's records cannot be longer than that one, so it need
        // not be surveyed again.
        if (TrackSharedWith(reader, track) < 0 && SurveyTrack(reader, track, &survey)) {
            long long bytes = 0;
            for (const RecordSummary& record : survey.records) {
                // A record without data counts as one byte so that it still gets a cell. The
                // drawing pass must use the same rule, or a row would not fit the scale.
                bytes += record.record.dataSize > 0 ? record.record.dataSize : 1;
            }
            widest = bytes > widest ? bytes : widest;
        }
    }
    // The widest value starts at 1, so a disk without records does not divide by zero. With a
    // longest track of 8192 bytes the scale is 0.125 and a 256-byte record is 32 wide.
    const double scale = static_cast<double>(CellsWidth) / static_cast<double>(widest);
    // One record may have several differences, for its ID and its data for instance; the set keeps
    // its place once. Header and media differences have no cell and are passed over.
    std::set<std::pair<int, int>> differing;
    std::set<std::pair<int, int>> onlyOne;
    std::set<int> tracksInOne;
    if (differences != nullptr) {
        for (const Difference& difference : *differences) {
            if (difference.kind == Difference::Kind::RecordDiffers) {
                differing.emplace(difference.track, difference.record);
            } else if (difference.kind == Difference::Kind::RecordOnlyIn) {
                onlyOne.emplace(difference.track, difference.record);
            } else if (difference.kind == Difference::Kind::TrackOnlyIn) {
                tracksInOne.insert(difference.track);
            }
        }
    }
    const std::vector<State> legend =
        differences != nullptr ? std::vector<State>{Same, Differs, OnlyOne, Absent, Shared}
                               : std::vector<State>{Normal,    Deleted, CrcError, NoMark, Short,
                                                    Duplicate, Missing, Absent,   Shared};
    // For 80 tracks and the nine states of a single disk: 44 + 80 * 14 + 16 + 9 * 18 = 1342.
    const int height =
        Top + tracks * (RowHeight + RowGap) + 16 + static_cast<int>(legend.size()) * LegendRow;
    const int width = LabelWidth + CellsWidth + 16;
    DiskSummary disk;
    disk.check = reader.CheckDisk();
    std::string svg = Format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d "
        "%d\" font-family=\"monospace\" font-size=\"11\">\n"
        "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
        width, height, width, height, width, height);
    // The name comes from the disk and may hold characters such as < or &, which would break the
    // SVG unescaped.
    svg += Format("<text x=\"8\" y=\"18\" font-size=\"14\">disk %d: \"%s\", %s</text>\n",
                  reader.GetDiskIndex(), Escaped(PrintableName(reader.GetDiskName())).c_str(),
                  Escaped(Plausibility(disk.check)).c_str());
    svg +=
        Format("<text x=\"8\" y=\"34\">%d tracks; a cell per record, as wide as its data</text>\n",
               tracks);
    for (int track = 0; track < tracks; ++track) {
        const int y = Top + track * (RowHeight + RowGap);
        // SVG places text by its baseline, hence the y near the row's bottom. Track 5 is labelled
        // C02 H1.
        svg += Format("<text x=\"8\" y=\"%d\">%3d C%02d H%d</text>\n", y + RowHeight - 2, track,
                      track / 2, track % 2);
        // A track whose table entry an earlier track has is one bar that
        // names it: the picture grows with the file, not with the tracks
        // that share one chain of records.
        if (const int sameAs = TrackSharedWith(reader, track); sameAs >= 0) {
            svg += Rect(LabelWidth, y, CellsWidth, Shared,
                        Format(" data-track=\"%d\" data-same-as=\"%d\" data-state=\"%s\"", track,
                               sameAs, Shared.word));
            continue;
        }
        if (!SurveyTrack(reader, track, &survey)) {
            // With differences, a track missing here may be present in the other disk; it is then
            // marked as in one disk only rather than absent.
            const State& state = tracksInOne.count(track) != 0 ? OnlyOne : Absent;
            svg += Rect(LabelWidth, y, CellsWidth, state,
                        Format(" data-track=\"%d\" data-state=\"%s\"", track, state.word));
            continue;
        }
        double x = LabelWidth;
        int highestR = 0;
        // Indexed directly by R, which must therefore lie in 0 to 255.
        bool held[256] = {};
        for (const RecordSummary& record : survey.records) {
            const double cell = (record.record.dataSize > 0 ? record.record.dataSize : 1) * scale;
            State state = StateOf(record);
            if (differences != nullptr) {
                const std::pair<int, int> place{track, record.index};
                // Being in one disk only wins over differing. A record that only the other disk
                // has lies past this track's last index, so it gets no cell here.
                state = tracksInOne.count(track) != 0 || onlyOne.count(place) != 0 ? OnlyOne
                        : differing.count(place) != 0                              ? Differs
                                                                                   : Same;
            }
            svg += Rect(x, y, cell, state,
                        Format(" stroke=\"#ffffff\" stroke-width=\"0.5\" data-track=\"%d\" "
                               "data-record=\"%d\" data-state=\"%s\"",
                               track, record.index, state.word));
            x += cell;
            held[record.record.r] = true;
            highestR = record.record.r > highestR ? record.record.r : highestR;
        }
        // Missing Rs belong to the picture of a single disk; the comparison legend has no entry
        // for them.
        if (differences != nullptr) {
            continue;
        }
        // The highest R is held by definition, so the loop stops before it. Rs 1, 2 and 5 give
        // hollow cells for 3 and 4.
        for (int r = 1; r < highestR; ++r) {
            if (!held[r]) {
                // A fixed width, since a missing record has no data size to scale.
                const double cell = 4.0;
                svg += Rect(x, y, cell, Missing,
                            Format(" stroke=\"#d62728\" stroke-width=\"0.8\" data-track=\"%d\" "
                                   "data-missing=\"%d\" data-state=\"%s\"",
                                   track, r, Missing.word));
                x += cell + 1;
            }
        }
    }
    // The same sum as in the page height, less the legend's own rows.
    int y = Top + tracks * (RowHeight + RowGap) + 16;
    for (const State& state : legend) {
        svg += Format(
            "<rect x=\"8\" y=\"%d\" width=\"24\" height=\"%d\" fill=\"%s\" "
            "stroke=\"#000000\" stroke-width=\"0.5\"/>\n",
            y, RowHeight, state.colour);
        svg += Format("<text x=\"40\" y=\"%d\">%s</text>\n", y + RowHeight - 2, state.word);
        y += LegendRow;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace inspect
}  // namespace quendarix
