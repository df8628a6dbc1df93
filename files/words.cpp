// The library's words: statuses, probes, findings and attributes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <quendarix/d88_files.h>

namespace quendarix {
namespace d88files {
namespace {

// Turns the library's enums, probes, findings and attribute bits into English. Fixed words come
// back as string literals that nobody frees; sentences are written into the caller's buffer, which
// is also the return value. FormatProbe and FormatFinding have Place write the sector's ID into a
// local buffer, pick a sentence by kind and hand it to FormatInto, which keeps it within the
// buffer. The number fields of a probe or finding change meaning with its kind, so each case here
// has to agree with the code that fills that kind. Nothing is kept between calls, so they can come
// in any order.
const char* FormatInto(char* out, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The format attribute on the declaration (format third, its arguments from the fourth) lets the
// compiler check each sentence against its values, so a %s given an int is caught when building.
const char* FormatInto(char* out, std::size_t size, const char* format, ...) {
    // With no room even for the closing null, the caller still gets a string it can print, but one
    // that is not its buffer.
    if (out == nullptr || size == 0) {
        return "";
    }
    va_list arguments;
    va_start(arguments, format);
    // Text too long for the buffer is cut to size - 1 characters and still ends in a null, so
    // callers need no check of their own.
    std::vsnprintf(out, size, format, arguments);
    va_end(arguments);
    return out;
}

// "C=18 H=1 R=14 N=1", or "track 5" when no ID is known.
void Place(const SectorAt& at, char* out, std::size_t size) {
    // A negative R marks a place known by track alone; the other ID fields are then left
    // unprinted.
    if (at.r < 0) {
        std::snprintf(out, size, "track %d", at.track);
    } else {
        std::snprintf(out, size, "C=%d H=%d R=%d N=%d", at.c, at.h, at.r, at.n);
    }
}

// Each phrase starts with its verb, so that it can follow different subjects: "the sector is
// missing", "FAT copy 2 is missing". The condition comes as an int because probes and findings
// carry it in a general number field.
const char* ConditionWords(int condition) {
    switch (static_cast<SectorCondition>(condition)) {
        case SectorCondition::Whole:
            return "is whole";
        case SectorCondition::Missing:
            return "is missing";
        case SectorCondition::Short:
            return "stores fewer bytes than its size";
        case SectorCondition::Cut:
            return "is cut by the end of the image";
        case SectorCondition::ReadError:
            return "could not be read";
    }
    // Reached when the int is none of the named conditions. With no default case above, a compiler
    // that warns about unhandled enumerators can point out one added later.
    return "is unreadable";
}

// Each phrase stops just before a number, which FormatProbe prints after it: FatCount with a value
// of 7 gives "its FAT count is 7". A new phrase has to end the same way.
const char* FieldWords(int field) {
    switch (static_cast<ParameterField>(field)) {
        case ParameterField::BytesPerSector:
            return "its bytes per sector are";
        case ParameterField::SectorsPerCluster:
            return "its sectors per cluster are";
        case ParameterField::ReservedSectors:
            return "its reserved sectors are";
        case ParameterField::FatCount:
            return "its FAT count is";
        case ParameterField::RootEntries:
            return "its root entries are";
        case ParameterField::TotalSectors:
            return "its total sectors are";
        case ParameterField::MediaByte:
            return "its media byte is";
        case ParameterField::SectorsPerFat:
            return "its sectors per FAT (too few for its clusters) are";
        case ParameterField::SectorSize:
            // Ends in "but" since the number that follows is the one the parameter block gives,
            // not the sector's real size.
            return "its bytes per sector are not the sector's size, but";
        case ParameterField::SizeCode:
            return "its sector's size code (past 4096 bytes) is";
        case ParameterField::ClusterCount:
            // Here the number alone would not explain the refusal, so the phrase gives the reason
            // first and ends in "its value".
            return "it holds more clusters than FAT12 numbers (FAT16); its value";
        case ParameterField::Layout:
            return "its areas do not fit in its total sectors; its value";
    }
    return "a field is";
}

const char* YesNo(int value) {
    return value != 0 ? "yes" : "no";
}

}  // namespace

// Says in a few words why a call ended as it did. The words are general because one status has
// several causes: BadArgument, for example, also comes from Gather for an index outside the list.
const char* DescribeStatus(Status status) noexcept {
    switch (status) {
        case Status::Ok:
            return "done";
        case Status::NoDisk:
            return "no disk is selected";
        case Status::BadArgument:
            return "an option does not fit the disk";
        case Status::OutOfMemory:
            return "out of memory";
        case Status::NotSupported:
            return "the file system's layout is not known well enough to read: not supported";
        case Status::ReadFailed:
            return "the image could not be read";
    }
    // A status cast from a number outside the enum ends up here, so the result is never null.
    return "unknown status";
}

// FormatProbe also uses these words, for the kind a Forced probe carries as a number.
const char* DescribeKind(Kind kind) noexcept {
    switch (kind) {
        case Kind::None:
            return "none";
        case Kind::N88Basic:
            return "N88-BASIC";
        case Kind::Fat12:
            return "FAT12";
    }
    return "unknown";
}

// The words "a" and "b" stand for the readings A and B that FormatProbe spells out for reserved
// clusters: a cluster is half a track, or the heads alternate by half tracks.
const char* ClusterOrderName(ClusterOrder order) noexcept {
    switch (order) {
        case ClusterOrder::TrackMajor:
            return "a";
        case ClusterOrder::HeadsAlternate:
            return "b";
        case ClusterOrder::WholeTracks:
            return "whole-tracks";
    }
    return "unknown";
}

// Gives the ground on which the cluster order was settled, as one hyphenated word beside the
// order's own name.
const char* OrderBasisName(OrderBasis basis) noexcept {
    switch (basis) {
        case OrderBasis::NotNeeded:
            return "not-needed";
        case OrderBasis::ReservedClusters:
            return "reserved-clusters";
        case OrderBasis::Undecided:
            return "undecided";
        case OrderBasis::Forced:
            return "forced";
    }
    return "unknown";
}

// Hyphenated words without spaces, as in the other Name functions, so that each can stand as a
// single field in a line of output.
const char* AreaName(Area area) noexcept {
    switch (area) {
        case Area::BootSector:
            return "boot-sector";
        case Area::Fat:
            return "fat";
        case Area::Directory:
            return "directory";
        case Area::IdSector:
            return "id-sector";
        case Area::FileData:
            return "file-data";
        case Area::Chain:
            return "chain";
    }
    return "unknown";
}

// The short name of a probe; FormatProbe gives the full sentence with its numbers. Some names
// differ from their enumerators, as "no-n88-fat" does from N88FatImplausible, so one can't be
// derived from the other.
const char* ProbeName(ProbeKind kind) noexcept {
    switch (kind) {
        case ProbeKind::MediaByte:
            return "media-byte";
        case ProbeKind::BootParameterBlock:
            return "boot-parameter-block";
        case ProbeKind::NoParameterBlock:
            return "no-parameter-block";
        case ProbeKind::SectorUnreadable:
            return "sector-unreadable";
        case ProbeKind::KnownGeometry:
            return "known-geometry";
        case ProbeKind::UnknownGeometry:
            return "unknown-geometry";
        case ProbeKind::FatMediaByte:
            return "fat-media-byte";
        case ProbeKind::FatMediaByteDiffers:
            return "fat-media-byte-differs";
        case ProbeKind::SystemTrackLaidOut:
            return "system-track";
        case ProbeKind::SystemTrackNotLaidOut:
            return "no-system-track";
        case ProbeKind::N88FatPlausible:
            return "n88-fat";
        case ProbeKind::N88FatImplausible:
            return "no-n88-fat";
        case ProbeKind::ReservedSystemClusters:
            return "reserved-system-clusters";
        case ProbeKind::N88TwoHdTrackZero:
            return "n88-2hd-track-0";
        case ProbeKind::DiskGeometry:
            return "disk-geometry";
        case ProbeKind::Forced:
            return "forced";
    }
    return "unknown";
}

// The short name of a finding, without its numbers or whether it is damaging. A SectorFlagged
// finding has the same name in both cases, and just FormatFinding's sentence tells them apart.
const char* FindingName(FindingKind kind) noexcept {
    switch (kind) {
        case FindingKind::SectorUnreadable:
            return "sector-unreadable";
        case FindingKind::SectorFlagged:
            return "sector-flagged";
        case FindingKind::SectorDeleted:
            return "sector-deleted";
        case FindingKind::SectorDuplicated:
            return "sector-duplicated";
        case FindingKind::FatCopiesDiffer:
            return "fat-copies-differ";
        case FindingKind::FatCopyUnreadable:
            return "fat-copy-unreadable";
        case FindingKind::ChainLoop:
            return "chain-loop";
        case FindingKind::ChainCrosses:
            return "chain-crosses";
        case FindingKind::ChainPastDisk:
            return "chain-past-disk";
        case FindingKind::ChainReserved:
            return "chain-reserved";
        case FindingKind::ChainFree:
            return "chain-free";
        case FindingKind::ChainBadCluster:
            return "chain-bad-cluster";
        case FindingKind::ChainEndsEarly:
            return "chain-ends-early";
        case FindingKind::ChainLonger:
            return "chain-longer";
        case FindingKind::ChainThroughZero:
            return "chain-through-zero";
        case FindingKind::LastCodeUnsure:
            return "last-code-unsure";
        case FindingKind::LastCodeUnknown:
            return "last-code-unknown";
        case FindingKind::FirstClusterBad:
            return "first-cluster-bad";
        case FindingKind::DirectoryLoop:
            return "directory-loop";
    }
    return "unknown";
}

// Writes one sentence for a piece of detection's evidence. What value, other and field hold
// depends on the kind, so each case reads them in its own way.
const char* FormatProbe(const Probe& probe, char* out, std::size_t size) noexcept {
    // Large enough for the longest ID Place can write: four ints of up to 11 characters with their
    // labels and spaces take 55 characters and a null.
    char at[64];
    Place(probe.sector, at, sizeof at);
    // A probe need not carry a size code, so the length is asked for just when n is within 0 to
    // MaxSizeCode; otherwise it is 0. Only the sentences that speak of sectors of a given size use
    // it.
    const int bytes = probe.sector.n >= 0 && probe.sector.n <= MaxSizeCode
                          ? NominalSectorLength(probe.sector.n)
                          : 0;
    switch (probe.kind) {
        case ProbeKind::MediaByte:
            // The mask keeps the number to two hex digits, while the description is looked up from
            // the value as it stands.
            return FormatInto(out, size, "the disk header's media byte is 0x%02X (%s)",
                              probe.value & 0xFF, DescribeMediaType(probe.value));
        case ProbeKind::BootParameterBlock:
            return FormatInto(out, size, "%s: a boot sector whose parameter block reads as FAT12",
                              at);
        case ProbeKind::NoParameterBlock:
            // The field picks the phrase and value completes it, so the sentence names the first
            // thing that ruled the block out as the probe recorded it.
            return FormatInto(out, size, "%s: no FAT12 parameter block: %s %d", at,
                              FieldWords(probe.field), probe.value);
        case ProbeKind::SectorUnreadable:
            // Here value is not a byte but a SectorCondition held as an int.
            return FormatInto(out, size, "%s: the sector %s", at, ConditionWords(probe.value));
        case ProbeKind::KnownGeometry:
            // Value is the sectors on a track and other the layout's size in KB: 9 and 720 read as
            // "hold 9 sectors" and "the 720 KB FAT12 layout".
            return FormatInto(out, size,
                              "the tracks hold %d sectors of %d bytes: the %d KB FAT12 layout",
                              probe.value, bytes, probe.other);
        case ProbeKind::UnknownGeometry:
            return FormatInto(out, size,
                              "the tracks hold %d sectors of %d bytes: no FAT12 layout without a "
                              "parameter block is known for it",
                              probe.value, bytes);
        case ProbeKind::FatMediaByte:
            return FormatInto(out, size, "%s: the FAT starts with 0x%02X, the layout's media byte",
                              at, probe.value);
        case ProbeKind::FatMediaByteDiffers:
            return FormatInto(out, size,
                              "%s: the FAT starts with 0x%02X, not the layout's media byte 0x%02X",
                              at, probe.value, probe.other);
        case ProbeKind::SystemTrackLaidOut:
            // Prints C and H alone, since the sentence is about a whole track and not one sector;
            // value counts how many of the 16 were there.
            return FormatInto(out, size,
                              "C=%d H=%d: the system track holds %d of R1 to R16 of %d bytes",
                              probe.sector.c, probe.sector.h, probe.value, bytes);
        case ProbeKind::SystemTrackNotLaidOut:
            return FormatInto(out, size,
                              "C=%d H=%d: no N88-BASIC system track: it holds none of R1 to R16 of "
                              "%d bytes",
                              probe.sector.c, probe.sector.h, bytes);
        case ProbeKind::N88FatPlausible:
            return FormatInto(out, size,
                              "%s: every cluster's FAT byte is free, reserved, a next cluster or a "
                              "last-cluster code",
                              at);
        case ProbeKind::N88FatImplausible:
            // For this kind field is a count and not a ParameterField: the number of FAT bytes
            // that fit no meaning. Other is the first such cluster and value its byte.
            return FormatInto(
                out, size,
                "%s: %d FAT bytes hold no N88-BASIC FAT value, the first cluster %d's "
                "0x%02X",
                at, probe.field, probe.other, probe.value);
        case ProbeKind::ReservedSystemClusters:
            // A negative other says there is no second reading to compare, so one answer is
            // printed. Otherwise value answers for reading A and other for reading B: 1 and 0
            // print "yes" and then "no".
            if (probe.other < 0) {
                return FormatInto(out, size,
                                  "%s: the FAT marks the system track's clusters reserved: %s", at,
                                  YesNo(probe.value));
            }
            return FormatInto(
                out, size,
                "%s: the FAT marks the system track's clusters reserved under reading A "
                "(a cluster is half a track): %s; under reading B (the heads alternate "
                "by half tracks): %s",
                at, YesNo(probe.value), YesNo(probe.other));
        case ProbeKind::N88TwoHdTrackZero:
            return FormatInto(
                out, size,
                "track 0 holds %d sectors of 128 bytes in FM: PC-9801 2HD Disk BASIC, "
                "whose system track is not known: not supported",
                probe.value);
        case ProbeKind::DiskGeometry:
            // The parameter block's count is in other and the tracks' own in value, so they are
            // printed in the reverse of the usual order: value 8 and other 9 say the block gives 9
            // and the tracks hold 8.
            return FormatInto(
                out, size,
                "the parameter block gives %d sectors a track; the tracks hold %d: the "
                "disk's count is taken",
                probe.other, probe.value);
        case ProbeKind::Forced:
            // Value holds a Kind as a number; one outside the enum still prints, as "unknown".
            return FormatInto(out, size, "the file system was given: %s",
                              DescribeKind(static_cast<Kind>(probe.value)));
    }
    // Keeps the promise that the buffer holds a sentence even for a kind outside the enum.
    return FormatInto(out, size, "unknown probe");
}

// Writes one sentence for a finding. As in FormatProbe, value and other take their meaning from
// the kind; the entry and area are left out, so a caller that wants them has to print them itself.
const char* FormatFinding(const Finding& finding, char* out, std::size_t size) noexcept {
    char at[64];
    Place(finding.sector, at, sizeof at);
    switch (finding.kind) {
        case FindingKind::SectorUnreadable:
            // Value is the SectorCondition of the read. The zeros are those SectorSource::Read
            // puts where the disk gives nothing.
            return FormatInto(out, size, "%s: the sector %s; its bytes are zeros", at,
                              ConditionWords(finding.value));
        case FindingKind::SectorFlagged:
            // The same status can't say whether the bytes count, so the damaging mark picks the
            // sentence: damaging means that the status says no data was found, otherwise the
            // stored data is used.
            if (finding.damaging) {
                return FormatInto(
                    out, size, "%s: its header records %s: its bytes are not the disk's", at,
                    DescribeSectorStatus(SectorStatus{static_cast<std::uint8_t>(finding.value)}));
            }
            return FormatInto(
                out, size, "%s: its header records %s; its data is used as stored", at,
                DescribeSectorStatus(SectorStatus{static_cast<std::uint8_t>(finding.value)}));
        case FindingKind::SectorDeleted:
            return FormatInto(out, size, "%s: written with a deleted-data mark; its data is used",
                              at);
        case FindingKind::SectorDuplicated:
            // Value is the number of records with this ID, the used one included.
            return FormatInto(
                out, size,
                "%s: the track holds %d records of this ID; the first in stored order "
                "is used",
                at, finding.value);
        case FindingKind::FatCopiesDiffer:
            // Copies are counted from 0 in the finding and from 1 in the text, so value 1 prints
            // as copy 2. Other is the number of differing clusters and decides the plural: "1
            // cluster", "3 clusters".
            return FormatInto(
                out, size, "FAT copy %d differs from the one used in %d cluster%s, the first %d",
                finding.value + 1, finding.other, finding.other == 1 ? "" : "s", finding.cluster);
        case FindingKind::FatCopyUnreadable:
            // Value is the copy's number here, so the SectorCondition is in other, unlike in
            // SectorUnreadable.
            return FormatInto(out, size, "%s: FAT copy %d %s; another copy is used", at,
                              finding.value + 1, ConditionWords(finding.other));
        case FindingKind::ChainLoop:
            return FormatInto(out, size, "the chain comes back to cluster %d", finding.cluster);
        case FindingKind::ChainCrosses:
            // Other is the index of the entry that already holds the cluster, not a cluster
            // number.
            return FormatInto(out, size, "the chain runs into cluster %d, which entry %d holds",
                              finding.cluster, finding.other);
        case FindingKind::ChainPastDisk:
            // A negative cluster means that the chain had not begun: the bad number came from the
            // directory entry itself. Otherwise cluster is the last good one and value what its
            // FAT entry points at.
            if (finding.cluster < 0) {
                return FormatInto(out, size, "the first cluster %d is past the disk's clusters",
                                  finding.value);
            }
            return FormatInto(out, size,
                              "after cluster %d the chain points at %d, past the disk's "
                              "clusters",
                              finding.cluster, finding.value);
        case FindingKind::ChainReserved:
            // Cluster is the one run into, and value the FAT byte that marks it, given in hex.
            return FormatInto(out, size, "the chain runs into cluster %d, marked reserved (0x%02X)",
                              finding.cluster, finding.value);
        case FindingKind::ChainFree:
            return FormatInto(out, size, "the chain runs into cluster %d, marked free",
                              finding.cluster);
        case FindingKind::ChainBadCluster:
            return FormatInto(out, size, "the chain runs into cluster %d, marked bad",
                              finding.cluster);
        case FindingKind::ChainEndsEarly:
            // Value is how many clusters the chain gave and other how many the size calls for, so
            // 3 and 5 describe a file two clusters short.
            return FormatInto(out, size, "the chain ends after %d clusters; the size needs %d",
                              finding.value, finding.other);
        case FindingKind::ChainLonger:
            // Cluster is the last one the size needs, and the chain's further clusters are not
            // counted in the text.
            return FormatInto(out, size,
                              "the chain goes on after cluster %d; the size needs only %d clusters",
                              finding.cluster, finding.other);
        case FindingKind::ChainThroughZero:
            return FormatInto(out, size,
                              "the chain goes through cluster 0, the boot area of a system disk");
        case FindingKind::LastCodeUnsure:
            // Other is the sector count already worked out from the code: 0xCA is 0xC0 + 10, so it
            // is read as 10 sectors.
            return FormatInto(
                out, size,
                "cluster %d's last-cluster code 0x%02X is read as %d sectors (0xC0 + n "
                "past 8 sectors: a rule no source gives)",
                finding.cluster, finding.value, finding.other);
        case FindingKind::LastCodeUnknown:
            return FormatInto(out, size,
                              "cluster %d's last-cluster code 0x%02X gives no sector count the "
                              "cluster holds: the cluster is left out",
                              finding.cluster, finding.value);
        case FindingKind::FirstClusterBad:
            return FormatInto(out, size, "the first cluster %d is not a data cluster",
                              finding.value);
        case FindingKind::DirectoryLoop:
            return FormatInto(out, size,
                              "the directory's cluster %d was read as a directory before: not read "
                              "again",
                              finding.cluster);
    }
    // As in FormatProbe, a kind outside the enum still gives the caller a sentence.
    return FormatInto(out, size, "unknown finding");
}

// Lists the set bits in words, lowest first, with ", " between them. The kind chooses the table,
// because the same bit differs by file system: bit 4 is "write-protected" for N88-BASIC and
// "directory" for FAT12.
const char* FormatAttributes(Kind kind, int attribute, char* out, std::size_t size) noexcept {
    if (out == nullptr || size == 0) {
        return "";
    }
    // The text is built by appending, so it has to begin as an empty string; the first character
    // also tells add whether a comma is due.
    out[0] = '\0';
    auto add = [&](const char* words) {
        if (out[0] != '\0') {
            // strncat writes a null after the characters it copies, so the 1 is kept back for it.
            // The text never exceeds size - 1, so the subtraction can't go below 0; once the
            // buffer is full, nothing more is added. With size 8 and "hidden" in place, just the
            // comma still fits.
            std::strncat(out, ", ", size - std::strlen(out) - 1);
        }
        std::strncat(out, words, size - std::strlen(out) - 1);
    };
    // Indexed by bit number, so the order of the words matters and each table needs all 8.
    static const char* const N88Bits[8] = {"bit 0 (machine code in one source)",
                                           "bit 1",
                                           "bit 2",
                                           "bit 3",
                                           "write-protected",
                                           "bit 5 (edit-protected in one source)",
                                           "bit 6 (read-after-write in one source)",
                                           "tokenised BASIC"};
    static const char* const FatBits[8] = {"read-only", "hidden",  "system", "volume label",
                                           "directory", "archive", "bit 6",  "bit 7"};
    // The three bits that say a file is not plain text: tokenised BASIC (bit 7), bit 5 and bit 0.
    // Write protection is left out because it says nothing of the format, so 0x10 reads as "ASCII,
    // write-protected" while 0x80 gives only "tokenised BASIC".
    constexpr int NotText = 0x80 | 0x20 | 0x01;
    if (kind == Kind::N88Basic && (attribute & NotText) == 0) {
        add("ASCII");
    }
    // Only the low 8 bits have words, and higher ones are passed over. For FAT12, 0x21 has bits 0
    // and 5 set and gives "read-only, archive".
    for (int bit = 0; bit < 8; ++bit) {
        if ((attribute & (1 << bit)) != 0) {
            add(kind == Kind::N88Basic ? N88Bits[bit] : FatBits[bit]);
        }
    }
    // For a FAT12 attribute with none of the 8 bits set. An N88-BASIC one has "ASCII" by then,
    // unless the buffer has room for the null alone, and in that case nothing is added here
    // either.
    if (out[0] == '\0') {
        add("none");
    }
    return out;
}

}  // namespace d88files
}  // namespace quendarix
