/*
 * Words the results of a D88 survey for a reader, building strings only and reading nothing from
 * the image. Plausibility supplies a disk's verdict to both DiskLine and FindingLine, WalkNote
 * ends the track line of both TrackLine and RecordTable, and RecordTable passes each record
 * through RecordRow, which appends RecordNotes. These shared fragments carry no newline of their
 * own except the row, so the caller that completes a line must add it. Nothing is kept between
 * calls.
 */
#include "text_listing.h"

#include <cstdio>

#include "platform/error_text.h"
#include "text_format.h"

namespace quendarix {
namespace inspect {

namespace {

// Starts with "; " because both callers put it straight after their counts. A walk that stopped
// for another reason adds nothing, so the line simply ends there.
std::string WalkNote(const TrackSurvey& track) {
    if (track.walk == ReadStop::ReadError) {
        return Format("; reading it failed: %s", ErrorText(track.readError));
    }
    if (track.walk == ReadStop::EndOfFile) {
        return "; cut by the end of the disk or the file";
    }
    return "";
}

// Each note begins with a space and ends with a semicolon, so they can be joined in any
// combination. A repeat of record 3 holding 100 of 256 bytes gives " same ID as record 3; cut: 100
// of 256 bytes in the file".
std::string RecordNotes(const RecordSummary& record) {
    std::string notes;
    // Record numbers start at 0, so a negative value is what marks a record that repeats none.
    if (record.duplicateOf >= 0) {
        notes += Format(" same ID as record %d;", record.duplicateOf);
    }
    if (record.Cut()) {
        notes +=
            Format(" cut: %d of %d bytes in the file;", record.storedSize, record.record.dataSize);
    }
    if (record.nominalSize < 0) {
        notes += " size code beyond 23;";
    }
    // Drops the last semicolon; the check matters because pop_back on an empty string is
    // undefined.
    if (!notes.empty()) {
        notes.pop_back();
    }
    return notes;
}

std::string RecordRow(const RecordSummary& summary) {
    const SectorRecord& record = summary.record;
    // The dash stays where the size code gives no nominal size, which is marked by a negative
    // value. Sixteen characters hold any 32-bit int with its terminator.
    char nominal[16] = "-";
    if (summary.nominalSize >= 0) {
        std::snprintf(nominal, sizeof nominal, "%d", summary.nominalSize);
    }
    // The columns must stay in the order of the heading in RecordTable. The notes follow the
    // header offset without a separator, since they bring their own space, and their temporary
    // string lives until Format has returned.
    return Format("%5d %3d %3d %3d %3d %5d %-7s %-3s %-15s 0x%02X %6d/%-7s 0x%08llX%s\n",
                  summary.index, record.c, record.h, record.r, record.n, record.sectorCount,
                  DensityName(record.density), record.deletedMark == DeletedDataMark ? "yes" : "no",
                  StatusName(record.status), static_cast<unsigned>(record.status), record.dataSize,
                  nominal, static_cast<unsigned long long>(record.headerOffset),
                  RecordNotes(summary).c_str());
}

}  // namespace

// Returns a phrase, not a line, so that it can follow "disk 2 " in a finding as well as the counts
// in DiskLine.
std::string Plausibility(const DiskCheck& check) {
    if (check.problem == DiskProblem::Plausible) {
        return "plausible";
    }
    std::string words = "does not look like a D88 disk: ";
    words += DescribeDiskProblem(check.problem);
    // A negative track means that the problem is not tied to one track; track 0 is a real one and
    // is named.
    if (check.track >= 0) {
        words += Format(" (track %d)", check.track);
    }
    return words;
}

// Reads up to the terminating zero, so the name must have one. The backslash is escaped too, which
// keeps a literal "\x41" in a name apart from an escaped byte: the bytes 41 5C 83 become
// "A\x5C\x83".
std::string PrintableName(const char* name) {
    std::string text;
    for (const char* at = name; *at != '\0'; ++at) {
        // Where char is signed, 0x83 would otherwise widen to 0xFFFFFF83 and print with eight
        // digits.
        const unsigned byte = static_cast<unsigned char>(*at);
        constexpr unsigned FirstPrintable = 0x20;
        constexpr unsigned LastPrintable = 0x7E;
        if (byte >= FirstPrintable && byte <= LastPrintable && byte != '\\') {
            text += *at;
        } else {
            text += Format("\\x%02X", byte);
        }
    }
    return text;
}

// The raw media and write-protect bytes stand beside their words, so a value other than
// WriteProtected, shown as "off", can still be told from the rest.
std::string DiskLine(const DiskSummary& disk) {
    return Format(
               "disk %d: name \"%s\", %s (0x%02X), write protect %s (0x%02X), %lu bytes at "
               "offset %lld, %d tracks present, ",
               disk.index, PrintableName(disk.name).c_str(), MediaTypeName(disk.mediaType),
               static_cast<unsigned>(disk.mediaType),
               disk.writeProtect == WriteProtected ? "on" : "off",
               static_cast<unsigned>(disk.writeProtect), static_cast<unsigned long>(disk.size),
               static_cast<long long>(disk.offset), disk.presentTracks) +
           Plausibility(disk.check) + "\n";
}

std::string TrackLine(const TrackSurvey& track) {
    return Format(
               "track %3d: offset 0x%08X, %d records, %d flagged, %d duplicate IDs, %d of "
               "another size than N's, %d cut",
               track.index, static_cast<unsigned>(track.offset),
               static_cast<int>(track.records.size()), track.Flagged(), track.Duplicates(),
               track.SizesDiffering(), track.CutRecords()) +
           WalkNote(track) + "\n";
}

std::string SharedTrackLine(int track, std::int32_t offset, int sameAs) {
    return Format(
        "track %3d: offset 0x%08X, the same table entry as track %d: its records are "
        "listed there\n",
        track, static_cast<unsigned>(offset), sameAs);
}

// The walk's note comes before the test for records, so a track whose very first read failed still
// says why it has no table.
std::string RecordTable(const TrackSurvey& track) {
    std::string text =
        Format("track %d: offset 0x%08X, %d records", track.index,
               static_cast<unsigned>(track.offset), static_cast<int>(track.records.size())) +
        WalkNote(track) + "\n";
    if (track.records.empty()) {
        return text;
    }
    text +=
        "    #   C   H   R   N count density del status          value   size/nominal header     "
        " notes\n";
    for (const RecordSummary& record : track.records) {
        text += RecordRow(record);
    }
    return text;
}

namespace {

// "R=5, R=9 to 11": the Rs in rising order, runs joined.
std::string RList(const std::vector<int>& rs) {
    std::string list;
    // Each pass takes one run, from i to j, and goes on after it. For 5, 9, 10, 11 the first pass
    // stops at once and gives "R=5"; the second moves j to the last entry and gives "R=9 to 11". A
    // repeated number would start a run of its own.
    for (std::size_t i = 0; i < rs.size();) {
        std::size_t j = i;
        while (j + 1 < rs.size() && rs[j + 1] == rs[j] + 1) {
            ++j;
        }
        list += (list.empty() ? "" : ", ") +
                (j == i ? Format("R=%d", rs[i]) : Format("R=%d to %d", rs[i], rs[j]));
        i = j + 1;
    }
    return list;
}

}  // namespace

// Turns one finding into one line. Which fields count depends on the kind, so whoever raises a
// finding must fill those that its case prints.
std::string FindingLine(const Finding& finding) {
    const SectorRecord& record = finding.record.record;
    // Built before the kind is known, so the record's fields are read even for kinds about a whole
    // disk or track, which then leave the text unused.
    const std::string where =
        Format("disk %d track %d record %d (C=%d H=%d R=%d N=%d)", finding.disk, finding.track,
               finding.record.index, record.c, record.h, record.r, record.n);
    switch (finding.kind) {
        case Finding::Kind::NoDisk:
            return "the file does not look like a D88 image: it is too short for a disk header\n";
        case Finding::Kind::DiskUnreadable:
            // A system error says more than the stop reason, so it wins when there is one; zero
            // means that the read ended without it.
            return Format("disk %d cannot be read: %s\n", finding.disk,
                          finding.readError != 0 ? ErrorText(finding.readError)
                                                 : DescribeReadStop(finding.stop));
        case Finding::Kind::Implausible:
            return Format("disk %d ", finding.disk) + Plausibility(finding.check) + "\n";
        case Finding::Kind::WalkCut:
            return Format(
                "disk %d track %d: its records are cut by the end of the disk or the "
                "file\n",
                finding.disk, finding.track);
        case Finding::Kind::WalkFailed:
            return Format("disk %d track %d: reading its records failed: %s\n", finding.disk,
                          finding.track, ErrorText(finding.readError));
        case Finding::Kind::Flagged:
            return where + Format(": recorded with %s (status 0x%02X); its bytes may be wrong\n",
                                  StatusName(record.status), static_cast<unsigned>(record.status));
        // The three size kinds compare different pairs: Short sets stored bytes against the size
        // code, Cut sets stored bytes against the record's own data size, and Long sets that data
        // size against the size code.
        case Finding::Kind::Short:
            return where + Format(": holds %d bytes, its size code says %d\n",
                                  finding.record.storedSize, finding.record.nominalSize);
        case Finding::Kind::Cut:
            return where + Format(": cut by the end of the disk or the file: %d of %d bytes\n",
                                  finding.record.storedSize, record.dataSize);
        case Finding::Kind::Long:
            return where + Format(": its data size %d is more than its size code's %d\n",
                                  record.dataSize, finding.record.nominalSize);
        case Finding::Kind::DuplicateId:
            return where + Format(": repeats the ID of record %d\n", finding.other);
        // With 5, 9, 10 and 11 missing and a last of 16, this reads "lacks R=5, R=9 to 11 of R = 1
        // to 16".
        case Finding::Kind::MissingSectors:
            return Format("disk %d track %d: lacks %s of R = 1 to %d\n", finding.disk,
                          finding.track, RList(finding.missing).c_str(), finding.last);
        case Finding::Kind::SharedTrack:
            return Format(
                "disk %d track %d: its table entry is track %d's (offset %lld); its "
                "records are reported there\n",
                finding.disk, finding.track, finding.other, static_cast<long long>(finding.offset));
        case Finding::Kind::Overlap:
            // The record's index means something only when hasRecord is set; without it the
            // overlap is told by the other track and offset alone.
            if (finding.hasRecord) {
                return Format(
                    "disk %d track %d: its walk reads track %d's first record (offset "
                    "%lld) as its own record %d\n",
                    finding.disk, finding.track, finding.other,
                    static_cast<long long>(finding.offset), finding.record.index);
            }
            return Format(
                "disk %d track %d: its records run past the start of track %d (offset "
                "%lld)\n",
                finding.disk, finding.track, finding.other, static_cast<long long>(finding.offset));
        // The 160 and 0x2A0 are fixed words here, not taken from the finding, so they must change
        // along with the check that raises this kind.
        case Finding::Kind::ShortTable:
            return Format(
                "disk %d: its track table holds 160 entries (its first track starts at "
                "0x2A0)\n",
                finding.disk);
        // Disks count from 0, so the last one read is MaxDisks - 1; the finding supplies only the
        // offset.
        case Finding::Kind::DisksDropped:
            return Format(
                "the file holds more after disk %d, from offset %lld: at most %d disks "
                "are read\n",
                MaxDisks - 1, static_cast<long long>(finding.offset), MaxDisks);
    }
    // Reached only by a kind that has no case above; the result then lacks even the newline.
    return "";
}

}  // namespace inspect
}  // namespace quendarix
