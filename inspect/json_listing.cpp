/*
 * Turns the survey's and the check's structures into JSON values and lays those out as text. The
 * *Json functions build ordered objects, so keys come out in the order they are written here.
 * SingleDocument and DocumentWriter then write the outer object by hand and leave only the values
 * to nlohmann/json; Nested shifts each value to its depth, so the pieces look like one dump. A
 * DocumentWriter's calls have a fixed order: the constructor opens the document, Add runs once per
 * item, and Finish closes it.
 */
#include "json_listing.h"

#include <cstdio>

#include "platform/error_text.h"

namespace quendarix {
namespace inspect {

namespace {

// Stops at the terminating NUL, so bytes after it are not shown. Without the inner cast a byte
// such as 0x82 would be sign-extended where char is signed, and its two digits would be wrong.
std::string Hex(const char* bytes) {
    std::string hex;
    for (const char* at = bytes; *at != '\0'; ++at) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x",
                      static_cast<unsigned>(static_cast<unsigned char>(*at)));
        hex += pair;
    }
    return hex;
}

// Null stands for a plausible disk. A negative track means that the problem belongs to no track,
// and becomes null as well; both arms are made Json because an int and nullptr have no common
// type.
Json Problem(const DiskCheck& check) {
    if (check.problem == DiskProblem::Plausible) {
        return nullptr;
    }
    return Json{{"words", DescribeDiskProblem(check.problem)},
                {"track", check.track >= 0 ? Json(check.track) : Json(nullptr)}};
}

// Only a file that ends early or a failed read makes a walk incomplete; every other stop counts as
// its regular end.
Json WalkJson(const TrackSurvey& track) {
    switch (track.walk) {
        case ReadStop::EndOfFile:
            return "cut";
        case ReadStop::ReadError:
            return "failed";
        default:
            return "complete";
    }
}

// The replace handler matters: by default dump throws on a string that is not UTF-8, which a
// disk's name or a path may well be.
std::string Dumped(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// The value as it stands `depth` levels deep in an indented document: each
// line after its first indented by two spaces a level.
std::string Nested(const Json& value, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    std::string text;
    // A line break inside a string is escaped by dump, so each '\n' met here is layout and
    // indenting after it cannot change a value.
    for (const char c : Dumped(value)) {
        text += c;
        if (c == '\n') {
            text += indent;
        }
    }
    return text;
}

// Each member brings its own comma in front, so the text must follow a member or array already
// written. No members give empty text, which leaves the document valid.
std::string Members(const Json& members) {
    std::string text;
    for (const auto& member : members.items()) {
        text += ",\n  " + Dumped(Json(member.key())) + ": " + Nested(member.value(), 1);
    }
    return text;
}

}  // namespace

// Names such as the density's stand beside the raw values they come from, so a reader of the JSON
// still has the stored number. A negative nominalSize or duplicateOf means there is none and is
// written as null.
Json RecordJson(const RecordSummary& summary) {
    const SectorRecord& record = summary.record;
    return Json{
        {"index", summary.index},
        {"c", record.c},
        {"h", record.h},
        {"r", record.r},
        {"n", record.n},
        {"sector_count", record.sectorCount},
        {"density", DensityName(record.density)},
        {"density_value", record.density},
        {"deleted", record.deletedMark == DeletedDataMark},
        {"deleted_value", record.deletedMark},
        {"status", StatusName(record.status)},
        {"status_value", static_cast<unsigned>(record.status)},
        {"flagged", summary.Flagged()},
        {"data_size", record.dataSize},
        {"nominal_size", summary.nominalSize >= 0 ? Json(summary.nominalSize) : Json(nullptr)},
        {"stored_size", summary.storedSize},
        {"offset", record.headerOffset},
        {"duplicate_of", summary.duplicateOf >= 0 ? Json(summary.duplicateOf) : Json(nullptr)},
        {"cut", summary.Cut()},
    };
}

Json DiskJson(const DiskSummary& disk) {
    return Json{
        {"index", disk.index},
        {"name", disk.name},
        {"name_hex", Hex(disk.name)},
        {"media_type", MediaTypeName(disk.mediaType)},
        {"media_type_value", disk.mediaType},
        {"write_protected", disk.writeProtect == WriteProtected},
        {"write_protect_value", disk.writeProtect},
        {"size", disk.size},
        {"offset", disk.offset},
        {"present_tracks", disk.presentTracks},
        {"plausible", disk.check.problem == DiskProblem::Plausible},
        {"problem", Problem(disk.check)},
    };
}

Json TrackJson(const TrackSurvey& track, bool records) {
    Json json{
        {"index", track.index},
        {"offset", track.offset},
        {"record_count", track.records.size()},
        {"flagged_count", track.Flagged()},
        {"duplicate_ids", track.Duplicates()},
        {"size_differs", track.SizesDiffering()},
        {"cut_records", track.CutRecords()},
        {"walk", WalkJson(track)},
    };
    // The key "error" is present only when the walk failed, in which case "walk" is "failed" too.
    if (track.walk == ReadStop::ReadError) {
        json["error"] = ErrorText(track.readError);
    }
    if (records) {
        Json list = Json::array();
        for (const RecordSummary& record : track.records) {
            list.push_back(RecordJson(record));
        }
        json["records"] = std::move(list);
    }
    return json;
}

Json SharedTrackJson(int track, std::int32_t offset, int sameAs) {
    return Json{{"index", track}, {"offset", offset}, {"same_as", sameAs}};
}

// Kind, disk and track are always there, with null for a negative index. Which further keys follow
// depends on the kind, and kinds without a case below get none; a script must look at "kind"
// first.
Json FindingJson(const Finding& finding) {
    Json json{{"kind", FindingKindName(finding.kind)},
              {"disk", finding.disk >= 0 ? Json(finding.disk) : Json(nullptr)},
              {"track", finding.track >= 0 ? Json(finding.track) : Json(nullptr)}};
    switch (finding.kind) {
        case Finding::Kind::Implausible:
            json["problem"] = Problem(finding.check);
            break;
        case Finding::Kind::DiskUnreadable:
        case Finding::Kind::WalkFailed:
            // A system error says more than the reader's stop, so it is preferred; readError 0
            // means there was none.
            json["error"] = finding.readError != 0 ? ErrorText(finding.readError)
                                                   : DescribeReadStop(finding.stop);
            break;
        case Finding::Kind::DuplicateId:
            json["of_record"] = finding.other;
            break;
        case Finding::Kind::MissingSectors:
            json["missing"] = finding.missing;
            json["last"] = finding.last;
            break;
        case Finding::Kind::SharedTrack:
        case Finding::Kind::Overlap:
            json["other_track"] = finding.other;
            json["offset"] = finding.offset;
            break;
        case Finding::Kind::DisksDropped:
            json["offset"] = finding.offset;
            break;
        default:
            break;
    }
    // Independent of the kind: the record is added wherever the finding carries one.
    if (finding.hasRecord) {
        json["record"] = RecordJson(finding.record);
    }
    return json;
}

// These words are part of the output's format. A value outside the listed stops falls through the
// switch to "unknown".
const char* StopWord(ReadStop stop) noexcept {
    switch (stop) {
        case ReadStop::Complete:
            return "complete";
        case ReadStop::NoDisk:
            return "no disk";
        case ReadStop::BadArgument:
            return "bad argument";
        case ReadStop::TrackAbsent:
            return "track absent";
        case ReadStop::NotFound:
            return "not found";
        case ReadStop::StoredShort:
            return "stored short";
        case ReadStop::EndOfFile:
            return "end of file";
        case ReadStop::ReadError:
            return "read error";
        case ReadStop::NoSuchDisk:
            return "no such disk";
    }
    return "unknown";
}

Json RecordDataJson(const std::uint8_t* data, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    static constexpr char Base64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += Digits[data[i] >> 4];
        hex += Digits[data[i] & 0x0F];
    }
    std::string base64;
    // Base64 makes four characters of every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    base64.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t left = size - i;
        // Three bytes make one 24-bit group, read as four 6-bit digits. Bytes past the end count
        // as zero and are never read. The single byte 0x4D gives the group 0x4D0000, whose first
        // digits are 19 and 16, "T" and "Q"; the other two become padding: "TQ==".
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) |
                                    (left > 1 ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{data[i + 2]} : 0);
        base64 += Base64[(group >> 18) & 0x3F];
        base64 += Base64[(group >> 12) & 0x3F];
        base64 += left > 1 ? Base64[(group >> 6) & 0x3F] : '=';
        base64 += left > 2 ? Base64[group & 0x3F] : '=';
    }
    return Json{{"data_hex", hex}, {"data_base64", base64}};
}

std::string SingleDocument(const char* command, const std::string& image, const Json& members) {
    return "{\n  \"command\": " + Dumped(Json(command)) + ",\n  \"image\": " + Dumped(Json(image)) +
           Members(members) + "\n}\n";
}

// The opening goes to the sink at once, up to the array's bracket, so anything known only after
// the items belongs in Finish's tail.
DocumentWriter::DocumentWriter(Sink output, const char* command, const std::string& image,
                               const Json& members, const char* arrayKey)
    : sink(output) {
    sink("{\n  \"command\": " + Dumped(Json(command)) + ",\n  \"image\": " + Dumped(Json(image)) +
         Members(members) + ",\n  " + Dumped(Json(arrayKey)) + ": [");
}

// The comma is written before an item rather than after it, since only the next call shows that
// there is one. Items lie two levels deep, in the array and in the document, hence four spaces.
void DocumentWriter::Add(const Json& item) {
    sink((empty ? "\n    " : ",\n    ") + Nested(item, 2));
    empty = false;
}

// An array without items closes on the same line as "[]", as nlohmann/json writes it. To be called
// once, after the last Add; until then the text is not complete JSON.
void DocumentWriter::Finish(const Json& tail) {
    sink((empty ? "]" : "\n  ]") + Members(tail) + "\n}\n");
}

}  // namespace inspect
}  // namespace quendarix
