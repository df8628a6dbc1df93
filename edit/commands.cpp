/*
 * Carries out the image commands: set, write-sector, split, join, new and unflatten. Each one
 * builds the new image in memory, saves it to bytes, reads those bytes back and compares them with
 * what was asked, and calls WriteImage after that has succeeded. Commands that edit or copy disks
 * keep the bytes the input saves as before any edit and hold the result against them through
 * expectations. Steps return GoOn or the exit status to end with, having printed the reason
 * themselves. Inputs stay open through the write so that the output can be refused when it is one
 * of them.
 */
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <nlohmann/json.hpp>

#include <quendarix/d88_reader.h>
#include <quendarix/d88_write.h>
#include <quendarix/d88_write_check.h>

#include "cli/native_path.h"
#include "cli/output_place.h"
#include "host_name.h"
#include "image_guard/image_identity.h"
#include "platform/error_text.h"
#include "platform/write_all.h"
#include "reports/console.h"
#include "reports/outcome_report.h"

namespace quendarix {
namespace edit {
namespace {

namespace w = d88write;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;
using cli::ExitDone;
using cli::ExitFailed;
using cli::ExitFellShort;
using cli::GoOn;

// The largest file write-sector takes as a record's data.
constexpr std::int64_t MaxRecordData = 0xFFFF;

using w::DiskExpectation;
using w::TouchedRecord;

// Disk `disk` of `before` as it was; an expectation that cannot be made
// fails the check that holds it.
DiskExpectation Unchanged(D88Reader& before, int disk) {
    // The expectation refers to the reader and does not own it, so the reader must outlive the
    // check.
    DiskExpectation expected;
    if (!w::ExpectUnchanged(before, disk, &expected)) {
        expected.before = &before;
        expected.beforeDisk = disk;
        // No header byte can hold -2, which is how the substitute expectation comes to fail.
        expected.writeProtect = -2;
    }
    return expected;
}

// A size for "%llu", which every C library's printf takes.
unsigned long long Count(std::size_t size) {
    return static_cast<unsigned long long>(size);
}

// An input file, held open for the whole run: read through its own handle
// and guarded against being written.
struct Input {
    std::string path;
    std::unique_ptr<D88Reader> reader = std::make_unique<D88Reader>();
    // Filled by OpenInput once the reader is open; WriteImage compares the output with it.
    ImageIdentity identity{};
};

// A reader over bytes in memory, for the images the run makes.
std::unique_ptr<D88Reader> MemoryReader(const Bytes& bytes) {
    // The callers keep the bytes in place and unchanged for as long as they use the reader, and a
    // change here or there must keep to that. A null result means the bytes could not be opened.
    auto reader = std::make_unique<D88Reader>();
    if (!reader->OpenMemory(bytes.data(), bytes.size())) {
        reader.reset();
    }
    return reader;
}

// Opens the input and records its identity, in that order, since the identity is taken with the
// open reader. Standard streams that lead to the same file are refused at this point, before a
// message or the output could go into it.
int OpenInput(const std::string& path, Input* input) {
    input->path = path;
    const cli::NativePath native = cli::ToNativePath(path);
    // An empty native path is either an empty argument or one that could not be converted. The
    // reader has not been asked in that case and has no error to give, so EINVAL stands in.
    if (native.empty() || !input->reader->Open(native.c_str())) {
        const int error = native.empty() ? EINVAL : input->reader->GetReadError();
        PrintLine(Console::Error, "%s: cannot open %s: %s", ProgramName, path.c_str(),
                  ErrorText(error));
        return ExitFailed;
    }
    input->identity = IdentifyImage(native.c_str(), *input->reader);
    return RefuseStreamsThatAreTheImage(ProgramName, input->identity) ? ExitFailed : GoOn;
}

// Every byte of an input that is not an image (a sector's data, a flat
// image), at most `limit` of them.
int ReadWholeFile(Input& input, std::int64_t limit, Bytes* bytes) {
    const std::int64_t size = input.reader->GetCurrentImageSize();
    if (size < 0) {
        PrintLine(Console::Error, "%s: %s is not a file whose size can be told", ProgramName,
                  input.path.c_str());
        return ExitFellShort;
    }
    // The limit is applied before the buffer is sized, so an oversized file costs no memory. It
    // must also fit an int, as the read below takes and returns its count as one.
    if (size > limit) {
        PrintLine(Console::Error, "%s: %s holds %lld bytes, more than the %lld it may", ProgramName,
                  input.path.c_str(), static_cast<long long>(size), static_cast<long long>(limit));
        return ExitFellShort;
    }
    bytes->resize(static_cast<std::size_t>(size));
    const int got = input.reader->ReadImageBytes(0, bytes->data(), static_cast<int>(size));
    // A negative count is a read error the reader can explain. A short count, as when the file
    // shrank after its size was taken, has no such error and is given as EIO.
    if (got != static_cast<int>(size)) {
        PrintLine(Console::Error, "%s: reading %s failed: %s", ProgramName, input.path.c_str(),
                  ErrorText(got < 0 ? input.reader->GetReadError() : EIO));
        return ExitFailed;
    }
    return GoOn;
}

// What a run changed, in lines and in JSON, and where the report goes.
class Report {
public:
    // Keeps a reference, so the options must outlive the report.
    explicit Report(const Options& options) : options_(options) {}

    // Stores the change twice, as a line and as a JSON object, so that Finish can choose the form.
    // The object keeps insertion order, which puts the text after the fields the caller gave.
    void Change(const std::string& text, Json fields = Json::object()) {
        lines_.push_back(text);
        fields["text"] = text;
        changes_.push_back(fields);
    }
    // Says what was written: on standard output, or on standard error where
    // the image went to standard output.
    void Finish(const char* command, const std::string& output, std::size_t bytes, int disks) {
        const Console console = options_.output == "-" ? Console::Error : Console::Output;
        if (options_.json) {
            Json document = Json::object();
            document["command"] = command;
            document["output"] = output;
            document["bytes"] = bytes;
            document["disks"] = disks;
            document["changes"] = changes_;
            const std::string text = document.dump(2) + "\n";
            WriteText(console, text.data(), text.size());
            return;
        }
        for (const std::string& line : lines_) {
            WriteLine(console, line.c_str());
        }
        PrintLine(console, "wrote %s: %llu bytes, %d disk%s", output.c_str(), Count(bytes), disks,
                  disks == 1 ? "" : "s");
    }

private:
    const Options& options_;
    std::vector<std::string> lines_;
    Json changes_ = Json::array();
};

// An image loaded from an input, and the bytes it saves as before any edit.
struct Loaded {
    w::Image image;
    // The baseline for later checks. With --force it may differ from the file on disk, so edits
    // are compared with these bytes and not with the file.
    Bytes before;
    // Reads the bytes above. Being declared after them, it is destroyed before them.
    std::unique_ptr<D88Reader> beforeReader;
};

// Loads the image and proves that it can be saved again before a command edits it. Without --force
// the saved bytes must equal the file, so a later difference can come from the edit alone. The
// reader over those bytes serves as the base for expectations.
int Load(Input& input, bool force, Loaded* loaded) {
    w::LoadOptions options;
    options.force = force;
    w::LoadReport report;
    const w::Status status = w::Load(*input.reader, options, loaded->image, report);
    char text[256];
    switch (status) {
        case w::Status::Ok:
            break;
        // An implausible image is a refusal and ends with status 1, while read trouble and the
        // remaining failures end with 2.
        case w::Status::NotPlausible:
            PrintLine(Console::Error, "%s: %s: %s; --force takes what the walk finds", ProgramName,
                      input.path.c_str(), w::DescribeFinding(report.refusal, text, sizeof text));
            return ExitFellShort;
        case w::Status::ReadFailed:
            PrintLine(Console::Error, "%s: reading %s failed: %s", ProgramName, input.path.c_str(),
                      ErrorText(report.readError));
            return ExitFailed;
        default:
            PrintLine(Console::Error, "%s: %s: %s", ProgramName, input.path.c_str(),
                      w::DescribeStatus(status));
            return ExitFailed;
    }
    // What the load accepted with reservations is still told, on standard error, as standard
    // output may be carrying the image.
    for (const w::LoadFinding& finding : report.findings) {
        PrintLine(Console::Error, "%s: %s: %s (taken as the walk finds it)", ProgramName,
                  input.path.c_str(), w::DescribeFinding(finding, text, sizeof text));
    }
    // The store holds the file's bytes as read, so its size serves as the file's size in the
    // comparison below.
    const std::size_t fileSize = loaded->image.store.size();
    if (w::Save(loaded->image, loaded->before) != w::Status::Ok) {
        PrintLine(Console::Error, "%s: %s: the image as loaded does not save; nothing is written",
                  ProgramName, input.path.c_str());
        return ExitFailed;
    }
    // A plausible image comes out as it went in, or the writer is at fault.
    if (!force && (loaded->before.size() != fileSize ||
                   std::memcmp(loaded->before.data(), loaded->image.store.data(), fileSize) != 0)) {
        PrintLine(Console::Error,
                  "%s: %s: the image does not save as it was read; nothing is written", ProgramName,
                  input.path.c_str());
        return ExitFailed;
    }
    loaded->beforeReader = MemoryReader(loaded->before);
    return loaded->beforeReader ? GoOn : ExitFailed;
}

int RequireDisk(const Input& input, const Loaded& loaded, int disk) {
    // A negative index turns into a huge unsigned number and is refused with the rest. With two
    // disks, 0 and 1 pass and 2 does not.
    if (static_cast<std::size_t>(disk) < loaded.image.disks.size()) {
        return GoOn;
    }
    PrintLine(Console::Error, "%s: %s holds no disk %d (it holds %llu)", ProgramName,
              input.path.c_str(), disk, Count(loaded.image.disks.size()));
    return ExitFellShort;
}

int SaveImage(const w::Image& image, Bytes* bytes) {
    // Both stay -1 in the message unless Save sets them to where the trouble lies.
    int disk = -1;
    int track = -1;
    const w::Status status = w::Save(image, *bytes, &disk, &track);
    if (status == w::Status::Ok) {
        return GoOn;
    }
    PrintLine(Console::Error, "%s: the new image cannot be made: %s (disk %d, track %d)",
              ProgramName, w::DescribeStatus(status), disk, track);
    // Running out of memory is a failure of the run; other reasons mean that the image asked for
    // cannot exist in this format.
    return status == w::Status::OutOfMemory ? ExitFailed : ExitFellShort;
}

// Ends a run whose read-back check failed. Callers must return its status before reaching
// WriteImage, or the message that nothing is written would be untrue.
int Mismatch(const std::string& trouble) {
    PrintLine(Console::Error,
              "%s: the new image does not hold what was asked: %s; nothing is "
              "written",
              ProgramName, trouble.c_str());
    return ExitFailed;
}

// Writes the new image to the output, every input guarded. Returns the
// exit status.
int WriteImage(const Options& options, const std::vector<Input*>& inputs, const Bytes& bytes,
               Report& report, const char* command, int disks) {
    // A command without inputs has no image to guard: an empty one, which
    // no file is taken for (an empty output holds nothing to lose).
    std::unique_ptr<D88Reader> own;
    ImageIdentity none{};
    // Points at the empty identity from the start; it is filled in below at the same address, so
    // the pointer stays right.
    const ImageIdentity* first = &none;
    if (inputs.empty()) {
        own = std::make_unique<D88Reader>();
        if (!own->OpenMemory(nullptr, 0)) {
            return ExitFailed;
        }
        none = IdentifyImage(nullptr, *own);
    } else {
        first = &inputs.front()->identity;
    }
    cli::OutputPlace place;
    // This may change the current folder, so from here on the output is known by place.name, and
    // relative paths given by the user must not be opened any more.
    if (const int prepared = cli::PrepareOutput(ProgramName, options.output, *first, &place);
        prepared != GoOn) {
        return prepared;
    }
    if (!place.standardOutput && place.stream.kind != StreamOutput::Opened) {
        // PrepareOutput has already compared the output with the first input, so the loop starts
        // at 1: a join of three images checks the second and third here. Streams and standard
        // output are not replaced by name and skip it.
        for (std::size_t i = 1; i < inputs.size(); ++i) {
            if (RefuseOutputThatIsTheImage(place.name.c_str(), inputs[i]->identity)) {
                return ExitFellShort;
            }
        }
    }
    if (place.standardOutput) {
        // Standard output is written here because PutOutput does not handle it. Its failure ends
        // with status 2, unlike a failed PutOutput, which ends with 1.
        if (const int error = WriteAll(StreamFile(Console::Output), bytes.data(), bytes.size())) {
            PrintLine(Console::Error, "%s: standard output: %s", ProgramName, ErrorText(error));
            return ExitFailed;
        }
    } else if (!cli::PutOutput(ProgramName, place, bytes.data(), bytes.size(), *first)) {
        return ExitFellShort;
    }
    // Comes after the bytes have gone out, so a report on standard output means the write
    // succeeded.
    report.Finish(command, options.output, bytes.size(), disks);
    return ExitDone;
}

std::string NameText(const std::array<std::uint8_t, DiskNameSize>& name) {
    std::string text;
    // The name ends at its first zero byte. One that fills the whole array has no zero and is
    // taken to the end.
    for (const std::uint8_t byte : name) {
        if (byte == 0) {
            break;
        }
        text += static_cast<char>(byte);
    }
    return text;
}

std::string Hex(int value) {
    char text[8];
    // The mask keeps the number to two digits, so 5 becomes "0x05" and the text fits the buffer
    // with room to spare.
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

std::string WriteProtectText(int value) {
    // A byte that is neither of the two usual values is shown as a number, so the report does not
    // pass an odd value off as on or off.
    return value == WriteProtected ? "on" : value == 0 ? "off" : Hex(value);
}

std::string MediaText(int value) {
    return std::string(DescribeMediaType(value)) + " (" + Hex(value) + ")";
}

// The media byte a name gives: 2d, 2dd, 2hd, 1d, 1dd, or 0xNN. Returns
// false for anything else.
bool ParseMediaByte(const std::string& text, int* value) {
    const std::pair<const char*, int> names[] = {{"2d", MediaType2D},
                                                 {"2dd", MediaType2DD},
                                                 {"2hd", MediaType2HD},
                                                 {"1d", MediaType1D},
                                                 {"1dd", MediaType1DD}};
    for (const auto& [name, byte] : names) {
        if (text == name) {
            *value = byte;
            return true;
        }
    }
    // Exactly two hex digits keep the result within a byte: "0x1F" gives 31, while "0x1" and
    // "0x100" are refused by their length.
    if (text.size() == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2])) &&
        std::isxdigit(static_cast<unsigned char>(text[3]))) {
        *value = std::stoi(text.substr(2), nullptr, 16);
        return true;
    }
    return false;
}

// The status byte a name gives. Returns false for anything else.
bool ParseStatus(const std::string& text, int* value) {
    const std::pair<const char*, SectorStatus> names[] = {
        {"normal", SectorStatus::Normal},
        {"deleted", SectorStatus::DeletedData},
        {"id-crc", SectorStatus::IdCrcError},
        {"data-crc", SectorStatus::DataCrcError},
        {"no-address-mark", SectorStatus::NoAddressMark},
        {"no-data-mark", SectorStatus::NoDataMark}};
    for (const auto& [name, status] : names) {
        if (text == name) {
            *value = static_cast<int>(status);
            return true;
        }
    }
    int byte = 0;
    // Borrows the 0xNN form from ParseMediaByte. The length test keeps out the media names that
    // function also takes, such as "2d" and "2dd", none of which has four characters.
    if (ParseMediaByte(text, &byte) && text.size() == 4) {
        *value = byte;
        return true;
    }
    return false;
}

// The standard media a name gives, for new and unflatten.
bool ParseMedia(const std::string& text, w::Media* media) {
    // No number is taken here, unlike in ParseMediaByte, because the callers need a full geometry
    // and not just a header byte.
    const std::pair<const char*, w::Media> names[] = {{"2d", w::Media::TwoD},
                                                      {"2dd", w::Media::TwoDD},
                                                      {"2hd", w::Media::TwoHD},
                                                      {"2hd-26", w::Media::TwoHD26},
                                                      {"2hd-1.44", w::Media::TwoHD144}};
    for (const auto& [name, value] : names) {
        if (text == name) {
            *media = value;
            return true;
        }
    }
    return false;
}

std::string IdText(int c, int h, int r, int n) {
    return "C=" + std::to_string(c) + " H=" + std::to_string(h) + " R=" + std::to_string(r) +
           " N=" + std::to_string(n);
}

// Holds every disk of the new image against its expectation, in order.
int CheckAll(const std::vector<DiskExpectation>& expected, const Bytes& after) {
    // Reads the new image afresh from its bytes, so that the check covers what will be written and
    // not the structure it was made from.
    std::unique_ptr<D88Reader> reader = MemoryReader(after);
    // The count is compared first; the loop below would miss an extra disk, as it goes by the
    // expectations.
    if (!reader || reader->GetDiskCount() != static_cast<int>(expected.size())) {
        return Mismatch("it does not hold " + std::to_string(expected.size()) + " disks");
    }
    for (std::size_t disk = 0; disk < expected.size(); ++disk) {
        char why[w::MaxCheckWords];
        if (!w::CheckSavedDisk(expected[disk], *reader, static_cast<int>(disk), why)) {
            return Mismatch(why);
        }
    }
    return GoOn;
}

// The disks of a loaded image, each as it was.
std::vector<DiskExpectation> AsTheyWere(Loaded& loaded) {
    // One entry for each disk in order, so a command can find the disk it changes by its number.
    // The entries refer to beforeReader, and loaded must therefore stay alive until they have been
    // checked.
    std::vector<DiskExpectation> expected;
    for (std::size_t disk = 0; disk < loaded.image.disks.size(); ++disk) {
        expected.push_back(Unchanged(*loaded.beforeReader, static_cast<int>(disk)));
    }
    return expected;
}

}  // namespace

int UsageError(const std::string& words) {
    return cli::UsageError(ProgramName, words);
}

// Changes header fields of one disk. Each option given changes both the image and the expectation,
// so CheckAll accepts exactly that change. Fields without an option keep their old value in both.
int RunSet(const Options& options) {
    Input input;
    Loaded loaded;
    int status = OpenInput(options.images.front(), &input);
    // Each step runs if the one before returned GoOn; otherwise the first status that stopped the
    // run is carried through to the test below.
    status = status == GoOn ? Load(input, options.force, &loaded) : status;
    status = status == GoOn ? RequireDisk(input, loaded, options.disk) : status;
    if (status != GoOn) {
        return status;
    }
    Report report(options);
    w::Disk& disk = loaded.image.disks[static_cast<std::size_t>(options.disk)];
    // Built from the bytes saved before any edit, so it is not affected by changes to the loaded
    // image. The reference taken next stays valid because the vector does not grow afterwards.
    std::vector<DiskExpectation> expected = AsTheyWere(loaded);
    DiskExpectation& changed = expected[static_cast<std::size_t>(options.disk)];
    const std::string where = "disk " + std::to_string(options.disk) + ": ";
    if (options.nameGiven) {
        // A copy, needed for the report once SetDiskName has overwritten the name.
        const std::string was = NameText(disk.name);
        if (w::SetDiskName(loaded.image, options.disk, options.name.data(), options.name.size()) !=
            w::Status::Ok) {
            return UsageError("--name takes at most 16 bytes");
        }
        // Taken back from the disk, so the expectation and the report show the name as it is
        // stored.
        changed.name = NameText(disk.name);
        report.Change(
            where + "name \"" + was + "\" -> \"" + changed.name + "\"",
            Json{{"disk", options.disk}, {"field", "name"}, {"from", was}, {"to", changed.name}});
    }
    if (!options.writeProtect.empty()) {
        const int was = disk.writeProtect;
        // Any text but "on" clears the byte. The empty text has been ruled out above and means the
        // option was not given.
        disk.writeProtect = options.writeProtect == "on" ? WriteProtected : 0;
        changed.writeProtect = disk.writeProtect;
        report.Change(where + "write protection " + WriteProtectText(was) + " -> " +
                          WriteProtectText(disk.writeProtect),
                      Json{{"disk", options.disk},
                           {"field", "write_protect"},
                           {"from", was},
                           {"to", disk.writeProtect}});
    }
    if (!options.setMedia.empty()) {
        int media = 0;
        // An error here comes after other fields may have changed, but those changes are in memory
        // and are dropped with the image.
        if (!ParseMediaByte(options.setMedia, &media)) {
            return UsageError("--media takes 2d, 2dd, 2hd, 1d, 1dd or 0xNN, not " +
                              options.setMedia);
        }
        const int was = disk.media;
        disk.media = static_cast<std::uint8_t>(media);
        changed.media = media;
        report.Change(
            where + "media " + MediaText(was) + " -> " + MediaText(media),
            Json{{"disk", options.disk}, {"field", "media"}, {"from", was}, {"to", media}});
    }
    Bytes after;
    if ((status = SaveImage(loaded.image, &after)) != GoOn ||
        (status = CheckAll(expected, after)) != GoOn) {
        return status;
    }
    // Only the header's name, write-protect and media bytes may differ.
    if (!changed.before->SelectDisk(options.disk)) {
        return Mismatch("the disk cannot be read back");
    }
    const auto offset = static_cast<std::size_t>(changed.before->GetDiskOffset());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The range starts at the disk's own header and stops just before the size field, so a
        // changed size or track table counts as a difference, as does any byte of another disk.
        const bool field = i >= offset && i < offset + DiskSizeOffset;
        // The sizes are compared first, which keeps the index within the old bytes if the new
        // image came out longer.
        if (after.size() != loaded.before.size() || (!field && after[i] != loaded.before[i])) {
            return Mismatch("bytes beside the header's fields changed");
        }
    }
    return WriteImage(options, {&input}, after, report, "set",
                      static_cast<int>(loaded.image.disks.size()));
}

// Replaces one record's data and, if asked, its status and deleted-data mark. The record is found
// by its four ID numbers within one track. The expectation lists it as touched, so every other
// record must come back unchanged.
int RunWriteSector(const Options& options) {
    Input input;
    Input from;
    Loaded loaded;
    int status = OpenInput(options.images.front(), &input);
    status = status == GoOn ? Load(input, options.force, &loaded) : status;
    status = status == GoOn ? RequireDisk(input, loaded, options.disk) : status;
    // The data file is opened as an input like the image, so that WriteImage can also refuse to
    // write over it.
    status = status == GoOn ? OpenInput(options.from, &from) : status;
    Bytes data;
    status = status == GoOn ? ReadWholeFile(from, MaxRecordData, &data) : status;
    if (status != GoOn) {
        return status;
    }
    // Stays -1 when no status is given, since 0 and up are values a status byte can have.
    int statusByte = -1;
    if (!options.status.empty() && !ParseStatus(options.status, &statusByte)) {
        return UsageError(
            "--status takes normal, deleted, id-crc, data-crc, no-address-mark, "
            "no-data-mark or 0xNN, not " +
            options.status);
    }
    const std::string id = IdText(options.id[0], options.id[1], options.id[2], options.id[3]);
    w::Track& track = loaded.image.disks[static_cast<std::size_t>(options.disk)]
                          .tracks[static_cast<std::size_t>(options.track)];
    int index = -1;
    // The search stops at the first match in stored order. If records 3 and 7 of the track carry
    // the same ID, record 3 is changed and 7 stays as it was.
    for (std::size_t i = 0; i < track.records.size() && index < 0; ++i) {
        const w::Record& record = track.records[i];
        if (record.c == options.id[0] && record.h == options.id[1] && record.r == options.id[2] &&
            record.n == options.id[3]) {
            index = static_cast<int>(i);
        }
    }
    if (index < 0) {
        PrintLine(Console::Error, "%s: disk %d track %d holds no record %s", ProgramName,
                  options.disk, options.track, id.c_str());
        return ExitFellShort;
    }
    w::Record& record = track.records[static_cast<std::size_t>(index)];
    // Read before SetRecordData can change the size, as the report below states what the record
    // held.
    const std::size_t held = record.data.size;
    // Without --resize the sizes must agree: a file of 128 bytes for a record of 256 is refused,
    // neither padded nor cut.
    if (data.size() != held && !options.resize) {
        PrintLine(
            Console::Error,
            "%s: %s holds %llu bytes, the record %s holds %llu; --resize writes it at its own size",
            ProgramName, options.from.c_str(), Count(data.size()), id.c_str(), Count(held));
        return ExitFellShort;
    }
    if (w::SetRecordData(loaded.image, options.disk, options.track, index, data.data(), data.size(),
                         options.resize) != w::Status::Ok) {
        PrintLine(Console::Error, "%s: the record cannot take %llu bytes", ProgramName,
                  Count(data.size()));
        return ExitFellShort;
    }
    Report report(options);
    const std::string where = "disk " + std::to_string(options.disk) + " track " +
                              std::to_string(options.track) + " record " + id + ": ";
    const Json place{{"disk", options.disk}, {"track", options.track}, {"record", index}};
    // A copy, so the fields added for this change do not show up in the entries for status and
    // mark.
    Json written = place;
    written["field"] = "data";
    written["from"] = held;
    written["to"] = data.size();
    report.Change(where + std::to_string(data.size()) + " bytes written (it held " +
                      std::to_string(held) + ")",
                  written);
    if (statusByte >= 0) {
        Json change = place;
        change["field"] = "status";
        change["from"] = record.status;
        change["to"] = statusByte;
        report.Change(where + "status " + DescribeSectorStatus(SectorStatus{record.status}) +
                          " -> " + DescribeSectorStatus(SectorStatus(statusByte)),
                      change);
        // Set after the report has used the old value; moving it up would make both sides of the
        // arrow the same.
        record.status = static_cast<std::uint8_t>(statusByte);
    }
    if (!options.deleted.empty()) {
        const std::uint8_t mark = options.deleted == "on" ? DeletedDataMark : 0;
        Json change = place;
        change["field"] = "deleted_mark";
        change["from"] = record.deletedMark;
        change["to"] = mark;
        report.Change(where + "deleted-data mark " + Hex(record.deletedMark) + " -> " + Hex(mark),
                      change);
        record.deletedMark = mark;
    }
    // Making the expectations after the edit is fine, because they come from beforeReader and not
    // from the edited image.
    std::vector<DiskExpectation> expected = AsTheyWere(loaded);
    TouchedRecord touched;
    touched.track = options.track;
    touched.record = index;
    touched.data = data;
    // Status and mark are taken from the record as it now stands. Where an option was not given,
    // that is the old value, so the check also proves it was kept.
    touched.status = record.status;
    touched.deletedMark = record.deletedMark;
    expected[static_cast<std::size_t>(options.disk)].touched.push_back(touched);
    Bytes after;
    if ((status = SaveImage(loaded.image, &after)) != GoOn ||
        (status = CheckAll(expected, after)) != GoOn) {
        return status;
    }
    if (after.size() != loaded.before.size()) {
        // Both sizes are made signed first, as an unsigned difference would wrap around when the
        // image shrinks. From 1000 to 872 bytes gives -128: the line says "shrinks by 128" and the
        // JSON holds -128.
        const long long grown =
            static_cast<long long>(after.size()) - static_cast<long long>(loaded.before.size());
        report.Change("disk " + std::to_string(options.disk) + ": " +
                          (grown > 0 ? "grows by " : "shrinks by ") +
                          std::to_string(grown > 0 ? grown : -grown) +
                          " bytes; the tracks stored after it move",
                      Json{{"disk", options.disk}, {"field", "size"}, {"by", grown}});
    }
    return WriteImage(options, {&input, &from}, after, report, "write-sector",
                      static_cast<int>(loaded.image.disks.size()));
}

// Writes each disk of the image to a file of its own. Making and checking come first for all
// disks, so a disk that cannot be saved stops the run before the folder is touched.
int RunSplit(const Options& options) {
    Input input;
    Loaded loaded;
    int status = OpenInput(options.images.front(), &input);
    status = status == GoOn ? Load(input, options.force, &loaded) : status;
    if (status != GoOn) {
        return status;
    }
    // Every disk's image is made and checked before any is written.
    std::vector<Bytes> outputs;
    std::vector<std::string> names;
    for (std::size_t disk = 0; disk < loaded.image.disks.size(); ++disk) {
        w::Image alone;
        if (w::AppendDiskOf(alone, loaded.image, static_cast<int>(disk)) != w::Status::Ok) {
            PrintLine(Console::Error, "%s: out of memory", ProgramName);
            return ExitFailed;
        }
        Bytes bytes;
        if ((status = SaveImage(alone, &bytes)) != GoOn ||
            (status = CheckAll({Unchanged(*loaded.beforeReader, static_cast<int>(disk))}, bytes)) !=
                GoOn) {
            return status;
        }
        outputs.push_back(std::move(bytes));
        names.push_back(
            SplitFileName(static_cast<int>(disk), NameText(loaded.image.disks[disk].name)));
    }
    if (loaded.image.trailing.size > 0) {
        PrintLine(Console::Error, "%s: %s: the %llu bytes after the last disk go into no output",
                  ProgramName, input.path.c_str(), Count(loaded.image.trailing.size));
    }
    // Entered once for all outputs, which are then given by file name alone. The input was opened
    // earlier, so its relative path no longer matters.
    if (const int error = cli::EnterFolder(options.output)) {
        PrintLine(Console::Error, "%s: cannot go to the folder %s: %s", ProgramName,
                  options.output.c_str(), ErrorText(error));
        return ExitFellShort;
    }
    int result = ExitDone;
    for (std::size_t disk = 0; disk < outputs.size(); ++disk) {
        // A copy of the options with its own output name, which the report and WriteImage both go
        // by. It is declared before the report, which refers to it.
        Options one = options;
        one.output = names[disk];
        Report report(one);
        report.Change("disk " + std::to_string(disk) + " -> " + names[disk],
                      Json{{"disk", disk}, {"file", names[disk]}});
        const int written = WriteImage(one, {&input}, outputs[disk], report, "split", 1);
        if (written != ExitDone) {
            // One failed output does not stop the rest, and a later success does not hide it. With
            // several failures the last status is returned: 0, 2, 0 ends with 2, and 0, 2, 1 ends
            // with 1.
            result = written;
        }
    }
    // With no disks the loops above do nothing, and the run would otherwise end as a success with
    // no output.
    if (outputs.empty()) {
        PrintLine(Console::Error, "%s: %s holds no disk", ProgramName, input.path.c_str());
        return ExitFellShort;
    }
    return result;
}

// Appends the disks of several images, in the order given, to one new image. Inputs and loaded
// images are kept in lists until the end: the expectations refer to the readers of the loaded
// images, and the inputs are guarded during the write.
int RunJoin(const Options& options) {
    // Held by pointer so that their addresses stay the same while the list grows; the references
    // taken in the loop and the guards below depend on that.
    std::vector<std::unique_ptr<Input>> inputs;
    std::vector<std::unique_ptr<Loaded>> loaded;
    w::Image joined;
    std::vector<DiskExpectation> expected;
    Report report(options);
    for (const std::string& path : options.images) {
        inputs.push_back(std::make_unique<Input>());
        loaded.push_back(std::make_unique<Loaded>());
        Input& input = *inputs.back();
        Loaded& each = *loaded.back();
        int status = OpenInput(path, &input);
        status = status == GoOn ? Load(input, options.force, &each) : status;
        if (status != GoOn) {
            return status;
        }
        // Tested before any disk of this image is appended, so the total cannot pass the limit on
        // the way.
        if (joined.disks.size() + each.image.disks.size() > static_cast<std::size_t>(MaxDisks)) {
            PrintLine(Console::Error,
                      "%s: the images hold more than %d disks, as many as one "
                      "image holds",
                      ProgramName, MaxDisks);
            return ExitFellShort;
        }
        for (std::size_t disk = 0; disk < each.image.disks.size(); ++disk) {
            if (w::AppendDiskOf(joined, each.image, static_cast<int>(disk)) != w::Status::Ok) {
                PrintLine(Console::Error, "%s: out of memory", ProgramName);
                return ExitFailed;
            }
            expected.push_back(Unchanged(*each.beforeReader, static_cast<int>(disk)));
            // The disk has just been appended, so its new number is the count less one. After a
            // first image of two disks, disk 0 of the second becomes disk 2.
            const std::string text = path + " disk " + std::to_string(disk) + " -> disk " +
                                     std::to_string(joined.disks.size() - 1);
            report.Change(text,
                          Json{{"image", path}, {"disk", disk}, {"to", joined.disks.size() - 1}});
        }
        if (each.image.trailing.size > 0) {
            PrintLine(Console::Error, "%s: %s: the %llu bytes after its last disk are left out",
                      ProgramName, path.c_str(), Count(each.image.trailing.size));
        }
    }
    Bytes after;
    int status = SaveImage(joined, &after);
    status = status == GoOn ? CheckAll(expected, after) : status;
    if (status != GoOn) {
        return status;
    }
    // The first entry is guarded by PrepareOutput and the others by the loop in WriteImage, so the
    // order matters little, but no input may be left out.
    std::vector<Input*> guards;
    for (auto& input : inputs) {
        guards.push_back(input.get());
    }
    return WriteImage(options, guards, after, report, "join",
                      static_cast<int>(joined.disks.size()));
}

// Makes a new disk image from no input and checks the saved bytes track by track against the
// geometry of the media.
int RunNew(const Options& options) {
    w::NewDiskOptions made;
    if (!ParseMedia(options.media, &made.media)) {
        return UsageError("--media takes 2d, 2dd, 2hd, 2hd-26 or 2hd-1.44, not " + options.media);
    }
    // A format other than the two named gives a blank disk.
    made.fileSystem = options.format == "fat12" ? w::FileSystem::Fat12
                      : options.format == "n88" ? w::FileSystem::N88
                                                : w::FileSystem::Blank;
    made.cylinders = options.cylinders;
    made.fill = static_cast<std::uint8_t>(options.fill);
    made.name = options.name.c_str();
    // The name is handed on as a C string, which would end at an inner zero byte, so such a name
    // is refused along with one that is too long.
    if (options.name.size() > static_cast<std::size_t>(DiskNameSize) ||
        options.name.find('\0') != std::string::npos) {
        return UsageError("--name takes at most 16 bytes");
    }
    w::Image image;
    const w::Status made_status = w::AppendNewDisk(image, made);
    if (made_status == w::Status::NotSupported) {
        PrintLine(Console::Error, "%s: a %s disk with %s is not supported", ProgramName,
                  options.media.c_str(), options.format.c_str());
        return ExitFailed;
    }
    // The media and name have been checked by now, so the message puts a bad argument down to the
    // cylinder count.
    if (made_status == w::Status::BadArgument) {
        return UsageError("--cylinders takes 42 (or 40) for a 2d disk, and nothing else");
    }
    if (made_status != w::Status::Ok) {
        PrintLine(Console::Error, "%s: %s", ProgramName, w::DescribeStatus(made_status));
        return ExitFailed;
    }
    Bytes bytes;
    if (const int status = SaveImage(image, &bytes); status != GoOn) {
        return status;
    }
    // Read back: every track of the geometry holds R 1..S with its ID.
    const w::MediaGeometry geometry = w::GeometryOf(made.media);
    // Zero means the option was not given, and the media's own number of cylinders applies.
    const int cylinders = options.cylinders != 0 ? options.cylinders : geometry.cylinders;
    std::unique_ptr<D88Reader> reader = MemoryReader(bytes);
    if (!reader || !reader->SelectDisk(0) ||
        reader->CheckDisk().problem != DiskProblem::Plausible) {
        return Mismatch("it does not read back as a disk");
    }
    // Runs through the whole track table and not just the tracks in use, so that a track beyond
    // the geometry is noticed.
    for (int track = 0; track < MaxTracks; ++track) {
        // With 40 cylinders and two heads, tracks 0 to 79 are inside.
        const bool inside = track < cylinders * geometry.heads;
        // Some media lay out track 0 in their own way; a sector count above zero in the geometry
        // marks them.
        const bool fm = track == 0 && geometry.track0Sectors > 0;
        const int sectors = fm ? geometry.track0Sectors : geometry.sectors;
        const int n = fm ? geometry.track0N : geometry.n;
        std::vector<SectorRecord> records(static_cast<std::size_t>(inside ? sectors : 0));
        const int count = reader->ReadSectorRecords(track, records.data(), sectors + 1);
        if (reader->IsTrackPresent(track) != inside || count != (inside ? sectors : 0)) {
            return Mismatch("track " + std::to_string(track) + " does not hold its sectors");
        }
        for (int r = 0; r < count; ++r) {
            const SectorRecord& record = records[static_cast<std::size_t>(r)];
            // Tracks alternate between heads: with two heads, track 5 is cylinder 2, head 1. R
            // counts from 1 in stored order, and n = 1 calls for 256 bytes of data.
            if (record.c != track / geometry.heads || record.h != track % geometry.heads ||
                record.r != r + 1 || record.n != n || record.dataSize != (128 << n)) {
                return Mismatch("track " + std::to_string(track) + " holds a wrong ID");
            }
        }
    }
    Report report(options);
    report.Change("disk 0: a new " + options.media + " disk, " + std::to_string(cylinders) +
                      " cylinders of " + std::to_string(geometry.heads) + " x " +
                      std::to_string(geometry.sectors) + " sectors of " +
                      std::to_string(128 << geometry.n) + " bytes, " + options.format,
                  Json{{"disk", 0},
                       {"media", options.media},
                       {"cylinders", cylinders},
                       {"format", options.format}});
    return WriteImage(options, {}, bytes, report, "new", 1);
}

// Builds a one-disk image from a plain run of sector data. The geometry is the media's own,
// overridden by the options given, and is settled before the input is opened. The file must fit it
// exactly, and each sector is read back and compared with its part of the file.
int RunUnflatten(const Options& options) {
    w::Media media = w::Media::TwoD;
    if (!ParseMedia(options.media, &media)) {
        return UsageError("--media takes 2d, 2dd, 2hd, 2hd-26 or 2hd-1.44, not " + options.media);
    }
    const w::MediaGeometry standard = w::GeometryOf(media);
    cli::FlatGeometry flat;
    const int tracks =
        options.flat.tracks > 0 ? options.flat.tracks : standard.cylinders * standard.heads;
    // A size code of 0 is a real choice, 128 bytes, so "not given" is a negative number there,
    // while for tracks and sectors it is zero or less.
    const cli::TrackLayout common{
        options.flat.sectors > 0 ? options.flat.sectors : standard.sectors,
        options.flat.n >= 0 ? options.flat.n : standard.n};
    // A copy, because the media's track 0 may have to be added and the options are constant.
    cli::FlatRequest request = options.flat;
    // The media's own track 0 (2hd-26: 26 x 128 bytes) unless one is given.
    const bool ownTrack0 =
        standard.track0Sectors > 0 &&
        std::none_of(request.exceptions.begin(), request.exceptions.end(),
                     [](const cli::FlatRequest::Exception& each) { return each.track == 0; });
    if (ownTrack0) {
        request.exceptions.insert(request.exceptions.begin(),
                                  {0, cli::TrackLayout{standard.track0Sectors, standard.track0N}});
    }
    std::string refusal;
    if (!cli::LayOutTracks(tracks, common, request, &flat, &refusal)) {
        return UsageError(refusal);
    }
    Input input;
    Bytes data;
    int status = OpenInput(options.images.front(), &input);
    status = status == GoOn ? ReadWholeFile(input, cli::MaxFlatImageSize, &data) : status;
    if (status != GoOn) {
        return status;
    }
    // Neither a short nor a long file is taken. With 80 tracks of 16 sectors of 256 bytes, the
    // file must hold 327680 bytes.
    if (static_cast<std::int64_t>(data.size()) != flat.Size()) {
        PrintLine(Console::Error, "%s: %s holds %llu bytes; %d tracks of that geometry take %lld",
                  ProgramName, input.path.c_str(), Count(data.size()), tracks,
                  static_cast<long long>(flat.Size()));
        return ExitFellShort;
    }
    w::FlatGeometry geometry;
    geometry.tracks = tracks;
    for (int track = 0; track < tracks; ++track) {
        auto& layout = geometry.layout[static_cast<std::size_t>(track)];
        layout.sectors = flat.layout[track].sectors;
        layout.n = flat.layout[track].n;
        // Single density goes with the media's own track 0. If the user gives a layout for track
        // 0, that track is made double density like the others.
        layout.density = track == 0 && ownTrack0 ? SingleDensity : DoubleDensity;
    }
    w::Image image;
    if (w::AppendFlatDisk(image, data.data(), data.size(), geometry, standard.mediaByte) !=
        w::Status::Ok) {
        PrintLine(Console::Error, "%s: out of memory", ProgramName);
        return ExitFailed;
    }
    Bytes bytes;
    if ((status = SaveImage(image, &bytes)) != GoOn) {
        return status;
    }
    // Read back: every sector holds its part of the flat image.
    std::unique_ptr<D88Reader> reader = MemoryReader(bytes);
    if (!reader || !reader->SelectDisk(0)) {
        return Mismatch("it does not read back as a disk");
    }
    Bytes sector;
    for (int track = 0; track < tracks; ++track) {
        const cli::TrackLayout& layout = flat.layout[track];
        const int length = NominalSectorLength(layout.n);
        // The length can differ from track to track, so the buffer is fitted to each before its
        // sectors are read.
        sector.resize(static_cast<std::size_t>(length));
        for (int r = 1; r <= layout.sectors; ++r) {
            // Sector numbers start at 1, hence r - 1: with 256-byte sectors, R=3 starts 512 bytes
            // into its track. The product is made in 64 bits.
            const std::int64_t at = flat.TrackStart(track) + std::int64_t{r - 1} * length;
            // The flat image holds two sides in turn, so track 7 is cylinder 3, head 1. A read
            // that returns another length fails the check before the bytes are compared.
            if (reader->ReadSector(track, track / 2, track % 2, r, layout.n, sector.data(),
                                   length) != length ||
                std::memcmp(sector.data(), data.data() + at, static_cast<std::size_t>(length)) !=
                    0) {
                return Mismatch("track " + std::to_string(track) + " R=" + std::to_string(r) +
                                " does not hold its part of the flat image");
            }
        }
    }
    Report report(options);
    report.Change("disk 0: " + std::to_string(tracks) + " tracks of " +
                      std::to_string(flat.sectors) + " sectors of " +
                      std::to_string(flat.sectorSize) + " bytes from " + input.path,
                  Json{{"disk", 0},
                       {"tracks", tracks},
                       {"sectors", flat.sectors},
                       {"sector_size", flat.sectorSize}});
    return WriteImage(options, {&input}, bytes, report, "unflatten", 1);
}

}  // namespace edit
}  // namespace quendarix
