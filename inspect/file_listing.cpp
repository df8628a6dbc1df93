/*
 * Turns the files of one disk into plain text or JSON. ViewFiles must run first: it opens the
 * volume, works out the path to show for each entry and, if asked, checks the files, leaving it
 * all in a FilesView that the other public functions only read. The view's shown and checks lists
 * run parallel to the volume's entries, so one index serves all three. The text and JSON forms
 * pick their findings by the same rule: those tied to no entry come from the volume, the rest from
 * the checks.
 */
#include "file_listing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "code_page.h"

namespace quendarix {
namespace inspect {
namespace {

namespace f = d88files;

constexpr std::uint8_t Space = 0x20;
constexpr std::uint8_t FatErased = 0xE5;
// In a FAT directory a first byte of 0xE5 marks an erased entry, so a name that really begins with
// 0xE5 is stored with 0x05 in its place.
constexpr std::uint8_t FatEscapedE5 = 0x05;

// Removes the padding at the end only. Spaces inside a name stay, and a field of nothing but
// spaces becomes empty.
std::vector<std::uint8_t> Trimmed(const std::vector<std::uint8_t>& bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == Space) {
        --length;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// NAME.EXT as code page 932 text, for a name the library could not give
// in single bytes; the library's text where the system cannot decode it.
std::string ShownName(const f::Entry& entry) {
    if (!entry.doubleByte) {
        return entry.name;
    }
    std::vector<std::uint8_t> name = Trimmed(entry.rawName);
    // Erasing overwrote the first byte, so the real one is unknown and a question mark stands for
    // it.
    if (!name.empty() && entry.erased) {
        name[0] = '?';
    } else if (!name.empty() && name[0] == FatEscapedE5) {
        // Undoes the escape before decoding, since 0xE5 is a valid lead byte in code page 932.
        name[0] = FatErased;
    }
    const std::vector<std::uint8_t> extension = Trimmed(entry.rawExtension);
    std::string text;
    std::string part;
    // If either part fails to decode, the library's whole name is returned, so a result never
    // mixes the two forms.
    if (!DecodeCodePage932(name, &text)) {
        return entry.name;
    }
    // A name without an extension gets no dot.
    if (!extension.empty()) {
        if (!DecodeCodePage932(extension, &part)) {
            return entry.name;
        }
        text += "." + part;
    }
    return text;
}

// High half first, two digits a byte: 0x8A gives "8a".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// The format may use fewer than three numbers; the spare arguments are ignored. The result is cut
// at 63 characters, so this is for short texts only.
std::string Formatted(const char* format, int a, int b, int c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// FAT12's date and time fields as YYYY-MM-DD and HH:MM:SS; empty for 0.
std::string DateText(int date) {
    // The year since 1980 is in the top seven bits, the month in the next four and the day in the
    // low five. 0x1A8F gives 13, 4 and 15: 1993-04-15.
    return date == 0
               ? std::string()
               : Formatted("%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
}

std::string TimeText(int time, int date) {
    // The date decides whether there is a time, because a time of 0 is a valid midnight. Seconds
    // are stored halved: 0x6B4F gives 13, 26 and 15, shown as 13:26:30.
    return date == 0
               ? std::string()
               : Formatted("%02d:%02d:%02d", time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

// The return value is made into a string of its own before the local buffer goes away.
std::string Attributes(f::Kind kind, int attribute) {
    char words[f::MaxFormattedText];
    return f::FormatAttributes(kind, attribute, words, sizeof words);
}

// Splits the library's text at each comma and space, so the JSON words are the same as those in
// the text listing. An empty text gives an array with one empty string, not an empty array.
Json AttributeWords(f::Kind kind, int attribute) {
    const std::string all = Attributes(kind, attribute);
    Json words = Json::array();
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t comma = all.find(", ", start);
        const std::size_t end = comma == std::string::npos ? all.size() : comma;
        words.push_back(all.substr(start, end - start));
        if (comma == std::string::npos) {
            break;
        }
        // Steps over both characters of the separator.
        start = comma + 2;
    }
    return words;
}

// Cluster numbers as runs: "76-77,80".
std::string ChainText(const std::vector<int>& chain) {
    std::string text;
    for (std::size_t i = 0; i < chain.size();) {
        std::size_t j = i;
        // A run grows only while the next number is exactly one higher. The chain's own order is
        // kept, so 80,79 stays as two numbers.
        while (j + 1 < chain.size() && chain[j + 1] == chain[j] + 1) {
            ++j;
        }
        if (!text.empty()) {
            text += ",";
        }
        text += std::to_string(chain[i]);
        if (j > i) {
            text += "-" + std::to_string(chain[j]);
        }
        // Goes on after the run's last cluster, so each number is written once.
        i = j + 1;
    }
    // An entry without clusters shows a dash, which keeps the listing's column filled.
    return text.empty() ? "-" : text;
}

// A negative track means there is no sector to name, and becomes null.
Json SectorJson(const f::SectorAt& at) {
    if (at.track < 0) {
        return Json(nullptr);
    }
    return Json{{"track", at.track}, {"c", at.c}, {"h", at.h}, {"r", at.r}, {"n", at.n}};
}

// Gives the raw numbers beside the sentence, so that a program reading the JSON need not parse the
// text.
Json ProbeJson(const f::Probe& probe) {
    char words[f::MaxFormattedText];
    return Json{{"kind", f::ProbeName(probe.kind)},
                {"text", f::FormatProbe(probe, words, sizeof words)},
                {"sector", SectorJson(probe.sector)},
                {"field", probe.field},
                {"value", probe.value},
                {"other", probe.other}};
}

// Says which cluster order is in use and on what grounds, so that a reader can tell an order found
// on the disk from one that was forced or left undecided.
std::string OrderWords(const f::FileSystem& fs) {
    switch (fs.orderBasis) {
        case f::OrderBasis::NotNeeded:
            // With whole-track clusters the choice between orders does not arise, so none is
            // named.
            return fs.order == f::ClusterOrder::WholeTracks ? "a cluster is a whole track"
                                                            : "cluster order a";
        case f::OrderBasis::ReservedClusters:
            return std::string("cluster order ") + f::ClusterOrderName(fs.order) +
                   " (the FAT marks reserved the clusters it gives the system track)";
        case f::OrderBasis::Undecided:
            return "cluster order a, taken undecided (the FAT marks both orders' system clusters, "
                   "or "
                   "neither's, reserved)";
        case f::OrderBasis::Forced:
            return std::string("cluster order ") + f::ClusterOrderName(fs.order) + " (as given)";
    }
    return "";
}

std::string HeaderLine(const FilesView& view, int disk) {
    const f::FileSystem& fs = view.volume.fileSystem();
    const std::string lead = "disk " + std::to_string(disk) + ": ";
    // Comes before the switch, because the kind may be recognised while its layout is not read.
    // The fields used below are then not relied on.
    if (view.status == f::Status::NotSupported) {
        return lead + f::DescribeKind(fs.kind) +
               ": the layout is not known well enough to read: not supported";
    }
    switch (fs.kind) {
        case f::Kind::None:
            return lead + "no file system found";
        case f::Kind::N88Basic:
            return lead + "N88-BASIC: system track C=" + std::to_string(fs.systemCylinder) +
                   " H=" + std::to_string(fs.systemHead) + ", " + std::to_string(fs.clusterCount) +
                   " clusters of " + std::to_string(fs.clusterSectors) + " sectors, " +
                   OrderWords(fs);
        case f::Kind::Fat12: {
            char text[320];
            // The mask on the media byte keeps it to two hex digits whatever else the int holds.
            std::snprintf(text, sizeof text,
                          "FAT12 (%s): %d-byte sectors, %d a track; %d clusters of %d sector%s; %d "
                          "FATs of %d sector%s; %d root entries; media 0x%02X",
                          fs.source == f::Fat12Source::ParameterBlock ? "from the parameter block"
                                                                      : "from the geometry",
                          fs.sectorSize, fs.sectorsPerTrack, fs.clusterCount, fs.clusterSectors,
                          fs.clusterSectors == 1 ? "" : "s", fs.fatCount, fs.sectorsPerFat,
                          fs.sectorsPerFat == 1 ? "" : "s", fs.rootEntries, fs.mediaByte & 0xFF);
            return lead + text;
        }
    }
    return lead;
}

}  // namespace

// Resets every field of the view that it fills, so the same view can be used again for another
// disk. The status is kept in the view rather than returned; callers must look there.
void ViewFiles(D88Reader& reader, const d88files::Options& options, FilesView* view, bool check) {
    view->status = view->volume.Open(reader, options);
    const auto& entries = view->volume.entries();
    view->shown.clear();
    // Every entry gets a slot even if it is never checked, because the listings index this list
    // without testing its size.
    view->checks.assign(entries.size(), f::FileData{});
    // Starts from the volume's own completeness; the loop can only turn it false.
    view->complete = view->status == f::Status::Ok && view->volume.complete();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const f::Entry& entry = entries[i];
        std::string name = ShownName(entry);
        if (entry.parent >= 0) {
            // Reads the parent's finished path, so a directory must stand before its contents in
            // the entries. A parent shown as SUB and a name A.TXT give SUB/A.TXT.
            name = view->shown[static_cast<std::size_t>(entry.parent)] + "/" + name;
        }
        view->shown.push_back(name);
        // Skipped entries keep the default check. Erased files therefore never make the disk count
        // as incomplete.
        if (entry.erased || !check) {
            continue;
        }
        f::FileData& checked = view->checks[i];
        // A check that could not be carried out counts as an incomplete file, whatever it had
        // stored in the flag.
        if (view->volume.Check(reader, static_cast<int>(i), &checked) != f::Status::Ok) {
            checked.complete = false;
        }
        view->complete = view->complete && checked.complete;
    }
}

// Without the named flag the path is left out, for callers that already show the file's name. An
// entry index that is negative or past the list adds no name either.
std::string FindingLine(const FilesView& view, const d88files::Finding& finding, bool named) {
    char words[f::MaxFormattedText];
    std::string line = finding.damaging ? "damage: " : "note: ";
    if (named && finding.entry >= 0 &&
        static_cast<std::size_t>(finding.entry) < view.shown.size()) {
        line += view.shown[static_cast<std::size_t>(finding.entry)] + ": ";
    }
    line += f::FormatFinding(finding, words, sizeof words);
    // For crossing chains the other value is the index of the second file, so its path can be
    // added. For the remaining kinds it is not used as an index.
    if (finding.kind == f::FindingKind::ChainCrosses && finding.other >= 0 &&
        static_cast<std::size_t>(finding.other) < view.shown.size()) {
        line += " (" + view.shown[static_cast<std::size_t>(finding.other)] + ")";
    }
    return line;
}

Json FileFindingJson(const FilesView& view, const d88files::Finding& finding) {
    char words[f::MaxFormattedText];
    // Entry and path are set or null together, so a reader of the JSON never gets an index that
    // has no entry.
    const bool named =
        finding.entry >= 0 && static_cast<std::size_t>(finding.entry) < view.shown.size();
    return Json{
        {"kind", f::FindingName(finding.kind)},
        {"area", f::AreaName(finding.area)},
        {"text", f::FormatFinding(finding, words, sizeof words)},
        {"damaging", finding.damaging},
        {"entry", named ? Json(finding.entry) : Json(nullptr)},
        {"path", named ? Json(view.shown[static_cast<std::size_t>(finding.entry)]) : Json(nullptr)},
        {"sector", SectorJson(finding.sector)},
        {"cluster", finding.cluster >= 0 ? Json(finding.cluster) : Json(nullptr)},
        {"value", finding.value},
        {"other", finding.other}};
}

// Works for any status, including a disk without a file system, since the evidence explains why
// nothing was found. FilesText begins with the same text.
std::string FileSystemText(const FilesView& view, int disk) {
    std::string text = HeaderLine(view, disk) + "\n";
    char words[f::MaxFormattedText];
    for (const f::Probe& probe : view.volume.fileSystem().evidence) {
        text += "  ";
        // The buffer is overwritten by each call, so its text is appended before the next one.
        text += f::FormatProbe(probe, words, sizeof words);
        text += "\n";
    }
    return text;
}

std::string FilesText(const FilesView& view, int disk) {
    std::string text = FileSystemText(view, disk);
    const f::FileSystem& fs = view.volume.fileSystem();
    // Without an opened file system the heading and evidence are the whole answer, and no table or
    // totals follow.
    if (view.status != f::Status::Ok || fs.kind == f::Kind::None) {
        return text;
    }
    const auto& entries = view.volume.entries();
    const bool n88 = fs.kind == f::Kind::N88Basic;
    // A negative attribute means there is no ID sector to show.
    if (n88 && fs.idAttribute >= 0) {
        std::string id;
        for (const std::uint8_t byte : fs.idText) {
            // Only printable ASCII, 0x20 to 0x7E, is shown as it is; each other byte becomes a
            // dot, so control codes do not reach the terminal.
            id.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
        }
        text += Formatted("  ID sector: disk attribute 0x%02X", fs.idAttribute, 0, 0) +
                ", start-up text \"" + id + "\"\n";
    }
    if (!n88 && !fs.volumeLabel.empty()) {
        text += "  volume label: " + fs.volumeLabel + "\n";
    }
    char line[512];
    if (n88) {
        text += "       SIZE  CLUSTERS  ATTRIBUTES              NAME\n";
    } else {
        text += "       SIZE  DATE        TIME      ATTRIBUTES  NAME\n";
    }
    int files = 0;
    int directories = 0;
    int incomplete = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const f::Entry& entry = entries[i];
        const f::FileData& check = view.checks[i];
        std::string size = entry.directory ? "<DIR>" : std::to_string(entry.size);
        if (n88) {
            // The marks are explained by the line under the table. The other branch adds a space,
            // so that the size column keeps its width.
            size += entry.lengthUnsure ? "?" : "*";
        } else {
            size += " ";
        }
        std::string name = view.shown[i];
        if (!entry.longName.empty()) {
            name += "  (" + entry.longName + ")";
        }
        // Erased is tested first, so an erased entry is neither marked nor counted as incomplete.
        if (entry.erased) {
            name += "  [erased]";
        } else if (!check.complete) {
            name += "  [incomplete]";
            ++incomplete;
        }
        const std::string attributes = Attributes(fs.kind, entry.attribute);
        if (n88) {
            const std::string described =
                attributes + Formatted(" (0x%02X)", entry.attribute, 0, 0);
            std::snprintf(line, sizeof line, "%11s  %-9s %-23s %s\n", size.c_str(),
                          ChainText(entry.chain).c_str(), described.c_str(), name.c_str());
        } else {
            std::snprintf(line, sizeof line, "%11s  %-10s  %-8s  %-10s  %s\n", size.c_str(),
                          DateText(entry.fatDate).c_str(),
                          TimeText(entry.fatTime, entry.fatDate).c_str(), attributes.c_str(),
                          name.c_str());
        }
        text += line;
        if (!entry.erased) {
            // The conditional picks which counter to raise. Erased entries are listed but left out
            // of both totals.
            ++(entry.directory ? directories : files);
        }
    }
    for (const f::Finding& finding : view.volume.findings()) {
        // Findings tied to an entry are passed over here; the next loop takes those from each
        // entry's check.
        if (finding.entry < 0) {
            text += FindingLine(view, finding) + "\n";
        }
    }
    for (const f::FileData& check : view.checks) {
        for (const f::Finding& finding : check.findings) {
            text += FindingLine(view, finding) + "\n";
        }
    }
    if (n88) {
        text += "sizes are whole sectors (*): N88-BASIC stores no length";
        // The question mark is explained only if at least one entry in the table carries it.
        text += std::any_of(entries.begin(), entries.end(),
                            [](const f::Entry& entry) { return entry.lengthUnsure; })
                    ? "; ? marks a length read from a last-cluster code past 0xC8, which no "
                      "source gives\n"
                    : "\n";
    }
    text += std::to_string(files) + (files == 1 ? " file" : " files");
    // Only the FAT listing counts directories.
    if (!n88) {
        text +=
            ", " + std::to_string(directories) + (directories == 1 ? " directory" : " directories");
    }
    if (view.complete) {
        text += ": complete\n";
    } else {
        const auto& found = view.volume.findings();
        // True when no damaging finding lies outside the entries. The note about the tables is
        // added only when it is false, so "0 incomplete" with that note means that the files
        // checked out but the tables did not.
        const bool tables = std::none_of(found.begin(), found.end(), [](const f::Finding& each) {
            return each.damaging && each.entry < 0;
        });
        text += ": " + std::to_string(incomplete) + " incomplete" +
                (tables ? "" : "; the tables fall short (see damage)") + "\n";
    }
    return text;
}

Json FilesJson(const FilesView& view, int disk) {
    const f::FileSystem& fs = view.volume.fileSystem();
    Json system = Json::object();
    system["kind"] = f::DescribeKind(fs.kind);
    // False only for a layout that is recognised but cannot be read. A disk without a file system
    // is told by its kind instead.
    system["supported"] = view.status != f::Status::NotSupported;
    Json evidence = Json::array();
    for (const f::Probe& probe : fs.evidence) {
        evidence.push_back(ProbeJson(probe));
    }
    system["evidence"] = evidence;
    // The same condition under which FilesText prints its table. If it fails, the object holds
    // only the kind, the support flag and the evidence.
    const bool open = view.status == f::Status::Ok && fs.kind != f::Kind::None;
    if (open && fs.kind == f::Kind::N88Basic) {
        system["system_track"] =
            Json{{"track", fs.systemTrack}, {"c", fs.systemCylinder}, {"h", fs.systemHead}};
        system["cluster_sectors"] = fs.clusterSectors;
        system["clusters"] = fs.clusterCount;
        system["cluster_order"] = f::ClusterOrderName(fs.order);
        system["order_basis"] = f::OrderBasisName(fs.orderBasis);
        system["id_attribute"] = fs.idAttribute >= 0 ? Json(fs.idAttribute) : Json(nullptr);
        system["id_text_hex"] = Hex(fs.idText);
    } else if (open) {
        system["source"] =
            fs.source == f::Fat12Source::ParameterBlock ? "parameter-block" : "geometry";
        system["sector_size"] = fs.sectorSize;
        system["sectors_per_track"] = fs.sectorsPerTrack;
        system["heads"] = fs.heads;
        system["cluster_sectors"] = fs.clusterSectors;
        system["clusters"] = fs.clusterCount;
        system["reserved_sectors"] = fs.reservedSectors;
        system["fats"] = fs.fatCount;
        system["sectors_per_fat"] = fs.sectorsPerFat;
        system["root_entries"] = fs.rootEntries;
        system["total_sectors"] = fs.totalSectors;
        system["media_byte"] = fs.mediaByte;
        system["oem"] = fs.oemName;
        system["volume_label"] = fs.volumeLabel;
    }
    Json entries = Json::array();
    const auto& listed = view.volume.entries();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const f::Entry& entry = listed[i];
        // The index written here is what the parent member and the findings' entry member refer
        // to, so erased entries must be listed too, or the numbers would shift. Date and time are
        // both null when the date is 0, and erased entries report complete because they are never
        // checked.
        entries.push_back(
            Json{{"index", i},
                 {"name", view.shown[i]},
                 {"library_name", entry.path},
                 {"raw_name_hex", Hex(entry.rawName)},
                 {"raw_extension_hex", Hex(entry.rawExtension)},
                 {"double_byte", entry.doubleByte},
                 {"long_name", entry.longName.empty() ? Json(nullptr) : Json(entry.longName)},
                 {"attribute", entry.attribute},
                 {"attributes", AttributeWords(fs.kind, entry.attribute)},
                 {"directory", entry.directory},
                 {"erased", entry.erased},
                 {"parent", entry.parent >= 0 ? Json(entry.parent) : Json(nullptr)},
                 {"first_cluster", entry.firstCluster},
                 {"chain", entry.chain},
                 {"size", entry.size},
                 {"size_rounded", entry.sizeRounded},
                 {"length_unsure", entry.lengthUnsure},
                 {"date", entry.fatDate == 0 ? Json(nullptr) : Json(DateText(entry.fatDate))},
                 {"time", entry.fatDate == 0 ? Json(nullptr)
                                             : Json(TimeText(entry.fatTime, entry.fatDate))},
                 {"complete", entry.erased || view.checks[i].complete},
                 {"entry_sector", SectorJson(entry.at)},
                 {"entry_offset", entry.offset}});
    }
    Json findings = Json::array();
    for (const f::Finding& finding : view.volume.findings()) {
        // Selects as the text listing does, so both forms report the same findings in the same
        // order.
        if (finding.entry < 0) {
            findings.push_back(FileFindingJson(view, finding));
        }
    }
    for (const f::FileData& check : view.checks) {
        for (const f::Finding& finding : check.findings) {
            findings.push_back(FileFindingJson(view, finding));
        }
    }
    Json members = Json::object();
    members["disk"] = disk;
    members["file_system"] = system;
    members["entries"] = entries;
    members["findings"] = findings;
    members["complete"] = view.complete;
    return members;
}

}  // namespace inspect
}  // namespace quendarix
