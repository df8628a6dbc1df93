// quendarix-inspect, run as a user runs it, on small images built here: the
// listings in text and in JSON (parsed, and checked against the schema in
// doc/), dumps against xxd, cuts against the tool's own outputs, flat images,
// the check's verdicts and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <thread>
#endif

#include "d88_image_builder.h"
#include "file_system_images.h"
#ifdef __linux__
#include "loop_device.h"
#endif
#include "process_runner.h"
#include "sample_image.h"
#include "tool_expectations.h"
#include "unix_socket.h"

namespace d88test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Size code 1 stands for 128 << 1 = 256 bytes. A stored record is a 16-byte header and its data,
// 272 bytes, so a standard track takes 16 * 272 = 4352 bytes. The file offsets in the tests below
// rest on these figures and on a disk header of 688 (0x2B0) bytes.
constexpr int SectorSize = 256;
constexpr int SectorsPerTrack = 16;

// Four standard tracks with damage a user meets: track 1's record 5 has a
// data CRC error; track 2 stores R=7 with 100 bytes and repeats R=3 at its
// end; the file ends 50 bytes before the end of track 3's last record.
Bytes DamagedImage() {
    // The first argument chooses the byte pattern: what this disk holds is compared with
    // PatternData(0, track, R, size) in the tests. Tracks count from 0, with C = track / 2 and H =
    // track % 2, so track 3 is C=1 H=1.
    Disk disk = StandardDisk(0, 4);
    disk.name = "DAMAGED";
    // Index 5 is R=6, since R counts from 1 and records from 0. The listings name 0xB0 a data CRC
    // error; the data themselves stay the pattern, so a dump or a cut of this record can still be
    // compared byte for byte.
    disk.tracks[1].sectors[5].status = 0xB0;
    // The size code stays 1, so the header promises 256 bytes while the record stores 100. That
    // makes it the one record of the track whose size differs from its N.
    disk.tracks[2].sectors[6].data.resize(100);
    // The copy becomes record 16 with the ID of record 2 (R=3). It is added ahead of the loop
    // below so that it gets the new sector count as well.
    disk.tracks[2].sectors.push_back(disk.tracks[2].sectors[2]);
    for (Sector& sector : disk.tracks[2].sectors) {
        // A track's walk goes by the sector count in the headers. The listings must show 17 in
        // each record of this track, and the walk must take in the repeated one at its end.
        sector.sectorCount = 17;
    }
    Bytes image = BuildDisk(disk);
    // The cut comes after the build, so the size field in the header still gives the full length.
    // The last record keeps 256 - 50 = 206 bytes, and the disk is reported as implausible because
    // its size field reaches beyond the end of the file.
    image.resize(image.size() - 50);
    return image;
}

// Two disks one after the other that differ in pattern, track count, name and media type, so a
// test can tell from the output which one was read. The second is compared with PatternData(1,
// ...), and its media byte 0x10 makes it a 2DD disk.
Bytes TwoDisks() {
    Disk first = StandardDisk(0, 3);
    first.name = "FIRST";
    Disk second = StandardDisk(1, 2);
    second.name = "SECOND";
    second.mediaType = 0x10;
    return BuildImage({first, second});
}

// Four standard tracks, track 0's table entry pointing into the header.
Bytes TrackInHeader() {
    Disk disk = StandardDisk(0, 4);
    // Offset 0x10 lies within the first 688 bytes, where the header is, so it cannot be the start
    // of a track. The other three entries stay good, which leaves track 0 as the one that the
    // check must name.
    disk.trackEntries[0] = 0x10;
    return BuildDisk(disk);
}

// A text of more than a disk header's size.
Bytes TextFile() {
    std::string text;
    // At least 2000 bytes, so the check cannot turn the text away as too short for a header, as it
    // does with 100 bytes of 'x', and has to judge it by its fields.
    while (text.size() < 2000) {
        text += "This is a note about a game, not a disk image.\n";
    }
    return Bytes(text.begin(), text.end());
}

// Gives each test two fresh folders and the helpers to run the program. Images go to one folder
// and the program runs in the other, so relative output names land in work and a test can look
// there for exactly what a run left behind. Tests that need the image and the output to be one
// file write the image into work themselves.
class InspectorTest : public ::testing::Test {
protected:
    // Writes the bytes and returns the path. With the default name a second call replaces the
    // first image, which suits a loop over cases; a test that needs two images at the same time
    // has to give them different names.
    fs::path Image(const Bytes& bytes, const std::string& name = "image.d88") {
        const fs::path path = images.path() / name;
        WriteFile(path, bytes);
        return path;
    }
    // Made absolute because the program runs in the work folder, where a relative path to the
    // sample would point elsewhere.
    fs::path Sample() { return fs::absolute(QUENDARIX_SAMPLE); }

    // Control runs from here through RunProcess to the real executable, in the work folder. The
    // result holds the exit status and both output streams apart, which lets the tests say which
    // of the two a message must go to.
    ProcessResult Inspect(const std::vector<std::string>& arguments) {
        return RunProcess(QUENDARIX_INSPECT_EXE, arguments, work.path());
    }

    // Runs a listing with --json: exit 0, nothing on stderr, a document that
    // parses and that the schema holds valid.
    Json InspectJson(std::vector<std::string> arguments, int expectedStatus = 0) {
        // The list was passed by value, so the option is added to a copy and the caller can use
        // its own list again for a text run.
        arguments.push_back("--json");
        const ProcessResult run = Inspect(arguments);
        // The expected status is a parameter because check ends with 1 when it has findings and
        // still prints a whole document. The expectations in this helper are of the EXPECT kind:
        // the ASSERT macros return without a value and so cannot stand in a function that returns
        // one.
        EXPECT_EQ(run.exitStatus, expectedStatus) << run.err;
        // The third argument turns exceptions off: text that does not parse gives a discarded
        // value, which the next line reports together with the output, instead of an exception
        // that ends the test.
        const Json document = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << run.out;
        ExpectValid(run.out);
        // Indented by two spaces, in the order the program gives its keys.
        const nlohmann::ordered_json ordered =
            nlohmann::ordered_json::parse(run.out, nullptr, false);
        // The ordered type keeps the keys as they were read, so writing it out again gives the
        // same bytes only if the program's own indentation, escapes and final line end match. The
        // replace handler keeps dump from throwing on text that is not valid UTF-8. Without the
        // guard, output that failed to parse would be reported a second time.
        if (!ordered.is_discarded()) {
            EXPECT_EQ(run.out, Text(ordered.dump(2, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace) +
                                    "\n"));
        }
        return document;
    }

    // The document against doc/quendarix-inspect.schema.json, through the
    // jsonschema package (not where the tests run under wine).
    void ExpectValid(const std::string& document) {
        // With no Python configured the schema check is left out without a word, and the rest of
        // the test still counts.
        if (std::string(QUENDARIX_PYTHON).empty()) {
            return;
        }
        // The document goes into images and not into work, so tests that go through the work
        // folder do not come across it.
        const fs::path file = images.path() / "document.json";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the validator opens the file. A named stream would still be open, perhaps with text in
        // its buffer.
        std::ofstream(file, std::ios::binary) << document;
        const ProcessResult run = RunProcess(
            QUENDARIX_PYTHON, {QUENDARIX_JSON_VALIDATOR, QUENDARIX_JSON_SCHEMA, file.u8string()},
            work.path());
        // Status 77 is told apart so that a missing package is reported as that and not as an
        // invalid document. It fails the test rather than skipping it; the return avoids a second
        // failure for the same cause.
        if (run.exitStatus == 77) {
            ADD_FAILURE() << "the jsonschema package is missing: " << run.err;
            return;
        }
        EXPECT_EQ(run.exitStatus, 0) << run.err;
    }

    // Inputs and helper files, kept apart from what the program writes.
    TempDir images;
    // The folder that the program runs in and that relative output names refer to.
    TempDir work;
};

// The path as the program takes it on its command line: absolute, since the program runs in
// another folder, and in UTF-8, so a name outside ASCII gets through on Windows too.
std::string ImageArg(const fs::path& path) {
    return fs::absolute(path).u8string();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sizes are unsigned 32-bit values, as the format stores them, with the
// reason they are implausible; the reading rules, which compare the field
// signed, still decide that no track of such a disk is present.
TEST_F(InspectorTest, DiskSizesAreShownAsStored) {
    // Read as signed 32-bit numbers the two fields are -16 and -2147483648. The listing must show
    // 4294967280 and 2147483648 and yet find 0 tracks present, although the tracks are in the
    // file.
    for (const std::uint32_t field : {0xFFFFFFF0u, 0x80000000u}) {
        SCOPED_TRACE(field);
        Disk disk = StandardDisk(0, 2);
        disk.diskSize = field;
        const fs::path image = Image(BuildDisk(disk));
        const ProcessResult text = Inspect({"disks", ImageArg(image)});
        EXPECT_TRUE(Contains(text.out, ", " + std::to_string(field) +
                                           " bytes at offset 0, 0 tracks present, does not look "
                                           "like a D88 disk: its size field reaches beyond the "
                                           "end of the file"))
            << text.out;
        const Json document = InspectJson({"disks", ImageArg(image)});
        EXPECT_EQ(document["disks"][0]["size"], field);
    }
}

TEST_F(InspectorTest, DisksListsEveryDiskOfTheFile) {
    const fs::path image = Image(TwoDisks());
    const ProcessResult text = Inspect({"disks", ImageArg(image)});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "disk 0: name \"FIRST\", 2D (0x00), write protect off"))
        << text.out;
    EXPECT_TRUE(Contains(text.out, "disk 1: name \"SECOND\", 2DD (0x10)")) << text.out;
    EXPECT_TRUE(Contains(text.out, "3 tracks present, plausible")) << text.out;

    const Json document = InspectJson({"disks", ImageArg(image)});
    // Has to be an ASSERT: the document is const, and indexing past the end of a const JSON array
    // is undefined, so the lines below may run only when there are two disks.
    ASSERT_EQ(document["disk_count"], 2);
    const Json& second = document["disks"][1];
    EXPECT_EQ(second["name"], "SECOND");
    EXPECT_EQ(second["media_type"], "2DD");
    EXPECT_EQ(second["media_type_value"], 0x10);
    // Disks lie back to back, so the second starts where the first one's size ends: 688 + 3 * 4352
    // = 13744.
    EXPECT_EQ(second["offset"], document["disks"][0]["size"]);
    EXPECT_EQ(second["present_tracks"], 2);
    EXPECT_EQ(second["plausible"], true);
    EXPECT_TRUE(second["problem"].is_null());
    // The bytes of "FIRST" as they are stored, 46 49 52 53 54, up to the end of the name and
    // without the padding that follows it.
    EXPECT_EQ(document["disks"][0]["name_hex"], "4649525354");

    const ProcessResult one = Inspect({"disks", ImageArg(Sample())});
    // The whole output is compared, so the line's form is fixed here. The size adds up: 688 + 44 *
    // 4352 = 192176 bytes.
    EXPECT_EQ(one.out, Text("disk 0: name \"QUENDARIX SAMPLE\", 2D (0x00), write protect off "
                            "(0x00), 192176 bytes at offset 0, 44 tracks present, plausible\n"));
    // 100 bytes cannot hold a header of 688. For a listing that is no error: it says so, ends with
    // 0, and its JSON is a valid document with an empty list. The check gives status 1 for the
    // same bytes.
    const fs::path tiny = Image(Bytes(100, 'x'), "tiny.d88");
    const ProcessResult none = Inspect({"disks", ImageArg(tiny)});
    EXPECT_EQ(none.exitStatus, 0);
    EXPECT_EQ(none.out, Text("no disk: the file is too short for a disk header\n"));
    const Json empty = InspectJson({"disks", ImageArg(tiny)});
    EXPECT_EQ(empty["disk_count"], 0);
    EXPECT_TRUE(empty["disks"].empty());
}

// The damaged image gives a different count in tracks 1, 2 and 3, so a count that slips to a
// neighbouring column or track shows up.
TEST_F(InspectorTest, TracksSumUpEachPresentTrack) {
    const fs::path image = Image(DamagedImage());
    const ProcessResult text = Inspect({"tracks", ImageArg(image)});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    // rfind with position 0 looks for a match at the very start and nowhere else, so a result of 0
    // means that the output begins with this line. The same idiom serves as a prefix test
    // throughout these tests.
    EXPECT_EQ(text.out.rfind(Text("disk 0: 4 tracks present\n"), 0), 0u) << text.out;
    EXPECT_TRUE(Contains(text.out, "track   2: offset 0x"));
    EXPECT_TRUE(Contains(text.out,
                         "17 records, 0 flagged, 1 duplicate IDs, 1 of another size "
                         "than N's, 0 cut"))
        << text.out;

    const Json tracks = InspectJson({"tracks", ImageArg(image)})["tracks"];
    ASSERT_EQ(tracks.size(), 4u);
    // 0x2B0 is 688, the size of the header: track 0 starts right after it.
    EXPECT_EQ(tracks[0]["offset"], 0x2B0);
    EXPECT_EQ(tracks[1]["flagged_count"], 1);
    EXPECT_EQ(tracks[2]["record_count"], 17);
    // Record 16 repeats the R of record 2. The one repeated record is counted, not both records of
    // the pair.
    EXPECT_EQ(tracks[2]["duplicate_ids"], 1);
    // Only R=7 with its 100 bytes counts here. The copy at the track's end holds the full 256.
    EXPECT_EQ(tracks[2]["size_differs"], 1);
    EXPECT_EQ(tracks[3]["cut_records"], 1);
    // The walk still reaches all of the track's headers; what is missing is the end of the last
    // record's data. That makes the walk "cut" and not "failed", and the command still ends with
    // 0.
    EXPECT_EQ(tracks[3]["walk"], "cut");
    EXPECT_TRUE(Contains(text.out,
                         "0 of another size than N's, 1 cut; cut by the end of the disk "
                         "or the file"))
        << text.out;
}

TEST_F(InspectorTest, RecordsInStoredOrderWithWhatMarksThem) {
    const fs::path image = Image(DamagedImage());
    const Json one = InspectJson({"records", ImageArg(image), "--track", "2"});
    ASSERT_EQ(one["tracks"].size(), 1u);
    const Json& records = one["tracks"][0]["records"];
    ASSERT_EQ(records.size(), 17u);
    // One less than the lowest possible offset, so the first record passes the strict comparison
    // as well. From there on the offsets must rise from record to record, which is what stored
    // order means.
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Json& record = records[i];
        EXPECT_EQ(record["index"], i);
        EXPECT_GT(record["offset"].get<std::int64_t>(), previous);
        previous = record["offset"].get<std::int64_t>();
        EXPECT_EQ(record["c"], 1);
        EXPECT_EQ(record["h"], 0);
        EXPECT_EQ(record["n"], 1);
        EXPECT_EQ(record["status"], "normal");
        EXPECT_EQ(record["sector_count"], 17);
    }
    // A track's table entry points at the header of its first record. Here both are 688 + 2 * 4352
    // = 9392.
    EXPECT_EQ(records[0]["offset"], one["tracks"][0]["offset"]);
    // Three sizes are told apart: what the header says is stored (data_size), what the size code
    // stands for (nominal_size), and what the file really holds (stored_size, further down). Here
    // the first is 100 and the second 256.
    EXPECT_EQ(records[6]["data_size"], 100);
    EXPECT_EQ(records[6]["nominal_size"], SectorSize);
    EXPECT_EQ(records[16]["r"], 3);
    // The reference is a record index, which counts from 0: R=3 is the track's third record and so
    // has index 2.
    EXPECT_EQ(records[16]["duplicate_of"], 2);
    EXPECT_TRUE(records[15]["duplicate_of"].is_null());

    const Json flagged = InspectJson({"records", ImageArg(image), "--track", "1"});
    EXPECT_EQ(flagged["tracks"][0]["records"][5]["status"], "data CRC error");
    EXPECT_EQ(flagged["tracks"][0]["records"][5]["status_value"], 0xB0);
    EXPECT_EQ(flagged["tracks"][0]["records"][5]["flagged"], true);

    const Json cut = InspectJson({"records", ImageArg(image), "--track", "3"});
    const Json& last = cut["tracks"][0]["records"][15];
    EXPECT_EQ(last["cut"], true);
    EXPECT_EQ(last["data_size"], SectorSize);
    // The header still says 256 bytes; 206 of them lie within the file.
    EXPECT_EQ(last["stored_size"], SectorSize - 50);

    const Json all = InspectJson({"records", ImageArg(image)});
    EXPECT_EQ(all["tracks"].size(), 4u);
    // Track 0 has to count as a choice. If a 0 were taken for "no track given", this would list
    // four tracks, as the run above does.
    const Json first = InspectJson({"records", ImageArg(image), "--track", "0"});
    ASSERT_EQ(first["tracks"].size(), 1u);
    EXPECT_EQ(first["tracks"][0]["index"], 0);

    const ProcessResult text = Inspect({"records", ImageArg(image), "--track", "2"});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_TRUE(Contains(text.out, "track 2: offset 0x")) << text.out;
    EXPECT_TRUE(Contains(text.out, "same ID as record 2")) << text.out;
    // The leading blanks belong to the column: the data size is right-aligned before the slash,
    // with the size code's size after it.
    EXPECT_TRUE(Contains(text.out, "   100/256 ")) << text.out;
    const ProcessResult cutText = Inspect({"records", ImageArg(image), "--track", "3"});
    EXPECT_TRUE(Contains(cutText.out, "cut: 206 of 256 bytes in the file")) << cutText.out;
}

// Every word a listing gives for a header's bytes: media, write
// protection, a name with bytes that are not printable ASCII, densities,
// the deleted mark, each status, a duplicate of the first record and a size
// code beyond 23.
TEST_F(InspectorTest, ListingsNameEveryValue) {
    Disk disk;
    // The bytes are 41 5C 42 83. Besides the unprintable 0x83 the backslash itself is shown as
    // \x5C; otherwise a name that spells out an escape could not be told from a name with the
    // byte.
    disk.name = "A\\B\x83";
    disk.mediaType = 0x20;
    // The fields of a record header that this test varies. The rest of the record keeps its
    // defaults.
    struct Value {
        std::uint8_t r;
        std::uint8_t n;
        std::uint8_t density;
        std::uint8_t deleted;
        std::uint8_t status;
    };
    // Each row brings out one word or remark: 0x40 is single density, 0x10 the deleted mark and
    // its status, 0x01 and 0x77 are values without a name, the seventh row repeats the first one's
    // R, and the last has a size code of 30. Row and listing must stay in step: the expected lines
    // below are written in this order.
    const Value values[] = {{1, 1, 0x00, 0x00, 0x00}, {2, 1, 0x40, 0x10, 0x10},
                            {3, 1, 0x00, 0x00, 0xA0}, {4, 1, 0x00, 0x00, 0xE0},
                            {5, 1, 0x00, 0x00, 0xF0}, {6, 1, 0x01, 0x00, 0x77},
                            {1, 1, 0x00, 0x00, 0x00}, {8, 30, 0x00, 0x00, 0x00}};
    for (const Value& value : values) {
        Sector sector;
        sector.r = value.r;
        sector.n = value.n;
        sector.density = value.density;
        sector.deletedMark = value.deleted;
        sector.status = value.status;
        // A record of size code 30 cannot carry its nominal size, so it stores 16 bytes. The
        // listing shows these as 16 with a dash where the size code's size would be.
        sector.data = Bytes(value.n == 1 ? SectorSize : 16, 0x55);
        disk.tracks[0].sectors.push_back(sector);
    }
    // Two IDs that share no byte, whatever the size of the key they are
    // told apart by.
    disk.tracks[1].sectors = {MakeSector(0, 0, 128, 0, Bytes(128, 1)),
                              MakeSector(0, 0, 0, 1, Bytes(SectorSize, 2)),
                              MakeSector(0, 1, 128, 0, Bytes(128, 3))};
    // A present track whose first header counts no sector: no record.
    Sector none = MakeSector(0, 0, 1, 1, Bytes(SectorSize, 4));
    // The table entry points at a real header, so the track is present, but the walk takes no
    // record from it. The expectations below ask for a count of 0 and for a line of its own.
    none.sectorCount = 0;
    disk.tracks[2].sectors = {none};
    Bytes bytes = BuildDisk(disk);
    // Set in the built bytes: offset 0x1A of the header is the write-protect byte, and the media
    // byte follows it.
    bytes[0x1A] = 0x10;  // write-protected
    const fs::path image = Image(bytes);

    const ProcessResult disks = Inspect({"disks", ImageArg(image)});
    EXPECT_TRUE(Contains(disks.out,
                         "disk 0: name \"A\\x5CB\\x83\", 2HD (0x20), write protect on "
                         "(0x10)"))
        << disks.out;
    const Json disksJson = InspectJson({"disks", ImageArg(image)});
    EXPECT_EQ(disksJson["disks"][0]["name_hex"], "415c4283");
    EXPECT_EQ(disksJson["disks"][0]["write_protected"], true);

    const ProcessResult text = Inspect({"records", ImageArg(image), "--track", "0"});
    // The columns are index, C, H, R, N, sector count, density, deleted mark, the status in words
    // and as a byte, then stored and nominal size. No record here sets a sector count of its own,
    // and the 8 in each row is the number of records in the track.
    const char* const rows[] = {
        "    0   0   0   1   1     8 double  no  normal          0x00    256/256 ",
        "    1   0   0   2   1     8 single  yes deleted data    0x10    256/256 ",
        "    2   0   0   3   1     8 double  no  ID CRC error    0xA0    256/256 ",
        "    3   0   0   4   1     8 double  no  no address mark 0xE0    256/256 ",
        "    4   0   0   5   1     8 double  no  no data mark    0xF0    256/256 ",
        "    5   0   0   6   1     8 unknown no  unknown         0x77    256/256 ",
        "    6   0   0   1   1     8 double  no  normal          0x00    256/256 ",
        "    7   0   0   8  30     8 double  no  normal          0x00     16/-   ",
    };
    for (const char* row : rows) {
        EXPECT_TRUE(Contains(text.out, row)) << row << "\n" << text.out;
    }
    // The line end is part of the text looked for, so the remark must be the last thing on its
    // line.
    EXPECT_TRUE(Contains(text.out, " same ID as record 0" + Eol)) << text.out;
    EXPECT_TRUE(Contains(text.out, " size code beyond 23" + Eol)) << text.out;

    const Json records =
        InspectJson({"records", ImageArg(image), "--track", "0"})["tracks"][0]["records"];
    const char* const statuses[] = {"normal",          "deleted data", "ID CRC error",
                                    "no address mark", "no data mark", "unknown",
                                    "normal",          "normal"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["status"], statuses[i]) << i;
    }
    EXPECT_EQ(records[1]["density"], "single");
    EXPECT_EQ(records[1]["deleted"], true);
    EXPECT_EQ(records[5]["density"], "unknown");
    EXPECT_EQ(records[6]["duplicate_of"], 0);
    // 128 << 23 is 1 GiB; one step more no longer fits a signed 32-bit number. Beyond 23 there is
    // no nominal size, and the field is null rather than 0.
    EXPECT_TRUE(records[7]["nominal_size"].is_null());

    const Json tracks = InspectJson({"tracks", ImageArg(image)})["tracks"];
    EXPECT_EQ(tracks[0]["duplicate_ids"], 1);
    // Written as C, H, R, N in 32 bits, the three IDs of track 1 are 0x00008000, 0x00000001 and
    // 0x00018000. A key that kept the low 16 bits alone would take the first and the third for the
    // same ID.
    EXPECT_EQ(tracks[1]["duplicate_ids"], 0);
    EXPECT_EQ(tracks[2]["record_count"], 0);
    const ProcessResult empty = Inspect({"records", ImageArg(image), "--track", "2"});
    // A track without records gives its own line and nothing more: no column heads over an empty
    // table.
    EXPECT_EQ(std::count(empty.out.begin(), empty.out.end(), '\n'), 1) << empty.out;
    EXPECT_TRUE(Contains(empty.out, ", 0 records" + Eol)) << empty.out;

    // Flagged: ID CRC, no address mark, no data mark and the unknown status.
    const Json check = InspectJson({"check", ImageArg(image)}, 1);
    int flagged = 0;
    for (const Json& finding : check["findings"]) {
        // A comparison gives 0 or 1, so adding it counts the findings of this kind.
        flagged += finding["kind"] == "flagged record";
    }
    // The four are 0xA0, 0xE0, 0xF0 and 0x77. The record with status 0x10 is deleted data, which
    // is a mark and not an error, so it must not be among them.
    EXPECT_EQ(flagged, 4);
}

TEST_F(InspectorTest, DumpShowsTheStoredBytesAsXxdDoes) {
    // The helpers take R, the command line takes the index: record 0 is the sector R=1.
    const Bytes expected = SampleSectorData(2, 1);
    const ProcessResult raw =
        Inspect({"dump", ImageArg(Sample()), "--track", "2", "--record", "0", "--raw"});
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    EXPECT_EQ(Bytes(raw.out.begin(), raw.out.end()), expected);
    // The same record chosen by its ID as C,H,R,N. Track 2 is C=1 H=0, so both ways must give the
    // same bytes.
    const ProcessResult byId =
        Inspect({"dump", ImageArg(Sample()), "--track", "2", "--id", "1,0,1,1", "--raw"});
    EXPECT_EQ(byId.out, raw.out);

    const ProcessResult hex =
        Inspect({"dump", ImageArg(Sample()), "--track", "2", "--record", "0"});
    ASSERT_EQ(hex.exitStatus, 0) << hex.err;
    // A full line is 67 characters: the offset with colon and blank is 10, eight groups of four
    // digits with seven blanks are 39, two blanks follow, then 16 characters of text. The line end
    // comes on top and is two bytes on Windows.
    EXPECT_EQ(hex.out.substr(0, 67 + Eol.size()),
              Text("00000000: 7472 6163 6b20 3032 2043 3d31 2048 3d30  track 02 C=1 H=0\n"));
    EXPECT_EQ(hex.out.size(), (expected.size() / 16) * (67 + Eol.size()));
    // The comparison needs the real xxd. Without it the fixed first line and the length above
    // still hold the format down.
    if (!std::string(QUENDARIX_XXD).empty()) {
        const fs::path bytes = images.path() / "sector.bin";
        WriteFile(bytes, expected);
        const ProcessResult xxd = RunProcess(QUENDARIX_XXD, {bytes.u8string()}, work.path());
        EXPECT_EQ(hex.out, xxd.out);
        // A last line that is not full, as xxd pads it.
        const fs::path image = Image(DamagedImage());
        const ProcessResult part =
            Inspect({"dump", ImageArg(image), "--track", "2", "--record", "6"});
        WriteFile(bytes, Bytes(expected.begin(), expected.begin() + 100));
        // Record 6 of track 2 is the sector R=7, the one that stores 100 bytes: six full lines and
        // a last one of four bytes.
        const Bytes record = PatternData(0, 2, 7, SectorSize);
        WriteFile(bytes, Bytes(record.begin(), record.begin() + 100));
        EXPECT_EQ(part.out, RunProcess(QUENDARIX_XXD, {bytes.u8string()}, work.path()).out);
        // A sector of the pattern holds every byte value.
        const ProcessResult every =
            Inspect({"dump", ImageArg(image), "--track", "0", "--record", "0"});
        WriteFile(bytes, PatternData(0, 0, 1, SectorSize));
        EXPECT_EQ(every.out, RunProcess(QUENDARIX_XXD, {bytes.u8string()}, work.path()).out);
    }
}

TEST_F(InspectorTest, DumpOfAnEmptyOrFlaggedRecord) {
    Disk disk = StandardDisk(0, 2);
    // A header that says its data are 0 bytes long. Dumping it succeeds with empty output in both
    // forms: no offset line, no message.
    disk.tracks[1].sectors[0].data.clear();
    disk.tracks[1].sectors[1].status = 0xB0;
    const fs::path image = Image(BuildDisk(disk));
    for (const bool raw : {true, false}) {
        std::vector<std::string> arguments = {"dump", ImageArg(image), "--track",
                                              "1",    "--record",      "0"};
        if (raw) {
            arguments.push_back("--raw");
        }
        const ProcessResult empty = Inspect(arguments);
        EXPECT_EQ(empty.exitStatus, 0) << empty.err;
        EXPECT_EQ(empty.out, "");
        EXPECT_EQ(empty.err, "");
    }
    const ProcessResult flagged =
        Inspect({"dump", ImageArg(image), "--track", "1", "--record", "1", "--raw"});
    EXPECT_EQ(flagged.exitStatus, 0);
    // Record 1 is R=2. Its bytes come out in full in spite of the CRC error; the warning goes to
    // standard error, so it cannot get mixed into the raw data, and the status stays 0.
    const Bytes data = PatternData(0, 1, 2, SectorSize);
    EXPECT_EQ(Bytes(flagged.out.begin(), flagged.out.end()), data);
    EXPECT_EQ(flagged.err, Text("quendarix-inspect: record 1 of track 1 is recorded with data CRC "
                                "error; its bytes may be wrong\n"));
}

TEST_F(InspectorTest, DumpOfACutRecordGivesWhatIsThereAndSaysSo) {
    const fs::path image = Image(DamagedImage());
    const ProcessResult run =
        Inspect({"dump", ImageArg(image), "--track", "3", "--id", "1,1,16,1", "--raw"});
    // Status 1 tells a cut record from a flagged one: here bytes are missing, not merely doubtful.
    // What the file holds is written all the same.
    EXPECT_EQ(run.exitStatus, 1);
    const Bytes data = PatternData(0, 3, 16, SectorSize);
    // The first 206 bytes of the pattern, with nothing added for the missing 50. A cut to a file
    // differs in this: it fills up with zeros.
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()),
              Bytes(data.begin(), data.begin() + SectorSize - 50));
    EXPECT_TRUE(Contains(run.err,
                         "record 15 of track 3 is cut by the end of the disk or the "
                         "file: 206 of 256 bytes"))
        << run.err;
}

TEST_F(InspectorTest, CutWritesWhatTheToolWritesForEachStretch) {
    // The other program writes files of the same names, so it gets a folder of its own. Sharing
    // work would let the runs below overwrite what they are compared with.
    TempDir toolDir;
    const ProcessResult tool = RunProcess(QUENDARIX_EXE, {ImageArg(Sample())}, toolDir.path());
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    for (const Stretch& stretch : Stretches) {
        SCOPED_TRACE(stretch.name);
        // The ID below is made with H=0 and R=1, so this fits a stretch that starts on an even
        // track at its first sector. A new stretch on an odd track would need its head number
        // here.
        const int c = stretch.track / 2;
        const ProcessResult run =
            Inspect({"cut", ImageArg(Sample()), "--track", std::to_string(stretch.track), "--id",
                     std::to_string(c) + ",0,1,1", "--length", std::to_string(stretch.length), "-o",
                     stretch.name});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile(work.path() / stretch.name), ReadFile(toolDir.path() / stretch.name));
    }
}

// --disk picks the disk for every subcommand that reads one, and --range
// the sectors of each track a run goes through.
TEST_F(InspectorTest, DiskAndRangeChooseWhatIsRead) {
    const fs::path image = Image(TwoDisks());
    const ProcessResult dump =
        Inspect({"dump", ImageArg(image), "--disk", "1", "--track", "1", "--record", "0", "--raw"});
    EXPECT_EQ(dump.exitStatus, 0) << dump.err;
    // Disk 1 carries pattern 1. A run that ignored --disk would bring pattern 0 and fail here.
    const Bytes sector = PatternData(1, 1, 1, SectorSize);
    EXPECT_EQ(Bytes(dump.out.begin(), dump.out.end()), sector);

    // The range 3 to 8 takes six sectors from each track, 6 * 256 = 1536 bytes, so 3072 bytes span
    // both tracks of this disk. The run starts at R=3, inside the range, as it has to.
    const ProcessResult cut =
        Inspect({"cut", ImageArg(image), "--disk", "1", "--track", "0", "--id", "0,0,3,1",
                 "--length", "3072", "--range", "3,8", "-o", "RUN"});
    EXPECT_EQ(cut.exitStatus, 0) << cut.err;
    Bytes expected;
    // The order a run goes through the disk: R from 3 to 8 on track 0, then again from 3 on track
    // 1.
    for (int track = 0; track < 2; ++track) {
        for (int r = 3; r <= 8; ++r) {
            const Bytes data = PatternData(1, track, r, SectorSize);
            expected.insert(expected.end(), data.begin(), data.end());
        }
    }
    EXPECT_EQ(ReadFile(work.path() / "RUN"), expected);

    const ProcessResult flat = Inspect({"flatten", ImageArg(image), "--disk", "1", "-o", "F"});
    EXPECT_EQ(flat.exitStatus, 0);  // a 2DD disk of 160 tracks, two of them present
    const Bytes flatBytes = ReadFile(work.path() / "F");
    // 160 * 16 * 256 = 655360 bytes: the media type 2DD sets the number of tracks, not the two
    // that are there. The ASSERT guards the slice below, which would run past a shorter file.
    ASSERT_EQ(flatBytes.size(), 160u * SectorsPerTrack * SectorSize);
    EXPECT_EQ(Bytes(flatBytes.begin(), flatBytes.begin() + SectorSize),
              PatternData(1, 0, 1, SectorSize));
}

TEST_F(InspectorTest, CutRefusesItsOwnInputAndNamesAShortRun) {
    // Placed in the work folder, so that the image and the output can be given by the same
    // relative name.
    const fs::path image = work.path() / "image.d88";
    const Bytes sample = SampleImage();
    WriteFile(image, sample);
    const ProcessResult onto = Inspect({"cut", "image.d88", "--track", "2", "--id", "1,0,1,1",
                                        "--length", "256", "-o", "image.d88"});
    EXPECT_EQ(onto.exitStatus, 1);
    EXPECT_EQ(onto.err, Text("image.d88: the image is this output file; refusing to overwrite "
                             "it\n"));
    // The refusal must come before anything is written, so the image is still whole.
    EXPECT_EQ(ReadFile(image), sample);

    // Beyond the last track: what the tool says of a short stretch.
    const ProcessResult shortRun = Inspect({"cut", "image.d88", "--track", "43", "--id", "21,1,1,1",
                                            "--length", "8192", "-o", "sub/END"});
    EXPECT_EQ(shortRun.exitStatus, 1) << shortRun.err;
    EXPECT_TRUE(Contains(shortRun.err, "cannot go to the folder sub/: No such file or directory"))
        << shortRun.err;
    // The same command is run again now that the folder is there, so the only thing that has
    // changed is the folder.
    fs::create_directory(work.path() / "sub");
    const ProcessResult written = Inspect({"cut", "image.d88", "--track", "43", "--id", "21,1,1,1",
                                           "--length", "8192", "-o", "sub/END"});
    EXPECT_EQ(written.exitStatus, 1);
    EXPECT_EQ(written.err, Text("END: read 4096 of 8192 bytes; sector C=22 H=0 R=1 N=1 of track "
                                "44 is missing: the track is absent; the rest is zeros\n"));
    Bytes expected;
    for (int r = 1; r <= SectorsPerTrack; ++r) {
        const Bytes sector = SampleSectorData(43, r);
        expected.insert(expected.end(), sector.begin(), sector.end());
    }
    // Fills the second half with zeros. The output has the length that was asked for even when the
    // disk ends early; status 1 and the message say that it fell short.
    expected.resize(8192, 0);
    EXPECT_EQ(ReadFile(work.path() / "sub" / "END"), expected);
    EXPECT_EQ(ReadFile(image), sample);
#ifndef _WIN32
    // A name's control bytes are shown escaped, so that it cannot forge a
    // line of its own; bytes from 0x80 (UTF-8 here) stay as they are.
    const std::string forged = "x\nGAME: fine\x7f\t\xe3\x82\xb2";
    const ProcessResult named = Inspect({"cut", "image.d88", "--track", "43", "--id", "21,1,1,1",
                                         "--length", "8192", "-o", forged});
    EXPECT_EQ(named.exitStatus, 1);
    EXPECT_EQ(named.err,
              "x\\nGAME: fine\\x7F\\t\xe3\x82\xb2: read 4096 of 8192 bytes; sector "
              "C=22 H=0 R=1 N=1 of track 44 is missing: the track is absent; the rest "
              "is zeros\n");
    // Escaping concerns the message alone: the file itself carries the name as it was given.
    EXPECT_EQ(ReadFile(work.path() / forged), expected);
#endif
}

// An image with a name outside ASCII (and outside Windows' ANSI code page)
// is found to be the output before any work, as any other name is.
TEST_F(InspectorTest, OutputNamedOutsideAsciiThatIsTheImageIsRefusedAtOnce) {
    const std::string name = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.d88";
    // u8path tells the library that the bytes are UTF-8. Made straight from the string, the path
    // would be read in the ANSI code page on Windows and name another file.
    const fs::path image = work.path() / fs::u8path(name);
    WriteFile(image, SampleImage());
    const ProcessResult run = Inspect({"flatten", name, "-o", name});
    EXPECT_EQ(run.exitStatus, 1);
    // The message shows the name unescaped, since its bytes from 0x80 on are text in UTF-8 and not
    // control characters.
    EXPECT_EQ(run.err, Text(name + ": the image is this output file; refusing to overwrite it\n"));
    EXPECT_EQ(ReadFile(image), SampleImage());
}

TEST_F(InspectorTest, CutNamesAFlaggedSectorAndTakesNamesUpToTheirLimit) {
    const fs::path image = Image(DamagedImage());
    // 255 bytes: the longest file name Linux takes; its temporary names
    // stand for it by a shorter stem.
    const std::string name(255, 'n');
    const ProcessResult run = Inspect({"cut", ImageArg(image), "--track", "1", "--id", "0,1,1,1",
                                       "--length", "4096", "-o", name});
    // A CRC error loses no bytes, so a cut that meets one warns and still ends with 0.
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, Text(name + ": sector C=0 H=1 R=6 N=1 of track 1 is recorded with a data "
                                   "CRC error (status 0xB0); its bytes may be wrong\n"));
    Bytes expected;
    for (int r = 1; r <= SectorsPerTrack; ++r) {
        const Bytes sector = PatternData(0, 1, r, SectorSize);
        expected.insert(expected.end(), sector.begin(), sector.end());
    }
    EXPECT_EQ(ReadFile(work.path() / name), expected);
    const ProcessResult longer = Inspect({"cut", ImageArg(image), "--track", "1", "--id", "0,1,1,1",
                                          "--length", "4096", "-o", name + "n"});
    // One byte more than the limit is refused as wrong usage, status 2, and not as a failed write.
    EXPECT_EQ(longer.exitStatus, 2);
    EXPECT_TRUE(Contains(longer.err, "the file name is longer than 255 bytes")) << longer.err;
#ifndef _WIN32
    // Over an existing output of that name, with a file a stopped run left
    // under its temporary name: the name's first 221 bytes, "~" and the
    // FNV-1a hash of the whole name stand for it, and the leftover is found.
    std::uint32_t hash = 2166136261u;
    for (const char byte : name) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
    // Eight hexadecimal digits and the terminating zero. The zeros in front are needed, as the
    // length of the temporary name counts on eight digits.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    // The length comes to 11 + 221 + 1 + 8 + 9 = 250 bytes, within the limit of 255. With the full
    // 255-byte name in the middle it would be 275, which no folder entry can hold.
    const std::string leftover = ".quendarix-" + name.substr(0, 221) + "~" + digits + "-AbCd1234";
    WriteFile(work.path() / leftover, Bytes(10, 'l'));
    const ProcessResult again = Inspect({"cut", ImageArg(image), "--track", "1", "--id", "0,1,1,1",
                                         "--length", "4096", "-o", name});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    // The leftover is reported, and the run still does its work with status 0.
    EXPECT_TRUE(Contains(again.err, leftover + " was left by an earlier run")) << again.err;
    EXPECT_EQ(ReadFile(work.path() / name), expected);
    for (const auto& entry : fs::directory_iterator(work.path())) {
        const std::string file = entry.path().filename().string();
        EXPECT_LE(file.size(), 255u);
        // Besides the output and the old leftover nothing may remain, so this run has cleared away
        // the temporary file of its own.
        EXPECT_TRUE(file == name || file == leftover) << file;
    }
#endif
}

// A run that meets the end of the file inside a sector says so, and the
// bytes the sector holds follow in the output.
TEST_F(InspectorTest, CutThatMeetsTheEndOfTheFile) {
    const fs::path image = Image(DamagedImage());
    const ProcessResult run = Inspect({"cut", ImageArg(image), "--track", "3", "--id", "1,1,1,1",
                                       "--length", "4096", "-o", "END"});
    EXPECT_EQ(run.exitStatus, 1);
    // The count of 3840 is 15 whole sectors. The last sector's 206 bytes are not in it, although
    // they are written, so status 1 and the message tell the two apart.
    EXPECT_EQ(run.err, Text("END: read 3840 of 4096 bytes; sector C=1 H=1 R=16 N=1 of track 3 is "
                            "cut short by the end of the disk or the file; what it holds follows, "
                            "then zeros\n"));
    Bytes expected;
    for (int r = 1; r <= SectorsPerTrack; ++r) {
        const Bytes sector = PatternData(0, 3, r, SectorSize);
        expected.insert(expected.end(), sector.begin(), sector.end());
    }
    // The output is the full 4096 bytes: everything up to the cut is the pattern, and the final 50
    // bytes, which the file does not have, are zeros.
    std::fill(expected.end() - 50, expected.end(), 0);
    EXPECT_EQ(ReadFile(work.path() / "END"), expected);
}

#ifndef _WIN32
TEST_F(InspectorTest, CutReplacesALinkAndLeavesItsTarget) {
    const fs::path target = images.path() / "target";
    WriteFile(target, Bytes{1, 2, 3});
    // The link sits under the output's name and points out of the work folder. Writing through it
    // would change a file that the user did not name.
    fs::create_symlink(target, work.path() / "OUT");
    const ProcessResult run = Inspect({"cut", ImageArg(Sample()), "--track", "2", "--id", "1,0,1,1",
                                       "--length", "256", "-o", "OUT"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The link itself has been replaced by a plain file, while its target below keeps its three
    // bytes.
    EXPECT_FALSE(fs::is_symlink(work.path() / "OUT"));
    EXPECT_EQ(ReadFile(work.path() / "OUT"), SampleSectorData(2, 1));
    EXPECT_EQ(ReadFile(target), (Bytes{1, 2, 3}));
}
#endif

// The bytes of a flat image of `tracks` tracks of which the disk holds the
// standard ones below `present`.
Bytes FlatOfStandardDisk(int tracks, int present) {
    Bytes flat;
    for (int track = 0; track < tracks; ++track) {
        for (int r = 1; r <= SectorsPerTrack; ++r) {
            // The pattern is that of disk 0, so this fits images built with StandardDisk(0, ...)
            // alone. FlatOfStandardDisk(80, 4) is 4 tracks of pattern and 76 of zeros, 80 * 16 *
            // 256 = 327680 bytes in all.
            const Bytes data =
                track < present ? PatternData(0, track, r, SectorSize) : Bytes(SectorSize, 0);
            flat.insert(flat.end(), data.begin(), data.end());
        }
    }
    return flat;
}

TEST_F(InspectorTest, FlattenWritesEveryTrackOfTheMediaInOrder) {
    // 80 tracks are what a 2D disk has, so nothing is padded and nothing needs saying.
    const fs::path whole = Image(BuildDisk(StandardDisk(0, 80)));
    const ProcessResult run = Inspect({"flatten", ImageArg(whole), "-o", "disk.img"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(work.path() / "disk.img"), FlatOfStandardDisk(80, 80));

    // The sample holds 44 of a 2D disk's 80 tracks: the rest are padding,
    // said in a note, and the image holds all the disk holds.
    const ProcessResult sample = Inspect({"flatten", ImageArg(Sample()), "-o", "sample.img"});
    // Padding for absent tracks is not a loss: nothing on the disk is left out. Hence the note on
    // standard error with status 0.
    EXPECT_EQ(sample.exitStatus, 0);
    EXPECT_EQ(sample.err,
              Text("sample.img: tracks 44 to 79 are absent: their 16 sectors each are zeros\n"));
    Bytes expected;
    for (int track = 0; track < 80; ++track) {
        for (int r = 1; r <= SectorsPerTrack; ++r) {
            const Bytes data =
                track < SampleTrackCount ? SampleSectorData(track, r) : Bytes(SectorSize, 0);
            expected.insert(expected.end(), data.begin(), data.end());
        }
    }
    EXPECT_EQ(ReadFile(work.path() / "sample.img"), expected);

    // A 2D disk of 84 present tracks: all 84.
    const ProcessResult longer = Inspect(
        {"flatten", ImageArg(Image(BuildDisk(StandardDisk(0, 84)), "84.d88")), "-o", "84.img"});
    EXPECT_EQ(longer.exitStatus, 0) << longer.err;
    // The media's 80 tracks are a minimum, not a limit: the four tracks beyond them must not be
    // dropped.
    EXPECT_EQ(ReadFile(work.path() / "84.img"), FlatOfStandardDisk(84, 84));

    // 154 tracks for 2HD; as many as are present for a media type of no name.
    for (const auto& [media, tracks] : {std::pair<std::uint8_t, int>{0x20, 154}, {0x30, 3}}) {
        Disk disk = StandardDisk(0, 3);
        disk.mediaType = media;
        const ProcessResult flat =
            Inspect({"flatten", ImageArg(Image(BuildDisk(disk), "media.d88")), "-o", "m.img"});
        EXPECT_EQ(flat.exitStatus, 0) << flat.err;
        EXPECT_EQ(ReadFile(work.path() / "m.img"), FlatOfStandardDisk(tracks, 3));
    }
}

// A track that lacks a sector, numbers one outside R = 1 to 16, repeats one,
// holds one of another size code or stores one short: each is named, the
// flat image holds zeros where the disk holds nothing, and only what loses
// something of the disk makes the status 1. A repeated R takes the first
// record in stored order, as the reader does.
TEST_F(InspectorTest, FlattenNamesWhatATrackLacks) {
    // Where track 3 starts in the flat image: 3 * 16 * 256 = 12288. There are no record headers in
    // it, so positions follow from track and R alone.
    constexpr std::size_t Track3 = 3 * SectorsPerTrack * SectorSize;
    // One kind of damage to track 3 and what must come of it. The damage is a plain function
    // pointer, so the lambdas in the table cannot capture anything. The two offsets bound the
    // zeros in the flat image; equal offsets mean that the image is the undamaged one.
    struct Case {
        const char* name;
        void (*damage)(std::vector<Sector>& sectors);
        std::string err;
        std::size_t zerosFrom;
        std::size_t zerosTo;
        int status;
    };
    // The offsets follow from R: a missing R=5 leaves zeros from 12288 + 4 * 256 = 13312 up to
    // 13568. For the short R=7 they begin after its 100 bytes, at 13924, and end at 14080. Where a
    // record is left out and its place stays empty, both lines are expected, in this order.
    const Case cases[] = {
        {"missing", [](std::vector<Sector>& sectors) { sectors.erase(sectors.begin() + 4); },
         "disk.img: track 3: sector R=5 N=1 is missing; it is zeros\n", Track3 + 4 * SectorSize,
         Track3 + 5 * SectorSize, 1},
        {"outside", [](std::vector<Sector>& sectors) { sectors[4].r = 0; },
         "disk.img: track 3: record 4 (R=0) lies outside R = 1 to 16 and is left out\n"
         "disk.img: track 3: sector R=5 N=1 is missing; it is zeros\n",
         Track3 + 4 * SectorSize, Track3 + 5 * SectorSize, 1},
        {"repeated", [](std::vector<Sector>& sectors) { sectors[4].r = 4; },
         "disk.img: track 3: record 4 repeats R=4; record 3, the first in stored order, is "
         "taken\n"
         "disk.img: track 3: sector R=5 N=1 is missing; it is zeros\n",
         Track3 + 4 * SectorSize, Track3 + 5 * SectorSize, 1},
        {"an extra copy",
         [](std::vector<Sector>& sectors) {
             // The copy differs from the original in its data, so the flat image shows which of
             // the two was taken. The status stays 0 because R=4 is still there from record 3.
             Sector copy = sectors[3];
             copy.data.assign(copy.data.size(), 0xEE);
             sectors.push_back(copy);
         },
         "disk.img: track 3: record 16 repeats R=4; record 3, the first in stored order, is "
         "taken\n",
         0, 0, 0},
        {"an extra copy of the first record",
         [](std::vector<Sector>& sectors) {
             // The same with the very first record, whose index is 0: a search that treats 0 as
             // "not seen yet" would miss this repetition.
             Sector copy = sectors[0];
             copy.data.assign(copy.data.size(), 0xEE);
             sectors.push_back(copy);
         },
         "disk.img: track 3: record 16 repeats R=1; record 0, the first in stored order, is "
         "taken\n",
         0, 0, 0},
        {"another size code",
         [](std::vector<Sector>& sectors) {
             // Both R and size code change. The record must be named for its size code, not as a
             // repetition of R=4, so the size code is looked at first.
             sectors[4].r = 4;
             sectors[4].n = 2;
         },
         "disk.img: track 3: record 4 (R=4) has size code 2, not 1, and is left out\n"
         "disk.img: track 3: sector R=5 N=1 is missing; it is zeros\n",
         Track3 + 4 * SectorSize, Track3 + 5 * SectorSize, 1},
        {"short", [](std::vector<Sector>& sectors) { sectors[6].data.resize(100); },
         "disk.img: track 3: sector R=7 N=1 holds only 100 bytes; the rest is zeros\n",
         Track3 + 6 * SectorSize + 100, Track3 + 7 * SectorSize, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Built anew for each case, so the damage of one does not carry over to the next.
        Disk disk = StandardDisk(0, 80);
        test.damage(disk.tracks[3].sectors);
        const ProcessResult run =
            Inspect({"flatten", ImageArg(Image(BuildDisk(disk))), "-o", "disk.img"});
        EXPECT_EQ(run.exitStatus, test.status);
        EXPECT_EQ(run.err, Text(test.err));
        Bytes expected = FlatOfStandardDisk(80, 80);
        // With equal offsets this fills nothing, and the expected image stays the whole one.
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(test.zerosFrom),
                  expected.begin() + static_cast<std::ptrdiff_t>(test.zerosTo), 0);
        EXPECT_EQ(ReadFile(work.path() / "disk.img"), expected);
    }
}

TEST_F(InspectorTest, FlattenNamesFlaggedSectorsAndTakesAtMost255Sectors) {
    Disk flagged = StandardDisk(0, 80);
    flagged.tracks[1].sectors[5].status = 0xB0;
    const ProcessResult run =
        Inspect({"flatten", ImageArg(Image(BuildDisk(flagged))), "-o", "disk.img"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, Text("disk.img: track 1: sector R=6 N=1 is recorded with data CRC error; "
                            "its bytes may be wrong\n"));
    // The flagged sector's bytes are in the image as stored. Since nothing is lost, the status is
    // 0 as well.
    EXPECT_EQ(ReadFile(work.path() / "disk.img"), FlatOfStandardDisk(80, 80));

    Disk wide;
    for (int r = 0; r < 256; ++r) {
        Sector sector;
        // R runs over all the values a byte can hold, 0 to 255, which makes 256 records on a
        // single track.
        sector.r = static_cast<std::uint8_t>(r);
        sector.n = 0;
        sector.data = Bytes(128, 0);
        wide.tracks[0].sectors.push_back(sector);
    }
    // R is a byte: a track of R = 0 to 255 flattens to 255 sectors, R=0
    // left out.
    const ProcessResult wideRun =
        Inspect({"flatten", ImageArg(Image(BuildDisk(wide), "wide.d88")), "-o", "wide.img"});
    // The status is 1 because of R=0, whose data do not get into the image. The 79 absent tracks
    // alone would be a note.
    EXPECT_EQ(wideRun.exitStatus, 1);
    EXPECT_EQ(wideRun.err,
              Text("wide.img: track 0: record 0 (R=0) lies outside R = 1 to 255 and is left out\n"
                   "wide.img: tracks 1 to 79 are absent: their 255 sectors each are zeros\n"));
    // The layout of the one present track sets the size for the absent ones too: 80 * 255 * 128 =
    // 2611200 bytes.
    EXPECT_EQ(fs::file_size(work.path() / "wide.img"), 80u * 255 * 128);
}

// The shape most tracks have decides: a short track 0 or a track of another
// size code is laid out by it and named, rather than deciding for the rest
// or refusing the disk.
TEST_F(InspectorTest, FlattenTakesTheShapeOfMostTracks) {
    constexpr std::size_t TrackBytes = SectorsPerTrack * SectorSize;
    // One track that departs from the other three, given by its number, sector count and size
    // code. The text is the first line expected on standard error; lines about single sectors may
    // follow it and are not compared here.
    struct Case {
        const char* name;
        int track;
        int sectors;
        int n;
        std::string first;
        int status;
    };
    const Case cases[] = {
        {"a short track 0", 0, 10, 1,
         "disk.img: track 0 holds 10 sectors of size code 1; the flat image takes 16 of size code "
         "1, as 3 of the 4 tracks with records hold\n",
         1},
        {"another size code", 1, 16, 0,
         "disk.img: track 1 holds 16 sectors of size code 0; the flat image takes 16 of size code "
         "1, as 3 of the 4 tracks with records hold\n",
         1},
        {"more sectors", 2, 17, 1,
         "disk.img: track 2 holds 17 sectors of size code 1; the flat image takes 16 of size code "
         "1, as 3 of the 4 tracks with records hold\n",
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Disk disk = StandardDisk(0, 4);
        // The replaced track keeps its own C and H, so its shape is the only thing that sets it
        // apart.
        disk.tracks[test.track] =
            StandardTrack(test.track / 2, test.track % 2, test.sectors, test.n);
        const ProcessResult run =
            Inspect({"flatten", ImageArg(Image(BuildDisk(disk))), "-o", "disk.img"});
        EXPECT_EQ(run.exitStatus, test.status);
        // Takes the output up to and including its first line end. Without a line end find gives
        // npos, npos + 1 wraps to 0, and the comparison fails against an empty text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), Text(test.first)) << run.err;
        // Every other track is as the standard disk holds it.
        const Bytes flat = ReadFile(work.path() / "disk.img");
        // The disk holds 4 tracks, but as a 2D disk it is laid out with 80.
        const Bytes expected = FlatOfStandardDisk(80, 4);
        ASSERT_EQ(flat.size(), expected.size());
        for (int track = 0; track < 4; ++track) {
            const auto from = static_cast<std::ptrdiff_t>(track * TrackBytes);
            const auto to = from + static_cast<std::ptrdiff_t>(TrackBytes);
            // The odd track is passed over. The other three must lie where they would on an
            // undamaged disk, which shows that one odd track does not shift what comes after it.
            if (track != test.track) {
                EXPECT_TRUE(
                    std::equal(flat.begin() + from, flat.begin() + to, expected.begin() + from))
                    << "track " << track;
            }
        }
    }
    // Ties: within a track the lowest size code is its shape (8 records of
    // N=0 and 8 of N=1 make a track of N=0); between shapes the one met
    // first lays the image out (tracks 0 and 1 of 10 sectors against
    // tracks 2 and 3 of 16). A record of size code 255 is only counted.
    Disk mixed = StandardDisk(0, 4);
    // Only the size codes change; the records go on storing 256 bytes each. The track then has
    // eight records of either size code, an exact tie.
    for (int r = 1; r <= 8; ++r) {
        mixed.tracks[2].sectors[static_cast<std::size_t>(r - 1)].n = 0;
    }
    // The other 15 records keep size code 1. The size code 255 is the largest a byte holds, far
    // beyond 23, and must do no harm when the records are counted by size code.
    mixed.tracks[3].sectors[15].n = 255;
    const ProcessResult tie =
        Inspect({"flatten", ImageArg(Image(BuildDisk(mixed), "tie.d88")), "-o", "tie.img"});
    EXPECT_TRUE(Contains(tie.err, Text("tie.img: track 2 holds 8 sectors of size code 0; the flat "
                                       "image takes 16 of size code 1")))
        << tie.err;
    // Two tracks of 10 sectors against two of 16. The first shape met wins, so it is the fuller
    // tracks 2 and 3 that depart from the layout and are named.
    Disk split = StandardDisk(0, 4);
    split.tracks[0] = StandardTrack(0, 0, 10, 1);
    split.tracks[1] = StandardTrack(0, 1, 10, 1);
    const ProcessResult first =
        Inspect({"flatten", ImageArg(Image(BuildDisk(split), "split.d88")), "-o", "split.img"});
    EXPECT_TRUE(Contains(first.err, Text("split.img: track 2 holds 16 sectors of size code 1; the "
                                         "flat image takes 10 of size code 1, as 2 of the 4 "
                                         "tracks with records hold")))
        << first.err;

    // A short track 0: its sectors 1 to 10 are there, 11 to 16 zeros.
    Disk shortZero = StandardDisk(0, 4);
    shortZero.tracks[0] = StandardTrack(0, 0, 10, 1);
    const ProcessResult run =
        Inspect({"flatten", ImageArg(Image(BuildDisk(shortZero))), "-o", "disk.img"});
    const Bytes flat = ReadFile(work.path() / "disk.img");
    Bytes expected = FlatOfStandardDisk(80, 4);
    // From 10 * 256 = 2560 to the track's end at 4096. The next track still begins at 4096, as the
    // short one keeps its full place.
    std::fill(expected.begin() + 10 * SectorSize, expected.begin() + TrackBytes, 0);
    EXPECT_EQ(flat, expected);
    EXPECT_NE(run.err.find(Text("disk.img: track 0: sector R=11 N=1 is missing; it is zeros\n")),
              std::string::npos);
}

// A layout the disk does not decide by itself is given: the PC-98's
// N88-BASIC 2HD disk holds track 0 as 26 sectors of 128 bytes (single
// density) and the rest as 26 of 256. The flat image is checked against a
// rule of its own: each track's sectors R = 1 to S in order, as built.
TEST_F(InspectorTest, FlattenTakesTheGeometryItIsGiven) {
    Disk disk;
    disk.mediaType = 0x20;
    Bytes expected;
    for (int track = 0; track < 154; ++track) {
        // Size code 0 is 128 bytes and belongs to track 0 alone; the others have 256.
        const int n = track == 0 ? 0 : 1;
        for (int r = 1; r <= 26; ++r) {
            Sector sector =
                MakeSector(track / 2, track % 2, r, n,
                           PatternData(0, track, r, static_cast<std::size_t>(128 << n)));
            sector.sectorCount = 26;
            sector.density = track == 0 ? 0x40 : 0x00;
            // The expected image is put together as the disk is being built, from the same data
            // and in order of R, so it does not depend on how the program lays tracks out.
            expected.insert(expected.end(), sector.data.begin(), sector.data.end());
            disk.tracks[track].sectors.push_back(sector);
        }
    }
    const std::string image = ImageArg(Image(BuildDisk(disk), "n88.d88"));
    const ProcessResult given = Inspect({"flatten", image, "--track0", "26x128", "-o", "n88.img"});
    EXPECT_EQ(given.exitStatus, 0) << given.err;
    EXPECT_EQ(given.err, "");  // every track as it is laid out
    EXPECT_EQ(ReadFile(work.path() / "n88.img"), expected);
    // 3328 bytes for track 0 and 153 * 6656 for the rest, 1021696 together. Track 0 takes half a
    // track's room, and the others follow without a gap.
    EXPECT_EQ(ReadFile(work.path() / "n88.img").size(), 26u * 128 + 153u * 26 * 256);
    // The same with --track-geometry; without it, track 0 is laid out as
    // the rest and named, and its sectors are left out: status 1.
    const ProcessResult spelled =
        Inspect({"flatten", image, "--track-geometry", "0:26x128", "-o", "spelled.img"});
    EXPECT_EQ(spelled.exitStatus, 0) << spelled.err;
    EXPECT_EQ(ReadFile(work.path() / "spelled.img"), expected);
    const ProcessResult plain = Inspect({"flatten", image, "-o", "plain.img"});
    // Without the option track 0 is measured against 26 sectors of size code 1. None of its
    // records has that code, so its data are lost and the status is 1.
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_EQ(plain.err.rfind(Text("plain.img: track 0 holds 26 sectors of size code 0; the flat "
                                   "image takes 26 of size code 1, as 153 of the 154 tracks with "
                                   "records hold\n"),
                              0),
              0u)
        << plain.err;

    // The whole layout given: tracks 0 to 2 of 16 sectors of 256 bytes.
    const std::string standard = ImageArg(Image(BuildDisk(StandardDisk(0, 4)), "std.d88"));
    // Three tracks are asked for and the disk has four. What the user leaves out by choice is no
    // loss, so the status is 0.
    const ProcessResult three = Inspect({"flatten", standard, "--tracks", "3", "--sectors", "16",
                                         "--size-code", "1", "-o", "three.img"});
    EXPECT_EQ(three.exitStatus, 0) << three.err;
    EXPECT_EQ(ReadFile(work.path() / "three.img"), FlatOfStandardDisk(3, 3));
    const ProcessResult past = Inspect(
        {"flatten", standard, "--tracks", "3", "--track-geometry", "5:16x256", "-o", "past.img"});
    // The option is well formed and clashes only with --tracks 3, which leaves tracks 0 to 2. The
    // status is 1, unlike the 2 for the malformed values below.
    EXPECT_EQ(past.exitStatus, 1);
    EXPECT_TRUE(Contains(past.err,
                         "track 5 has a geometry of its own, but the flat image holds "
                         "tracks 0 to 2"))
        << past.err;
    // In turn: 100 is no size that 128 << N gives, no sectors at all, no size, no count, more
    // sectors than the 255 that R can number, and a third part too many. All of them end with the
    // usage status and the same reminder of the form.
    for (const char* wrong : {"26x100", "0x128", "26", "x128", "256x128", "26x128x1"}) {
        SCOPED_TRACE(wrong);
        const ProcessResult bad = Inspect({"flatten", standard, "--track0", wrong, "-o", "b.img"});
        EXPECT_EQ(bad.exitStatus, 2);
        EXPECT_TRUE(Contains(bad.err, "a track's geometry is T:SxB")) << bad.err;
    }
}

// dump --json: the record and its bytes in hex and in base64, checked
// against RFC 4648's own examples.
TEST_F(InspectorTest, DumpGivesTheBytesAsJson) {
    Disk disk;
    // The lengths 0, 1, 2, 3 and 6 cover the three cases of base64: a remainder of 1 byte gives
    // two padding signs, a remainder of 2 gives one, and whole groups of three give none.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const std::string& text = vectors[i].first;
        // Each text becomes a record of size code 0 that stores fewer bytes than the nominal 128.
        // The output must follow the stored length, not the size code.
        disk.tracks[0].sectors.push_back(
            MakeSector(0, 0, static_cast<int>(i + 1), 0, Bytes(text.begin(), text.end())));
    }
    const std::string image = ImageArg(Image(BuildDisk(disk)));
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        SCOPED_TRACE(vectors[i].first);
        const Json document =
            InspectJson({"dump", image, "--track", "0", "--record", std::to_string(i)});
        EXPECT_EQ(document["command"], "dump");
        EXPECT_EQ(document["record"]["r"], i + 1);
        EXPECT_EQ(document["stored_size"], vectors[i].first.size());
        EXPECT_EQ(document["data_base64"], vectors[i].second);
        std::string hex;
        // Taken as unsigned, so the shift by four gives an index from 0 to 15 for whatever byte
        // stands there.
        for (const unsigned char c : vectors[i].first) {
            static constexpr char Digits[] = "0123456789abcdef";
            hex += Digits[c >> 4];
            hex += Digits[c & 0x0F];
        }
        EXPECT_EQ(document["data_hex"], hex);
    }
    const ProcessResult both =
        Inspect({"dump", image, "--track", "0", "--record", "0", "--json", "--raw"});
    // Both options claim standard output for a different form of the same data, so asking for both
    // is wrong usage.
    EXPECT_EQ(both.exitStatus, 2);
}

#if QUENDARIX_INSPECT_HASH
// hash: the file's and each disk's digests as coreutils and zlib give them,
// and a content hash that two dumps of one disk share however their header
// differs; doc/hash.md's example gives the hash that page states.
TEST_F(InspectorTest, HashGivesTheDigestsAndTheContentHash) {
    const fs::path sample = Sample();
    // The shipped sample's digests as zlib, md5sum, sha1sum and sha256sum
    // give them; where there is a Python (not under wine) they are made
    // afresh from the file with hashlib and zlib.
    std::string crc = "1315949b";
    std::string md5 = "83b9f45a8e49b92ab499a15e471461e6";
    std::string sha1 = "a112365bd7e58068baad9199a9208c45a6865e15";
    std::string sha256 = "cef510dff47a50f19f2257749886113f789a7eaa7cc804e7e1b62dcd5d9e8c30";
    // The constants above are the fallback. Where there is a Python, they are replaced by digests
    // of the file as it is now, so the comparison does not depend on the constants.
    if (!std::string(QUENDARIX_PYTHON).empty()) {
        const ProcessResult digests =
            RunProcess(QUENDARIX_PYTHON,
                       {"-c",
                        "import hashlib, sys, zlib\n"
                        "data = open(sys.argv[1], 'rb').read()\n"
                        "print('%08x' % zlib.crc32(data), hashlib.md5(data).hexdigest(),\n"
                        "      hashlib.sha1(data).hexdigest(), hashlib.sha256(data).hexdigest())",
                        sample.string()},
                       work.path());
        ASSERT_EQ(digests.exitStatus, 0) << digests.err;
        std::istringstream words(digests.out);
        // Read by position: the order here has to match the order in which the script prints.
        words >> crc >> md5 >> sha1 >> sha256;
    }
    const Json document = InspectJson({"hash", ImageArg(sample)});
    EXPECT_EQ(document["file"]["size"], fs::file_size(sample));
    EXPECT_EQ(document["file"]["crc32"], crc);
    EXPECT_EQ(document["file"]["md5"], md5);
    EXPECT_EQ(document["file"]["sha1"], sha1);
    EXPECT_EQ(document["file"]["sha256"], sha256);
    ASSERT_EQ(document["disks"].size(), 1u);
    // The sample is a single disk that fills the file, so the disk's digest equals the file's.
    EXPECT_EQ(document["disks"][0]["sha1"], sha1);  // the one disk is the whole file
    const ProcessResult text = Inspect({"hash", ImageArg(sample)});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(Contains(text.out, "file: 192176 bytes, crc32 " + crc + ", md5 " + md5))
        << text.out;

    // Two dumps of one disk that differ in their headers alone.
    Disk disk;
    disk.mediaType = 0x10;
    // Records with data far shorter than their size code says, on two tracks with a gap between
    // them. The density, the mark and the status set below are part of a disk's content, which
    // compare treats as such too.
    disk.tracks[1].sectors.push_back(MakeSector(0, 1, 1, 0, Bytes{0xAA, 0xBB}));
    Sector second = MakeSector(2, 0, 7, 1, Bytes{1, 2, 3});
    second.density = 0x40;
    second.deletedMark = 0x10;
    second.status = 0xB0;
    disk.tracks[4].sectors.push_back(second);
    Disk other = disk;
    other.name = "RENAMED";
    // Stores track 4 ahead of track 1. The offsets in the track table and the order of the bytes
    // change, while what each track holds does not.
    other.storageOrder = {4, 1};
    Bytes protectedImage = BuildDisk(other);
    // Differs in the write-protect byte too. With the name and the storage order that makes three
    // differences, of which none may reach the content hash.
    protectedImage[0x1A] = 0x10;
    const Json a = InspectJson({"hash", ImageArg(Image(BuildDisk(disk), "a.d88"))});
    const Json b = InspectJson({"hash", ImageArg(Image(protectedImage, "b.d88"))});
    EXPECT_NE(a["file"]["sha1"], b["file"]["sha1"]);
    EXPECT_EQ(a["disks"][0]["content_sha1"], b["disks"][0]["content_sha1"]);
    // Two folders up from the sample lies the root that also holds doc.
    const std::string page =
        ReadTextFile(fs::path(QUENDARIX_SAMPLE).parent_path().parent_path() / "doc" / "hash.md");
    // This ties the page to the code: the disk built above is the page's example, so changing it,
    // or the way the content hash is made, means changing the page as well.
    EXPECT_TRUE(Contains(page, "`" + a["disks"][0]["content_sha1"].get<std::string>() + "`"));
}

// verify: the file, each disk's bytes and each disk's content looked up in
// lists of every form it reads; the description a DAT gives, not only the
// short name; "unknown" and status 1 for no match; a line of no known form
// is named with status 2; a list of thousands is read at once.
TEST_F(InspectorTest, VerifyLooksADumpUpInLists) {
    const fs::path sample = Sample();
    const Json hashed = InspectJson({"hash", ImageArg(sample)});
    const std::string sha1 = hashed["file"]["sha1"];
    const std::string md5 = hashed["file"]["md5"];
    const std::string crc = hashed["file"]["crc32"];
    const std::string content = hashed["disks"][0]["content_sha1"];
    // Writes a list into the work folder and gives back its path. It is called while the table
    // below is being filled, so all the lists exist before the first run; the names must differ,
    // or one list would overwrite another.
    const auto list = [this](const char* name, const std::string& text) {
        const fs::path path = work.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    };
    struct Case {
        const char* name;
        std::string list;
        int status;
        std::string out;
    };
    std::string upper = crc;
    for (char& c : upper) {
        // Goes through unsigned char because toupper is undefined for negative values other than
        // EOF. The upper-case checksum goes into the DAT, so the lookup must not depend on the
        // case of the digits.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A list of file hashes answers for the file and for the disk but not for the content, and a
    // list of content hashes the other way round; a match in one place is enough for status 0. In
    // the DAT with a foreign MD5 the CRC does match, and that must not be enough: an entry counts
    // when the hashes it gives agree.
    const Case cases[] = {
        {"sha1sum", list("sums.txt", sha1 + "  sample.d88\n"), 0,
         "file: \"sample.d88\"\ndisk 0: \"sample.d88\"; content: unknown\n"},
        {"md5sum, binary", list("md5.txt", md5 + " *sample.d88\n"), 0,
         "file: \"sample.d88\"\ndisk 0: \"sample.d88\"; content: unknown\n"},
        {"CSV of content hashes", list("content.csv", content + ",The Sample\n"), 0,
         "file: unknown\ndisk 0: unknown; content: \"The Sample\"\n"},
        {"Logiqx DAT",
         list("list.dat",
              "<?xml version=\"1.0\"?>\n<datafile><game name=\"sample\">"
              "<description>Quendarix Sample (Disk 1)</description><rom name=\"s.d88\" "
              "size=\"192176\" crc=\"" +
                  upper + "\" md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"/></game></datafile>\n"),
         0,
         "file: \"Quendarix Sample (Disk 1) (s.d88)\"\ndisk 0: \"Quendarix Sample (Disk 1) "
         "(s.d88)\"; content: unknown\n"},
        {"software list",
         list("soft.xml",
              "<softwarelist name=\"pc88\"><software name=\"sample\"><description>"
              "The Sample</description><part name=\"flop1\" interface=\"floppy\">"
              "<dataarea name=\"flop\" size=\"192176\"><rom name=\"s.d88\" "
              "size=\"192176\" crc=\"" +
                  crc + "\" sha1=\"" + sha1 + "\"/></dataarea></part></software></softwarelist>"),
         0, "file: \"The Sample (s.d88)\""},
        {"a DAT whose MD5 is another's",
         list("wrong.dat", "<datafile><game name=\"x\"><rom name=\"x\" crc=\"" + crc +
                               "\" md5=\"00000000000000000000000000000000\"/></game></datafile>"),
         1, "file: unknown\ndisk 0: unknown; content: unknown\n"},
        {"no match", list("none.txt", std::string(40, '0') + "  other.d88\n"), 1,
         "file: unknown\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ProcessResult run = Inspect({"verify", ImageArg(sample), "--hashes", test.list});
#ifdef _WIN32
        // The Windows build reads no XML list, and says so.
        if (test.list.size() > 4 && (test.list.substr(test.list.size() - 4) == ".dat" ||
                                     test.list.substr(test.list.size() - 4) == ".xml")) {
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_TRUE(Contains(run.err, "XML lists are not read in this build")) << run.err;
            continue;
        }
#endif
        EXPECT_EQ(run.exitStatus, test.status) << run.err;
        EXPECT_TRUE(Contains(run.out, Text(test.out))) << run.out;
    }
    // The list of content hashes is still in the work folder from the table above. Several entries
    // can match, so the JSON gives an array of names.
    const Json document = InspectJson(
        {"verify", ImageArg(sample), "--hashes", (work.path() / "content.csv").string()});
    EXPECT_EQ(document["disks"][0]["content"][0], "The Sample");
    // Plain text, a digest that is too short, and an XML element left open. Such a list gives
    // status 2 and no output, so nobody can take it for a dump that is in no list.
    for (const char* malformed : {"not a hash line\n", "abc  short.d88\n", "<datafile>"}) {
        SCOPED_TRACE(malformed);
        const ProcessResult run =
            Inspect({"verify", ImageArg(sample), "--hashes", list("bad.txt", malformed)});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(Contains(run.err, "bad.txt")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // 20,000 entries, the match last.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        char digest[41];
        // The number is padded to 40 digits, the length of a SHA-1 in hexadecimal, so the lines
        // pass as sha1sum output. The array holds 40 digits and the terminating zero.
        std::snprintf(digest, sizeof digest, "%040d", i);
        many += std::string(digest) + "  game" + std::to_string(i) + ".d88\n";
    }
    // Last in the list, so the whole of it has to be read before the match turns up.
    many += sha1 + "  found.d88\n";
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult large =
        Inspect({"verify", ImageArg(sample), "--hashes", list("many.txt", many)});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(large.exitStatus, 0) << large.err;
    EXPECT_TRUE(Contains(large.out, Text("file: \"found.d88\"\n"))) << large.out;
    // The time is that of the whole run, process start included.
    EXPECT_LT(seconds, 2.0);
}
#endif

// compare: two dumps that differ in each way a disk's content can, and in
// their headers alone; 0 for the same content, 1 when it differs, 2 on
// trouble, as cmp and diff give them.
TEST_F(InspectorTest, CompareSaysWhereTwoDumpsDiffer) {
    const std::string base = ImageArg(Image(BuildDisk(StandardDisk(0, 4)), "base.d88"));
    // A change to the standard disk and what compare must make of it: the status, one line of the
    // text, and the kind of difference in the JSON.
    struct Case {
        const char* name;
        void (*change)(Disk&);
        int status;
        std::string line;
        const char* kind;
    };
    // Byte positions count from 0. Flipping byte 100 gives one differing byte from 100 on, and
    // shortening a record to 200 bytes gives 256 - 200 = 56 from 200 on. A change of name touches
    // the header alone, so it is reported with status 0; the media type counts as content and
    // gives 1.
    const Case cases[] = {
        {"the name alone", [](Disk& d) { d.name = "RENAMED"; }, 0,
         "disk 0 and disk 0: the same content; their headers differ (name)", "header"},
        {"a data byte", [](Disk& d) { d.tracks[2].sectors[3].data[100] ^= 0xFF; }, 1,
         "  track 2 record 3: data differ from byte 100 on, 1 bytes (256 bytes / 256 bytes)",
         "record differs"},
        {"a shorter record", [](Disk& d) { d.tracks[1].sectors[0].data.resize(200); }, 1,
         "  track 1 record 0: data differ from byte 200 on, 56 bytes (256 bytes / 200 bytes)",
         "record differs"},
        {"a status", [](Disk& d) { d.tracks[1].sectors[5].status = 0xB0; }, 1,
         "  track 1 record 5: status 0x00 / 0xB0", "record differs"},
        {"a mark", [](Disk& d) { d.tracks[1].sectors[5].deletedMark = 0x10; }, 1,
         "  track 1 record 5: mark 0x00 / 0x10", "record differs"},
        {"a density", [](Disk& d) { d.tracks[0].sectors[1].density = 0x40; }, 1,
         "  track 0 record 1: density 0x00 / 0x40", "record differs"},
        {"an ID", [](Disk& d) { d.tracks[3].sectors[2].r = 99; }, 1,
         "  track 3 record 2: id C=1 H=1 R=3 N=1 / C=1 H=1 R=99 N=1", "record differs"},
        {"a track more", [](Disk& d) { d.tracks[4] = StandardTrack(2, 0, 16, 1); }, 1,
         "  track 4: only in the second", "track only in one"},
        {"a record less", [](Disk& d) { d.tracks[0].sectors.pop_back(); }, 1,
         "  track 0 record 15: only in the first (C=0 H=0 R=16 N=1)", "record only in one"},
        {"the media", [](Disk& d) { d.mediaType = 0x10; }, 1, "  media type: 0x00 / 0x10", "media"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Disk disk = StandardDisk(0, 4);
        test.change(disk);
        const std::string changed = ImageArg(Image(BuildDisk(disk), "changed.d88"));
        const ProcessResult run = Inspect({"compare", base, changed});
        EXPECT_EQ(run.exitStatus, test.status) << run.err;
        EXPECT_TRUE(Contains(run.out, Text(test.line + "\n"))) << run.out;
        const Json document = InspectJson({"compare", base, changed}, test.status);
        // The JSON's answer and the exit status must agree.
        EXPECT_EQ(document["same_content"], test.status == 0);
        // A change of size changes the size field too: the kind is among them.
        bool kindFound = false;
        for (const Json& difference : document["pairs"][0]["differences"]) {
            kindFound = kindFound || difference["kind"] == test.kind;
        }
        EXPECT_TRUE(kindFound) << document.dump(1);
    }
    const ProcessResult same = Inspect({"compare", base, base});
    EXPECT_EQ(same.exitStatus, 0);
    EXPECT_EQ(same.out, Text("disk 0 and disk 0: the same content and headers\n"));
    // A disk that only one image holds; one disk against another by --disks.
    const std::string two = ImageArg(Image(TwoDisks(), "two.d88"));
    const ProcessResult more = Inspect({"compare", two, base});
    EXPECT_EQ(more.exitStatus, 1);
    // The first image has two disks and the second one. Disks are paired by number, so disk 1 has
    // no partner.
    EXPECT_TRUE(Contains(more.out, Text("disk 1: only in the first\n"))) << more.out;
    // Both sides are the same disk of the same file, so a result other than "the same" would mean
    // that --disks did not pick disk 1 on both sides.
    const ProcessResult chosen = Inspect({"compare", two, two, "--disks", "1,1"});
    EXPECT_EQ(chosen.exitStatus, 0) << chosen.err;
    EXPECT_EQ(chosen.out, Text("disk 1 and disk 1: the same content and headers\n"));
    EXPECT_EQ(Inspect({"compare", base, "missing.d88"}).exitStatus, 2);
    // A track of 65,535 records is compared in one pass over each: a record's
    // data is read where its header lies, not by walking to it again.
    Disk longTrack;
    // R repeats after 256 records, so many records of the track have the same ID. Walking from the
    // start to reach each record would take about 65535 * 65536 / 2, over two thousand million
    // steps, and the time limit below would not hold.
    for (int r = 0; r < 65535; ++r) {
        longTrack.tracks[0].sectors.push_back(MakeSector(0, 0, r % 256, 1, Bytes(16, 7)));
    }
    const std::string longImage = ImageArg(Image(BuildDisk(longTrack), "long.d88"));
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult longRun = Inspect({"compare", longImage, longImage});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(longRun.exitStatus, 0) << longRun.err;
    EXPECT_LT(seconds, 5.0);
    // Both options choose disks, so giving them together is wrong usage. The next line asks for a
    // disk 5 that is not there: compare gives 2 for trouble of that sort, as 1 already means "they
    // differ".
    EXPECT_EQ(Inspect({"compare", two, base, "--disks", "1,0", "--disk", "1"}).exitStatus, 2);
    EXPECT_EQ(Inspect({"compare", two, base, "--disks", "0,5"}).exitStatus, 2);
}

// map: a picture of the disk. The SVG parses, and rendered by rsvg-convert
// the cell of a record with a CRC error is red and an absent track grey
// where the listing puts them; with --compare a record that differs is
// red and the others green.
TEST_F(InspectorTest, MapShowsTheDiskAsAPicture) {
    Disk disk = StandardDisk(0, 5);
    // Takes the track out altogether, so its table entry stays empty: an absent track, not a
    // present one without records.
    disk.tracks.erase(2);
    disk.tracks[1].sectors[5].status = 0xB0;
    // Index 3 is R=4, the number that the picture must give as missing from track 3. The records
    // that are left keep their own R.
    disk.tracks[3].sectors.erase(disk.tracks[3].sectors.begin() + 3);
    const std::string image = ImageArg(Image(BuildDisk(disk), "damaged.d88"));
    const ProcessResult run = Inspect({"map", image, "-o", "map.svg"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string svg = ReadTextFile(work.path() / "map.svg");
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_TRUE(Contains(svg, "data-track=\"3\" data-missing=\"4\"")) << svg.substr(0, 400);
    EXPECT_TRUE(Contains(svg, "disk 0: \"DISK0\", plausible")) << svg.substr(0, 600);
    const ProcessResult streamed = Inspect({"map", image, "-o", "-"});
    // The same bytes whether they go to a file or to standard output.
    EXPECT_EQ(streamed.out, svg);
    Disk other = disk;
    // Flips one bit in the first byte of track 4's record 2. The CRC error on track 1 is in both
    // disks and therefore no difference.
    other.tracks[4].sectors[2].data[0] ^= 1;
    const std::string changed = ImageArg(Image(BuildDisk(other), "other.d88"));
    ASSERT_EQ(Inspect({"map", image, "--compare", changed, "-o", "compare.svg"}).exitStatus, 0);
    // The skip comes after the checks on the text of the SVG, so those are made even where nothing
    // can render it.
    if (std::string(QUENDARIX_PYTHON).empty() || std::string(QUENDARIX_RSVG).empty()) {
        GTEST_SKIP() << "no Python or rsvg-convert to render the maps";
    }
    // Each argument names a cell as track:record, or a whole track, and the colour expected there:
    // red for the CRC error, grey for the absent track, green for records in order.
    const ProcessResult pixels =
        RunProcess(QUENDARIX_PYTHON,
                   {QUENDARIX_MAP_PIXELS, QUENDARIX_RSVG, (work.path() / "map.svg").string(),
                    "1:5=d62728", "2=c7c7c7", "1:4=2ca02c", "3:0=2ca02c"},
                   work.path());
    EXPECT_EQ(pixels.exitStatus, 0) << pixels.out << pixels.err;
    // In the comparison the colours mean something else: record 1:5, red in the map above, is
    // green here because both images hold it with the same error.
    const ProcessResult compared =
        RunProcess(QUENDARIX_PYTHON,
                   {QUENDARIX_MAP_PIXELS, QUENDARIX_RSVG, (work.path() / "compare.svg").string(),
                    "4:2=d62728", "4:3=2ca02c", "1:5=2ca02c"},
                   work.path());
    EXPECT_EQ(compared.exitStatus, 0) << compared.out << compared.err;
}

// cut --json and flatten --json report what was written and what was
// missing in one document, instead of lines: on standard output, or on
// standard error where the data take standard output.
TEST_F(InspectorTest, CutAndFlattenReportAsJson) {
    const std::string sample = ImageArg(Sample());
    // 19968 bytes are 78 sectors: four tracks and 14 sectors of a fifth. Track 12 is C=6 H=0.
    const ProcessResult whole = Inspect({"cut", sample, "--track", "12", "--id", "6,0,1,1",
                                         "--length", "19968", "-o", "GAME", "--json"});
    EXPECT_EQ(whole.exitStatus, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    ExpectValid(whole.out);
    Json report = Json::parse(whole.out);
    EXPECT_EQ(report["written"], true);
    EXPECT_EQ(report["read"], 19968);
    EXPECT_EQ(report["stop"], "complete");
    EXPECT_EQ(fs::file_size(work.path() / "GAME"), 19968u);

    // A run past the sample's last track stops there: no lines, status 1.
    const ProcessResult cut = Inspect({"cut", sample, "--track", "42", "--id", "21,0,1,1",
                                       "--length", "16384", "-o", "PAST", "--json"});
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_EQ(cut.err, "");
    ExpectValid(cut.out);
    report = Json::parse(cut.out);
    EXPECT_EQ(report["read"], 2 * 16 * 256);
    EXPECT_EQ(report["stop"], "track absent");
    EXPECT_EQ(report["position"]["track"], 44);

    // -o -: the data on standard output, the report on standard error.
    const ProcessResult streamed = Inspect(
        {"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "-o", "-", "--json"});
    EXPECT_EQ(streamed.exitStatus, 0) << streamed.err;
    EXPECT_EQ(Bytes(streamed.out.begin(), streamed.out.end()), SampleSectorData(2, 1));
    ExpectValid(streamed.err);
    EXPECT_EQ(Json::parse(streamed.err)["output"], std::string("standard output"));

    const ProcessResult flat = Inspect({"flatten", sample, "-o", "flat.img", "--json"});
    EXPECT_EQ(flat.exitStatus, 0) << flat.err;
    EXPECT_EQ(flat.err, "");
    ExpectValid(flat.out);
    report = Json::parse(flat.out);
    EXPECT_EQ(report["size"], 80u * 16 * 256);
    EXPECT_EQ(report["damaged"], 0);
    // The one line is the note on the 36 absent tracks. It is of another kind than damage and
    // leaves the damage count at 0.
    ASSERT_EQ(report["lines"].size(), 1u);
    EXPECT_EQ(report["lines"][0]["kind"], "note");
    // A sector missing is damage, in the report as in the status.
    Disk lacking = StandardDisk(0, 80);
    // Removes R=1 of track 5 on a disk that is otherwise whole, so the damage count must be
    // exactly 1.
    lacking.tracks[5].sectors.erase(lacking.tracks[5].sectors.begin());
    const ProcessResult damaged = Inspect(
        {"flatten", ImageArg(Image(BuildDisk(lacking), "lacking.d88")), "-o", "l.img", "--json"});
    EXPECT_EQ(damaged.exitStatus, 1);
    const Json damage = Json::parse(damaged.out);
    EXPECT_EQ(damage["damaged"], 1);
    EXPECT_EQ(damage["lines"][0]["kind"], "damage");
    // This looks at the report on the sample once more, not at the damaged disk. Unlike the line
    // in the plain output, the text does not start with the output's name.
    EXPECT_EQ(report["lines"][0]["text"],
              "tracks 44 to 79 are absent: their 16 sectors each are zeros");
}

// "-" reads the image from standard input: a file redirected in is opened
// as itself (so an output that is that file is refused), a pipe is read
// whole into memory (an output that holds its bytes is refused).
TEST_F(InspectorTest, TheImageComesFromStandardInput) {
    const fs::path image = Image(TwoDisks(), "two.d88");
    ProcessOptions fromFile;
    fromFile.stdinPath = image;
    const ProcessResult redirected =
        RunProcess(QUENDARIX_INSPECT_EXE, {"records", "-", "--disk", "1"}, work.path(), fromFile);
    EXPECT_EQ(redirected.exitStatus, 0) << redirected.err;
    // The listing does not depend on how the image came in: the text is the same as with a file
    // name.
    EXPECT_EQ(redirected.out, Inspect({"records", ImageArg(image), "--disk", "1"}).out);
    // The image is known here only by its open handle, and the output is given by name. Both must
    // be found to be one file.
    const ProcessResult onItself = RunProcess(
        QUENDARIX_INSPECT_EXE, {"flatten", "-", "-o", image.string()}, work.path(), fromFile);
    EXPECT_EQ(onItself.exitStatus, 1);
#ifdef _WIN32
    // Windows reads standard input whole: the output is refused by its bytes.
    EXPECT_TRUE(Contains(onItself.err, "this output holds exactly the image's bytes"))
#else
    EXPECT_TRUE(Contains(onItself.err, "the image is this output file; refusing to overwrite it"))
#endif
        << onItself.err;
    EXPECT_EQ(ReadFile(image), TwoDisks());
#ifndef _WIN32
    // Starts a command line for the shell, with both paths in single quotes against blanks. The
    // executable's macro must be a string literal, as it is joined to its neighbours here.
    const std::string piped = "cat '" + image.string() + "' | '" QUENDARIX_INSPECT_EXE "' ";
    const ProcessResult pipe = RunProcess("/bin/sh", {"-c", piped + "disks -"}, work.path());
    EXPECT_EQ(pipe.exitStatus, 0) << pipe.err;
    EXPECT_EQ(pipe.out, Inspect({"disks", ImageArg(image)}).out);
    // Another file with the same bytes. What comes through a pipe has no file that an output could
    // be compared with, so the contents are compared instead, and even a copy is refused.
    fs::copy_file(image, work.path() / "copy.d88");
    const ProcessResult copy =
        RunProcess("/bin/sh", {"-c", piped + "flatten - -o copy.d88"}, work.path());
    EXPECT_EQ(copy.exitStatus, 1);
    EXPECT_TRUE(Contains(copy.err, "copy.d88: this output holds exactly the image's bytes"))
        << copy.err;
    EXPECT_EQ(ReadFile(work.path() / "copy.d88"), TwoDisks());
#endif
}

// A disk whose size field is 0 has no present track; --ignore-size-field
// takes it as far as the file holds, for check and flatten alike.
TEST_F(InspectorTest, ASizeFieldCanBeIgnored) {
    Disk disk = StandardDisk(0, 80);
    // Only the header's field is 0; the 80 tracks are built and stored as usual, which is why the
    // option can bring them back.
    disk.diskSize = 0;
    const std::string image = ImageArg(Image(BuildDisk(disk), "zero.d88"));
    const ProcessResult refused = Inspect({"flatten", image, "-o", "zero.img"});
    // By the size field no track lies within the disk, so there is nothing to lay out.
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(Contains(refused.err, "no present track holds a record")) << refused.err;
    const ProcessResult taken =
        Inspect({"flatten", image, "--ignore-size-field", "-o", "zero.img"});
    EXPECT_EQ(taken.exitStatus, 0) << taken.err;
    EXPECT_EQ(ReadFile(work.path() / "zero.img"), FlatOfStandardDisk(80, 80));
    const ProcessResult checked = Inspect({"check", image, "--ignore-size-field"});
    // Ignoring the field lets its tracks be read, but the check goes on naming it as the reason
    // why the disk is implausible.
    EXPECT_TRUE(Contains(checked.out,
                         "80 tracks present, does not look like a D88 disk: its "
                         "size field is 0"))
        << checked.out;
}

TEST_F(InspectorTest, FlattenRefusesADiskItCannotLayOut) {
    // The disk to build and the reason expected. A size code of -1 is not stored anywhere: it
    // stands for a disk without tracks.
    struct Case {
        const char* name;
        int n;
        int sectors;
        const char* reason;
    };
    // The third case works out at 128 << 10 = 131072 bytes a sector, times 110 sectors, times 80
    // tracks, 1153433600 bytes, more than the 1073741824 of 1 GiB. The records store 16 bytes
    // each, so the image itself stays small.
    const Case cases[] = {
        {"no record at all", -1, 0, "no present track holds a record"},
        {"a size code beyond 23", 30, 16, "its records' size code 30 is beyond 23"},
        {"more than 1 GiB", 10, 110, "the flat image would be larger than 1 GiB"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Disk disk = StandardDisk(0, 4);
        if (test.n < 0) {
            disk.tracks.clear();
        } else if (test.n > 1) {
            // The first track alone, of records that store 16 bytes each.
            disk.tracks.clear();
            for (int r = 1; r <= test.sectors; ++r) {
                disk.tracks[0].sectors.push_back(MakeSector(0, 0, r, test.n, Bytes(16, 1)));
            }
        } else {
            disk.tracks[1] = StandardTrack(0, 1, test.sectors, test.n);
        }
        const ProcessResult run =
            Inspect({"flatten", ImageArg(Image(BuildDisk(disk))), "-o", "disk.img"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, Text(std::string("quendarix-inspect: disk 0 cannot be flattened: ") +
                                test.reason + "\n"));
        // The refusal comes before the output is created: not even an empty file may be left.
        EXPECT_FALSE(fs::exists(work.path() / "disk.img"));
    }
}

// What the listings mark, check reports too, each with its place: IDs
// repeated, Rs a track lacks, table entries shared, tracks that run into
// others, data sizes above the size code's, a table of 160 entries, and a
// 65th disk, which the reader does not take.
TEST_F(InspectorTest, CheckFindsWhatTheListingsMark) {
    // Builds the standard disk of four tracks with one change to it. It takes a plain function
    // pointer, so the cases below work with numbers and not with captured variables.
    const auto disk = [](void (*change)(Disk&)) {
        Disk d = StandardDisk(0, 4);
        change(d);
        return BuildDisk(d);
    };
    // Where track 1 starts: 688 + 4352 = 5040.
    constexpr std::uint32_t Track1 = 688 + 16 * (16 + 256);
    struct Case {
        const char* name;
        Bytes image;
        const char* kind;
        std::string line;
        // How many findings of the kind: exactly, or at least where a walk
        // reads what is not a track (0: at least one).
        std::size_t count;
    };
    std::vector<Disk> disks;
    // 65 disks of one track each, one more than are read. Each is 688 + 4352 = 5040 bytes long, so
    // the part that is not read begins at 64 * 5040 = 322560.
    for (int index = 0; index < 65; ++index) {
        disks.push_back(StandardDisk(index % 8, 1));
    }
    // Record i of track 0 lies at 688 + i * 272, so an entry of 2864 is exactly record 8, and 16
    // more is the start of that record's data. The first kind is reported as a shared record, the
    // second as a run past another track's start. The short table has 160 entries: 32 + 160 * 4 =
    // 672, which is 0x2A0, where the first track then starts.
    const Case cases[] = {
        {"missing sectors", disk([](Disk& d) {
             auto& sectors = d.tracks[2].sectors;
             // The later records go first. Removing index 4 beforehand would move R=9 to 11 down
             // by one, and the indices 8 to 10 would no longer hit them.
             sectors.erase(sectors.begin() + 8, sectors.begin() + 11);
             sectors.erase(sectors.begin() + 4);
         }),
         "missing sectors", "  disk 0 track 2: lacks R=5, R=9 to 11 of R = 1 to 16\n", 1},
        {"one chain for every entry", disk([](Disk& d) {
             // Entries 1 to 163 all point to track 0's chain at 688. Each of these 163 tracks
             // gives one finding, and what is wrong with the records would be reported with track
             // 0.
             for (int track = 1; track < 164; ++track) {
                 d.trackEntries[track] = 688;
             }
         }),
         "shared track",
         "  disk 0 track 163: its table entry is track 0's (offset 688); its records are "
         "reported there\n",
         163},
        {"an entry into another track", disk([](Disk& d) { d.trackEntries[1] = 688 + 8 * 272; }),
         "overlapping tracks",
         "  disk 0 track 0: its walk reads track 1's first record (offset 2864) as its own record "
         "8\n",
         1},
        {"a sector count past the track", disk([](Disk& d) {
             // The count of 17 sends the walk one record past the end of track 0. What follows
             // there at 5040 is track 1's first header, which the walk takes as record 16.
             for (Sector& sector : d.tracks[0].sectors) {
                 sector.sectorCount = 17;
             }
         }),
         "overlapping tracks",
         "  disk 0 track 0: its walk reads track 1's first record (offset " +
             std::to_string(Track1) + ") as its own record 16\n",
         1},
        {"an entry inside a record", disk([](Disk& d) { d.trackEntries[1] = 688 + 8 * 272 + 16; }),
         "overlapping tracks",
         "  disk 0 track 0: its records run past the start of track 1 (offset 2880)\n", 0},
        {"R up to 255", disk([](Disk& d) {
             auto& sectors = d.tracks[3].sectors;
             // Two records remain, R=1 and the one set to 255. The highest R of the track sets the
             // span, so 2 to 254 are lacking, up to the end of what a byte can number.
             sectors.resize(2);
             sectors[1].r = 255;
         }),
         "missing sectors", "  disk 0 track 3: lacks R=2 to 254 of R = 1 to 255\n", 1},
        // A start inside the last record's data, and track 0 as the track
        // another runs into.
        {"an entry into the last record's data",
         disk([](Disk& d) { d.trackEntries[1] = 688 + 15 * 272 + 16 + 100; }), "overlapping tracks",
         "  disk 0 track 0: its records run past the start of track 1 (offset " +
             std::to_string(688 + 15 * 272 + 16 + 100) + ")\n",
         0},
        {"track 0 inside another", disk([](Disk& d) {
             // Track 1 is stored first, at 688, and track 0's entry is pointed into it at 2864.
             // The tracks have changed roles, so a search that looks only at higher track numbers,
             // or takes 0 for "none", would miss it.
             d.storageOrder = {1, 0, 2, 3};
             d.trackEntries[0] = 688 + 8 * 272;
         }),
         "overlapping tracks",
         "  disk 0 track 1: its walk reads track 0's first record (offset " +
             std::to_string(688 + 8 * 272) + ") as its own record 8\n",
         0},
        {"a long record", disk([](Disk& d) { d.tracks[1].sectors[2].data.resize(300, 7); }),
         "long record",
         "  disk 0 track 1 record 2 (C=0 H=1 R=3 N=1): its data size 300 is more than its size "
         "code's 256\n",
         1},
        {"a table of 160 entries", d88test::BuildDiskWithShortTable(StandardDisk(0, 4)),
         "short table",
         "  disk 0: its track table holds 160 entries (its first track starts at "
         "0x2A0)\n",
         1},
        {"65 disks", d88test::BuildImage(disks), "disks dropped",
         "the file holds more after disk 63, from offset " +
             std::to_string(64 * BuildDisk(StandardDisk(0, 1)).size()) +
             ": at most 64 disks are read\n",
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path image = Image(test.image);
        const ProcessResult run = Inspect({"check", ImageArg(image)});
        // Each of these faults counts as a finding, so the status is 1 in all the cases.
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, Text(test.line))) << run.out;
        // The disk's verdict comes first.
        EXPECT_EQ(run.out.rfind("disk 0: ", 0), 0u) << run.out;
        const Json document = InspectJson({"check", ImageArg(image)}, 1);
        std::size_t found = 0;
        for (const Json& finding : document["findings"]) {
            // Counts the findings of the case's kind alone: one fault can bring others with it,
            // such as repeated IDs where a track reads another's records.
            found += finding["kind"] == test.kind;
        }
        if (test.count == 0) {
            EXPECT_GE(found, 1u) << document.dump(1);
        } else {
            EXPECT_EQ(found, test.count) << document.dump(1);
        }
    }
}

TEST_F(InspectorTest, CheckReportsWhatMayBeWrongAndOnlyThat) {
    // An image, the status, and texts that must appear in the output. Some of the texts are parts
    // of lines, so they do not show the order of the findings; that is looked at further down.
    struct Case {
        const char* name;
        Bytes image;
        int status;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the sample", SampleImage(), 0, {"nothing to report"}},
        {"two disks", TwoDisks(), 0, {"disk 1: name \"SECOND\"", "nothing to report"}},
        {"a damaged disk",
         DamagedImage(),
         1,
         {"does not look like a D88 disk: its size field reaches beyond the end of the file",
          "  disk 0 track 1 record 5 (C=0 H=1 R=6 N=1): recorded with data CRC error (status "
          "0xB0); its bytes may be wrong",
          "  disk 0 track 2 record 6 (C=1 H=0 R=7 N=1): holds 100 bytes, its size code says "
          "256",
          "  disk 0 track 2 record 16 (C=1 H=0 R=3 N=1): repeats the ID of record 2",
          "  disk 0 track 3 record 15 (C=1 H=1 R=16 N=1): cut by the end of the disk or the "
          "file: 206 of 256 bytes",
          "5 findings"}},
        {"a text", TextFile(), 1, {"does not look like a D88 disk"}},
        {"track 0 in the header", TrackInHeader(), 1, {"(track 0)"}},
        {"a short text",
         Bytes(100, 'x'),
         1,
         {"the file does not look like a D88 image: it is too short for a disk header" + Eol +
          "1 finding" + Eol}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path image = Image(test.image);
        const ProcessResult run = Inspect({"check", ImageArg(image)});
        EXPECT_EQ(run.exitStatus, test.status) << run.out << run.err;
        // Findings are the command's result and go to standard output even when the status is 1.
        EXPECT_EQ(run.err, "");
        for (const std::string& line : test.lines) {
            EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << run.out;
        }
        const Json document = InspectJson({"check", ImageArg(image)}, test.status);
        EXPECT_EQ(document["finding_count"], document["findings"].size());
        // Each finding has a line of its own, under its disk's line.
        std::size_t listed = 0;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // A finding is a line indented by two blanks, except for the one about a file without
            // any disk, which has no disk line to stand under. Counting both ties the text to the
            // JSON's finding_count.
            listed += line.rfind("  ", 0) == 0 || line.rfind("the file does ", 0) == 0;
        }
        EXPECT_EQ(document["finding_count"], listed) << run.out;
        // Status 0 and an empty list of findings go together, in both directions.
        EXPECT_EQ(document["finding_count"] == 0, test.status == 0);
    }
    const Json damaged = InspectJson({"check", ImageArg(Image(DamagedImage()))}, 1);
    std::vector<std::string> kinds;
    for (const Json& finding : damaged["findings"]) {
        kinds.push_back(finding["kind"]);
    }
    // The order is part of what is expected: first the verdict on the disk, then the records by
    // track and index, so 1:5, 2:6, 2:16 and 3:15. The indices used below rely on it.
    EXPECT_EQ(kinds, (std::vector<std::string>{"implausible disk", "flagged record", "short record",
                                               "duplicate id", "cut record"}));
    EXPECT_EQ(damaged["findings"][3]["of_record"], 2);
    EXPECT_EQ(damaged["findings"][4]["record"]["stored_size"], SectorSize - 50);
    EXPECT_EQ(damaged["findings"][1]["disk"], 0);
    EXPECT_EQ(damaged["findings"][1]["track"], 1);
    const Json inHeader = InspectJson({"check", ImageArg(Image(TrackInHeader()))}, 1);
    // The number 0 has to show up as a track. If it were treated as "no track", the field would be
    // missing or null here.
    EXPECT_EQ(inHeader["findings"][0]["problem"]["track"], 0);
    EXPECT_EQ(inHeader["findings"][0]["track"], 0);
    EXPECT_EQ(inHeader["disks"][0]["problem"]["track"], 0);
}

// help prints what --help prints; --disk narrows disks and check to one
// disk; records says when a disk has no present track.
TEST_F(InspectorTest, HelpAndTheListingsOfOneDisk) {
    const ProcessResult help = Inspect({"help", "records"});
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    // Compared with each other and not with a fixed text, so the wording of the help may change
    // freely.
    EXPECT_EQ(help.out, Inspect({"records", "--help"}).out);
    EXPECT_TRUE(Contains(help.out, "--track")) << help.out;
    EXPECT_EQ(Inspect({"help"}).out, Inspect({"--help"}).out);

    const std::string both = ImageArg(Image(TwoDisks()));
    const ProcessResult second = Inspect({"disks", both, "--disk", "1"});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.out.rfind("disk 1: name \"SECOND\"", 0), 0u) << second.out;
    // One line for the one disk that was chosen. Its number stays 1, its place in the file, and
    // does not start again from 0.
    EXPECT_EQ(std::count(second.out.begin(), second.out.end(), '\n'), 1);
    const Json checked = InspectJson({"check", both, "--disk", "1"});
    ASSERT_EQ(checked["disks"].size(), 1u);
    EXPECT_EQ(checked["disks"][0]["index"], 1);

    // A disk with no tracks set: a header and a track table whose entries are empty. Having
    // nothing to list is not an error, and the listing says so with status 0.
    Disk empty;
    empty.name = "EMPTY";
    const ProcessResult none = Inspect({"records", ImageArg(Image(BuildDisk(empty)))});
    EXPECT_EQ(none.exitStatus, 0) << none.err;
    EXPECT_EQ(none.out, Text("disk 0 has no present track\n"));
}

TEST_F(InspectorTest, ExitStatusesAndUsage) {
    const std::string sample = ImageArg(Sample());
    // A command line, the status it must end with, and a part of its message. No case here may
    // write to standard output.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* err;
    };
    const std::string hint = "Run 'quendarix-inspect --help' for usage.";
    // Status 2 is for a command line that is wrong in itself, whatever the image holds: a missing
    // or malformed option, a number beyond what the format allows, such as track 164 or record
    // 65535. Status 1 is for a proper request that this image or folder cannot meet: disk 1 of
    // one, track 50 of 44, record 16 of 16.
    const Case cases[] = {
        {{}, 2, "A subcommand is required"},
        {{"list", sample}, 2, "no such subcommand: list"},
        {{"disks"}, 2, "IMAGE is required"},
        {{"records", sample, "--track", "x"}, 2, "--track"},
        {{"records", sample, "--track", "-1"}, 2, "--track"},
        {{"records", sample, "--track", "164"},
         2,
         "--track: takes a number from 0 to 163, not 164"},
        {{"dump", sample, "--track", "200", "--record", "0"}, 2, "takes a number from 0 to 163"},
        {{"tracks", sample, "--disk", "abc"}, 2, "--disk: takes a number from 0 to 63, not abc"},
        {{"tracks", sample, "--disk", "99999999999999999999"}, 2, "takes a number from 0 to 63"},
        {{"dump", sample, "--track", "2", "--record", "65535"}, 2, "from 0 to 65534"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "--range", "5,3",
          "-o", "X"},
         2,
         "--range takes FIRST,LAST with FIRST at most LAST, not 5,3"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "--range", "5,8",
          "-o", "X"},
         2,
         "the run's first sector R=1 lies outside --range 5,8"},
        {{"--version", "extra"}, 2, "--version takes nothing else"},
        {{"disks", sample, "--version"}, 2, "--version takes nothing else"},
        {{"help", "list"}, 2, "no such subcommand: list"},
        {{"help", "disks", "tracks"}, 2, "help takes one subcommand at most"},
        {{"disks", sample, "--disk", "1"}, 1, "the image holds no disk 1 (it holds 1)"},
        {{"check", sample, "--disk", "1"}, 1, "the image holds no disk 1 (it holds 1)"},
        {{"dump", sample, "--track", "2"}, 2, "dump needs --record or --id"},
        {{"dump", sample, "--track", "2", "--record", "0", "--id", "1,0,1,1"}, 2, "excludes"},
        {{"dump", sample, "--track", "2", "--id", "1,0,1"}, 2, "--id takes C,H,R,N"},
        {{"dump", sample, "--track", "2", "--id", "1,0,1,256"}, 2, "--id takes C,H,R,N"},
        {{"dump", sample, "--track", "2", "--id", "1,0,1,1,1"}, 2, "--id takes C,H,R,N"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256"}, 2, "--output"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "0", "-o", "X"},
         2,
         "--length"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "-o", "dir/"},
         2,
         "an output must name a file"},
        {{"flatten", sample, "-o", "."}, 2, "an output must name a file"},
        {{"flatten", sample, "-o", "sub/.."}, 2, "an output must name a file"},
        {{"dump", sample, "--track", "2", "--id", "1,0,255,1"},
         1,
         "track 2 holds no record C=1 H=0 R=255 N=1"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "--range", "1", "-o",
          "X"},
         2,
         "--range takes FIRST,LAST"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "--range", "1,256",
          "-o", "X"},
         2,
         "--range takes FIRST,LAST"},
        {{"cut", sample, "--track", "2", "--id", "1,0,1,1", "--length", "256", "--range", "a,8",
          "-o", "X"},
         2,
         "--range takes FIRST,LAST"},
        {{"tracks", sample, "--disk", "5"}, 1, "the image holds no disk 5 (it holds 1)"},
        {{"records", sample, "--disk", "3"}, 1, "the image holds no disk 3 (it holds 1)"},
        {{"dump", sample, "--disk", "3", "--track", "2", "--record", "0"},
         1,
         "the image holds no disk 3 (it holds 1)"},
        {{"cut", sample, "--disk", "3", "--track", "2", "--id", "1,0,1,1", "--length", "256", "-o",
          "X"},
         1,
         "the image holds no disk 3 (it holds 1)"},
        {{"flatten", sample, "--disk", "3", "-o", "X"},
         1,
         "the image holds no disk 3 (it holds 1)"},
        {{"flatten", sample, "-o", "nowhere/X"}, 1, "cannot go to the folder nowhere/: "},
        {{"records", sample, "--track", "50"}, 1, "disk 0 has no track 50"},
        {{"dump", sample, "--track", "50", "--record", "0"}, 1, "disk 0 has no track 50"},
        {{"dump", sample, "--track", "2", "--id", "1,,1,1"}, 2, "--id takes C,H,R,N"},
        {{"dump", sample, "--track", "2", "--record", "16"},
         1,
         "track 2 holds 16 records; there is no record 16"},
        {{"dump", sample, "--track", "2", "--id", "1,0,17,1"},
         1,
         "track 2 holds no record C=1 H=0 R=17 N=1"},
    };
    for (const Case& test : cases) {
        std::string command;
        for (const std::string& argument : test.arguments) {
            command += argument + " ";
        }
        // The command line is attached to each message of this round, as the cases have no names
        // of their own.
        SCOPED_TRACE(command);
        const ProcessResult run = Inspect(test.arguments);
        EXPECT_EQ(run.exitStatus, test.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, test.err)) << run.err;
        // The pointer to --help belongs to wrong usage alone. With status 1 the command was
        // understood, and the help would not be of use.
        EXPECT_EQ(Contains(run.err, hint), test.status == 2) << run.err;
        // One line says why, and nothing is written.
        if (test.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // The cases that get as far as naming an output mostly call it X, so a file of that name
        // would mean that something was written before the refusal.
        EXPECT_FALSE(fs::exists(work.path() / "X"));
    }

    EXPECT_EQ(Inspect({"-h"}).out, Inspect({"--help"}).out);
    const ProcessResult help = Inspect({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* command : {"disks", "tracks", "records", "dump", "cut", "flatten", "check"}) {
        // The blanks on either side make sure that the command's own row in the list is meant and
        // not a mention in running text.
        EXPECT_TRUE(Contains(help.out, std::string("  ") + command + " ")) << command;
    }
    const ProcessResult all = Inspect({"--help-all"});
    EXPECT_EQ(all.exitStatus, 0);
    for (const char* option : {"--json", "--raw", "--length", "--range", "--output", "--disk"}) {
        EXPECT_TRUE(Contains(all.out, option)) << option;
    }
    const ProcessResult commandHelp = Inspect({"cut", "--help"});
    EXPECT_EQ(commandHelp.exitStatus, 0);
    EXPECT_TRUE(Contains(commandHelp.out, "--length")) << commandHelp.out;
    const ProcessResult version = Inspect({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_TRUE(Contains(version.out, "quendarix-inspect " QUENDARIX_VERSION)) << version.out;

    // A line longer than the console takes is cut there, line end kept.
    const std::string longName = (images.path() / std::string(400, 'n')).u8string() + "/" +
                                 std::string(400, 'm') + "/" + std::string(400, 'o');
    const ProcessResult cut = Inspect({"disks", longName});
    EXPECT_EQ(cut.exitStatus, 2);
    // Exactly 1024 bytes, and the last of them are a line end: the text is shortened to leave room
    // for it, so whatever is printed next starts on a line of its own.
    EXPECT_EQ(cut.err.size(), 1024u);
    EXPECT_EQ(cut.err.substr(cut.err.size() - Eol.size()), Eol);
    // The 31 characters are the fixed beginning of the message. What a user needs first, the
    // program and what failed, is in the part that is kept.
    EXPECT_EQ(cut.err.compare(0, 31, "quendarix-inspect: cannot open "), 0) << cut.err;

    const fs::path missing = images.path() / "no such image.d88";
    for (const char* command : {"disks", "tracks", "records", "check"}) {
        const ProcessResult open = Inspect({command, missing.u8string()});
        EXPECT_EQ(open.exitStatus, 2) << command;
        EXPECT_EQ(open.err, Text("quendarix-inspect: cannot open " + missing.u8string() +
                                 ": No such file or directory\n"));
    }
}

#if !defined(_WIN32) && !QUENDARIX_SANITIZED
// Every track of a hostile image points at one chain of 2,000 records: the
// listings run to 328,000 records (some 30 MB of text, 185 MB of JSON), and
// each goes out track by track, in the memory of one track: under a limit of
// 100 MB of address space.
TEST_F(InspectorTest, ListingsOfAnyLengthGoOutInBoundedMemory) {
    Disk disk;
    disk.name = "LONG";
    constexpr int Records = 2000;
    // Each of the 164 tracks gets 2,000 headers without data, 16 bytes each, so the image is 688 +
    // 328000 * 16 = 5248688 bytes. The tracks do not share a table entry here, so each one is
    // listed in full.
    for (int track = 0; track < 164; ++track) {
        for (int r = 0; r < Records; ++r) {
            Sector sector;
            sector.c = static_cast<std::uint8_t>(track / 2);
            sector.h = static_cast<std::uint8_t>(track % 2);
            sector.r = static_cast<std::uint8_t>(r % 256);
            disk.tracks[track].sectors.push_back(sector);
        }
    }
    const fs::path image = Image(BuildDisk(disk));
    ProcessOptions options;
    // The listing goes to a file; collected in the test's own memory it would be read back for
    // nothing. Truncate lets the second form start afresh.
    options.stdoutMode = ProcessOptions::Redirect::Truncate;
    options.stdoutPath = images.path() / "listing";
    for (const char* form : {"--text", "--json"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> arguments = {"--as=100000000", QUENDARIX_INSPECT_EXE, "records",
                                              ImageArg(image)};
        // The text form is the default and is asked for by leaving the option out. The name
        // "--text" serves the loop and the trace only and is not passed on.
        if (std::string(form) == "--json") {
            arguments.push_back("--json");
        }
        const ProcessResult run = RunProcess("/usr/bin/prlimit", arguments, work.path(), options);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // 164 * 2000 * 60 = 19680000: at least 60 bytes a record, a lower bound that a listing cut
        // off part of the way would not reach.
        EXPECT_GT(fs::file_size(images.path() / "listing"), 164u * Records * 60);
    }
    // A run longer than the memory the system gives ends with a message.
    const ProcessResult cut =
        RunProcess("/usr/bin/prlimit",
                   {"--as=40000000", QUENDARIX_INSPECT_EXE, "cut", ImageArg(Sample()), "--track",
                    "2", "--id", "1,0,1,1", "--length", "67108864", "-o", "RUN"},
                   work.path());
    // The 67108864 bytes asked for, 64 MiB, do not fit under a limit of 40 MB. The failed
    // allocation must end in a message and status 2, with no output left behind.
    EXPECT_EQ(cut.exitStatus, 2);
    EXPECT_EQ(cut.err, "quendarix-inspect: out of memory\n");
    EXPECT_FALSE(fs::exists(work.path() / "RUN"));
}
#endif

// Standard output goes out in blocks where it is a file: at most one write
// call per 4 KiB of a long report of one line per finding (strace counts
// them).
TEST_F(InspectorTest, ALongListingGoesOutInFewWrites) {
    if (std::string(QUENDARIX_STRACE).empty()) {
        GTEST_SKIP() << "no strace to count the writes (or a sanitizer build)";
    }
    Disk disk;
    for (int track = 0; track < 40; ++track) {
        disk.tracks[track] = StandardTrack(track / 2, track % 2, 64, 0);
        // 40 tracks of 64 flagged records make 2560 findings, each a line of its own, which gives
        // a report long enough to count its writes.
        for (Sector& sector : disk.tracks[track].sectors) {
            sector.status = 0xB0;
        }
    }
    const fs::path image = Image(BuildDisk(disk));
    ProcessOptions options;
    options.stdoutMode = ProcessOptions::Redirect::Truncate;
    options.stdoutPath = work.path() / "listing";
    const fs::path trace = work.path() / "trace";
    const ProcessResult run = RunProcess(QUENDARIX_STRACE,
                                         {"-f", "-e", "trace=write", "-o", trace.string(),
                                          QUENDARIX_INSPECT_EXE, "check", ImageArg(image)},
                                         work.path(), options);
    ASSERT_EQ(run.exitStatus, 1) << run.err;
    const std::uintmax_t size = fs::file_size(work.path() / "listing");
    std::ifstream lines(trace);
    std::size_t writes = 0;
    for (std::string line; std::getline(lines, line);) {
        // Searched within the line, not at its start, because strace -f can put a process number
        // in front. File descriptor 1 is standard output, so messages on 2 do not count.
        writes += line.find("write(1,") != std::string::npos;
    }
    EXPECT_GT(size, 100u * 1024);
    EXPECT_GE(writes, 1u);
    // One write for every full 4 KiB and one for the rest. A flush after each line would come to
    // about 2560 writes.
    EXPECT_LE(writes, size / 4096 + 1) << size << " bytes";
}

// A chain of records that every table entry shares is listed once, and
// each other track refers to it: the listing grows with the file, not with
// 164 times the file, in text and in JSON, and check reports it once.
TEST_F(InspectorTest, AChainEveryTrackSharesIsListedOnce) {
    Disk disk;
    disk.name = "CHAIN";
    constexpr int Records = 2000;
    for (int r = 0; r < Records; ++r) {
        Sector sector;
        sector.r = static_cast<std::uint8_t>(r % 256);
        disk.tracks[0].sectors.push_back(sector);
    }
    for (int track = 1; track < 164; ++track) {
        // 0x2B0 is 688, the start of track 0's chain, so the other 163 entries repeat that of
        // track 0. The records are stored in the file once.
        disk.trackEntries[track] = 0x2B0;
    }
    const fs::path image = Image(BuildDisk(disk));
    const ProcessResult text = Inspect({"records", ImageArg(image)});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(Contains(text.out,
                         "track 163: offset 0x000002B0, the same table entry as track "
                         "0: its records are listed there"))
        << text.out.substr(0, 400);
    const ProcessResult one = Inspect({"records", ImageArg(image), "--track", "0"});
    // The full listing may exceed that of track 0 by less than 100 bytes for each of the other 163
    // tracks, which leaves room for one line each and not for records.
    EXPECT_LT(text.out.size(), one.out.size() + 163 * 100);
    const Json document = InspectJson({"records", ImageArg(image)});
    ASSERT_EQ(document["tracks"].size(), 164u);
    EXPECT_EQ(document["tracks"][0]["records"].size(), static_cast<std::size_t>(Records));
    // The whole entry is compared: a track that refers to another has its index, its offset and
    // the reference, and no list of records.
    EXPECT_EQ(document["tracks"][163], (Json{{"index", 163}, {"offset", 0x2B0}, {"same_as", 0}}));
    const Json tracks = InspectJson({"tracks", ImageArg(image)});
    EXPECT_EQ(tracks["tracks"][5]["same_as"], 0);
    // The map too: a cell per record of the chain once, a bar per other track.
    ASSERT_EQ(Inspect({"map", ImageArg(image), "-o", "chain.svg"}).exitStatus, 0);
    const std::string svg = ReadTextFile(work.path() / "chain.svg");
    std::size_t rects = 0;
    // Counts the opening tags. The search goes on one character after each hit, which is enough to
    // find the next.
    for (std::size_t at = svg.find("<rect"); at != std::string::npos;
         at = svg.find("<rect", at + 1)) {
        ++rects;
    }
    // One cell for each record, one bar for each of the 163 other tracks, and 20 more for whatever
    // else the picture draws.
    EXPECT_LT(rects, static_cast<std::size_t>(Records) + 163 + 20);
    EXPECT_TRUE(Contains(svg, "data-track=\"163\" data-same-as=\"0\"")) << svg.substr(0, 300);
    const ProcessResult check = Inspect({"check", ImageArg(image)});
    // The disk's line, each record short (it stores no data), each record
    // after the first 256 a repeated ID, the 163 shares, the count: the
    // chain's findings once, not 164 times.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'),
              1 + Records + (Records - 256) + 163 + 1)
        << check.out.substr(0, 2000);
}

#ifndef _WIN32
// A failed write to standard output is named with status 2; a pipe whose
// reader has gone chose to read no more, and is not.
TEST_F(InspectorTest, StandardOutputThatFails) {
    ProcessOptions full;
    full.stdoutMode = ProcessOptions::Redirect::Truncate;
    // Writing to /dev/full fails with ENOSPC, which stands in for a full disk. Output is held back
    // in blocks, so the failure may come only when the last block goes out and must still reach
    // the exit status.
    full.stdoutPath = "/dev/full";
    for (const char* command : {"disks", "records", "check"}) {
        const ProcessResult failed =
            RunProcess(QUENDARIX_INSPECT_EXE, {command, ImageArg(Sample())}, work.path(), full);
        EXPECT_EQ(failed.exitStatus, 2) << command;
        EXPECT_EQ(failed.err, "quendarix-inspect: standard output: " +
                                  std::string(std::strerror(ENOSPC)) + "\n");
    }
    ProcessOptions closed;
    closed.stdoutMode = ProcessOptions::Redirect::ClosedPipe;
    const ProcessResult gone =
        RunProcess(QUENDARIX_INSPECT_EXE, {"records", ImageArg(Sample())}, work.path(), closed);
    // A reader that stops early, as head does, is an ordinary end: no message, and no status that
    // would make a script stop.
    EXPECT_EQ(gone.exitStatus, 0);
    EXPECT_EQ(gone.err, "");
}
#endif

#ifdef QUENDARIX_BAD_REGION_SHIM
// A bad spot in the image: over the header of track 5's second record, or
// inside its first record's data. Every subcommand that reads there names
// the failure and ends with status 2; a flat image is not written.
TEST_F(InspectorTest, ReadErrorsAreNamedWithStatusTwo) {
    // 688 + 5 * 4352 = 22448, the header of track 5's first record. The second record's header is
    // 272 bytes on, at 22720; offset 100 lies in the first record's data, 84 bytes past its
    // header.
    constexpr long long Track5 = 688 + 5 * 16 * (16 + SectorSize);
    struct Case {
        std::vector<std::string> arguments;
        long long start;
        const char* err;
    };
    const std::string sample = ImageArg(Sample());
    const long long header = Track5 + 16 + SectorSize;
    // A bad header breaks the walk over the track, so the listings and the check meet it. A bad
    // spot in the data is met by the commands that read data: dump, flatten and cut.
    const Case cases[] = {
        {{"tracks", sample}, header, "quendarix-inspect: reading track 5 failed: "},
        {{"records", sample, "--track", "5"},
         header,
         "quendarix-inspect: reading track 5 failed: "},
        {{"records", sample}, header, "quendarix-inspect: reading track 5 failed: "},
        {{"check", sample}, header, "disk 0 track 5: reading its records failed: "},
        {{"dump", sample, "--track", "5", "--record", "0"},
         Track5 + 100,
         "quendarix-inspect: reading record 0 of track 5 failed: "},
        {{"flatten", sample, "-o", "FLAT"}, header, "quendarix-inspect: reading disk 0 failed: "},
        {{"flatten", sample, "-o", "FLAT"},
         Track5 + 100,
         "quendarix-inspect: reading disk 0 failed: "},
        {{"cut", sample, "--track", "5", "--id", "2,1,1,1", "--length", "4096", "-o", "RUN"},
         Track5 + 100,
         "RUN: read 0 of 4096 bytes; reading sector C=2 H=1 R=1 N=1 of track 5 failed: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0]);
        ProcessOptions options;
        // The preloaded library makes reads of the range fail, 16 bytes from the start given, as
        // much as one record header. It gets the range through the environment, so the program
        // itself runs unchanged.
        options.environment = {std::string("LD_PRELOAD=") + QUENDARIX_BAD_REGION_SHIM,
                               "QUENDARIX_BAD_REGION=" + std::to_string(test.start) + "," +
                                   std::to_string(test.start + 16)};
        const ProcessResult run =
            RunProcess(QUENDARIX_INSPECT_EXE, test.arguments, work.path(), options);
        EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
        // check names it among its findings, the others on standard error;
        // the listings note it on the track's line too.
        const std::string& said = test.arguments[0] == "check" ? run.out : run.err;
        EXPECT_TRUE(Contains(said, std::string(test.err) + std::strerror(EIO))) << said;
        if (test.arguments[0] == "records" || test.arguments[0] == "tracks") {
            EXPECT_TRUE(Contains(run.out, std::string("; reading it failed: ") + strerror(EIO)))
                << run.out;
        }
        if (test.arguments[0] == "tracks") {
            // The same run once more as JSON. It goes through RunProcess and not InspectJson
            // because the latter sets no environment, and the bad spot would not be there.
            std::vector<std::string> json = test.arguments;
            json.push_back("--json");
            const Json document = Json::parse(
                RunProcess(QUENDARIX_INSPECT_EXE, json, work.path(), options).out, nullptr, false);
            ASSERT_FALSE(document.is_discarded());
            // "failed" is kept apart from "cut": the file does hold the bytes, but they could not
            // be read. The index is the track number, as the sample's tracks are present from 0 on
            // without a gap.
            EXPECT_EQ(document["tracks"][5]["walk"], "failed");
            EXPECT_EQ(document["tracks"][5]["error"], std::strerror(EIO));
        }
        if (test.arguments[0] == "check") {
            std::vector<std::string> json = test.arguments;
            json.push_back("--json");
            const ProcessResult document =
                RunProcess(QUENDARIX_INSPECT_EXE, json, work.path(), options);
            EXPECT_TRUE(Contains(document.out, "\"kind\": \"track walk failed\"")) << document.out;
        }
        EXPECT_FALSE(fs::exists(work.path() / "FLAT"));
    }
}
#endif

TEST_F(InspectorTest, StandardOutputOntoTheImageIsRefused) {
    const fs::path image = Image(SampleImage());
    ProcessOptions options;
    // Opened for appending, the image is not emptied by the redirection itself. Whatever the
    // listing wrote would be added to its end, and the comparison below would show it.
    options.stdoutMode = ProcessOptions::Redirect::Append;
    options.stdoutPath = image;
    const ProcessResult run =
        RunProcess(QUENDARIX_INSPECT_EXE, {"records", ImageArg(image)}, work.path(), options);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(Contains(run.err, "quendarix-inspect: standard output ")) << run.err;
    EXPECT_EQ(ReadFile(image), SampleImage());
}

#ifdef _WIN32
// NUL named as the output takes the bytes, as /dev/null does on Linux: it
// is written into, not replaced.
TEST_F(InspectorTest, OutputNamedNulDiscardsTheBytes) {
    const ProcessResult run = Inspect({"cut", ImageArg(Sample()), "--track", "2", "--id", "1,0,1,1",
                                       "--length", "100", "-o", "NUL"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The work folder must be empty: neither a file called NUL nor a temporary one may have been
    // made.
    EXPECT_TRUE(fs::is_empty(work.path()));
}
#endif

#ifndef _WIN32
// An -o that names a stream writes into it, as cp does, and never replaces
// it: "-" is standard output; a FIFO that someone reads, a device node of
// one's own and a link to it take the bytes; a FIFO no one reads and a
// socket are refused at once and left as they were.
TEST_F(InspectorTest, OutputThatNamesAStreamIsWrittenIntoNotReplaced) {
    const fs::path image = Image(BuildDisk(StandardDisk()));
    const std::vector<std::string> cut = {"cut",  ImageArg(image), "--track",  "2",
                                          "--id", "1,0,1,1",       "--length", "100"};
    const Bytes stretch = StandardRun(0, 2, 100);
    // Adds the output to a copy of the command, so the runs differ in nothing else.
    auto run = [&](const std::string& output) {
        std::vector<std::string> arguments = cut;
        arguments.insert(arguments.end(), {"-o", output});
        return Inspect(arguments);
    };

    const ProcessResult toStandardOutput = run("-");
    EXPECT_EQ(toStandardOutput.exitStatus, 0) << toStandardOutput.err;
    EXPECT_EQ(toStandardOutput.out, std::string(stretch.begin(), stretch.end()));
    // A lone dash must not be taken for a file name as well.
    EXPECT_FALSE(fs::exists(work.path() / "-"));

    const fs::path fifo = work.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult unread = run(fifo.string());
    EXPECT_EQ(unread.exitStatus, 1);
    // Nobody has opened the other end yet. The program must not wait for a reader, or this call
    // would not come back.
    EXPECT_EQ(unread.err, fifo.string() + ": no one reads it; left as it was\n");
    Bytes received;
    // The reading end gets a thread of its own, since opening a FIFO for reading blocks until a
    // writer opens it, and the writer is started from this thread.
    std::thread reader([&] {
        const int end = open(fifo.c_str(), O_RDONLY);
        std::uint8_t buffer[256];
        // Reads until the writer closes its end, which gives 0. This is the system's read: the
        // variable of the same name is declared below the lambda. If the open failed, the loop is
        // not entered.
        for (ssize_t got; end >= 0 && (got = read(end, buffer, sizeof buffer)) > 0;) {
            received.insert(received.end(), buffer, buffer + got);
        }
        close(end);
    });
    // The reader's open waits for a writer, and the program's waits for
    // nothing: it tries until the reader is there.
    ProcessResult read;
    for (int attempt = 0; attempt < 200; ++attempt) {
        read = run(fifo.string());
        // Status 1 means that the reader was not there yet, and the program is started again after
        // 10 ms. Any other status, good or bad, ends the loop and is judged after it. With 200
        // attempts the pauses add up to two seconds.
        if (read.exitStatus != 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The join has to come before the bytes are looked at: until then the thread may still be
    // adding to them.
    reader.join();
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_EQ(received, stretch);
    struct stat status;
    // lstat looks at the entry itself. The FIFO must still be one and not a plain file put in its
    // place.
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    const fs::path socket = work.path() / "socket";
    // Binding creates the entry in the folder, and closing the descriptor does not remove it, so a
    // socket without a listener is left.
    close(BindSocket(socket));
    const ProcessResult toSocket = run(socket.string());
    EXPECT_EQ(toSocket.exitStatus, 1);
    EXPECT_EQ(toSocket.err, socket.string() + ": it is a socket; left as it was\n");
    ASSERT_EQ(lstat(socket.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));

    const fs::path node = work.path() / "null";
    // Major 1 and minor 3 are Linux's null device. Making the node needs privileges, and this is
    // the last part of the test, so the skip leaves out nothing but the device and its link.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here (mknod needs root)";
    }
    fs::create_symlink(node, work.path() / "link");
    for (const char* name : {"null", "link"}) {
        SCOPED_TRACE(name);
        const ProcessResult toDevice = run((work.path() / name).string());
        EXPECT_EQ(toDevice.exitStatus, 0) << toDevice.err;
        EXPECT_EQ(toDevice.err, "");
        ASSERT_EQ(lstat(node.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        // A link to a device is written through and kept, whereas a link to a plain file is
        // replaced, as a test further up expects.
        EXPECT_TRUE(fs::is_symlink(work.path() / "link"));
    }
}
#endif

// files and extract: a FAT12 disk built here (its sector s holds bytes
// s + i), an N88-BASIC disk with names a host cannot take as they are, and
// the same disks damaged.
Bytes SmallFatDisk() {
    // The names are the 11 bytes of a directory entry, padded and without a dot. The attribute
    // 0x21 is read-only and archive, 0x20 archive alone. The second file's clusters jump from 5 to
    // 9, so reading straight on without following the FAT would give wrong bytes at the end; the
    // third file has no cluster at all.
    return Fat12Disk({{"HELLO   TXT", 0x20, {2}, 6},
                      {"BIG     BIN", 0x21, {3, 4, 5, 9}, 3500},
                      {"EMPTY   DAT", 0x20, {}, 0}});
}

// The bytes of a file of SmallFatDisk whose clusters are `clusters`.
Bytes FatFileBytes(const std::vector<int>& clusters, std::size_t size) {
    Bytes bytes;
    for (const int cluster : clusters) {
        // The data area starts at sector 11 and clusters are counted from 2, so cluster 2 is
        // sector 11 and cluster 9 is sector 18. A cluster is one sector of 1024 bytes here.
        const int sector = 11 + cluster - 2;
        for (int i = 0; i < 1024; ++i) {
            // The cast keeps the low byte, so the pattern starts again after 256 bytes, and
            // neighbouring sectors differ by one at each position.
            bytes.push_back(static_cast<std::uint8_t>(sector + i));
        }
    }
    // The last cluster is used in part: of the 4096 bytes in four clusters 3500 belong to the
    // file, which is 428 of cluster 9. The length comes from the directory, not from the chain.
    bytes.resize(size);
    return bytes;
}

TEST_F(InspectorTest, FilesListsAFatDiskAndExtractTakesEachFile) {
    const fs::path image = Image(SmallFatDisk());
    const ProcessResult listed = Inspect({"files", ImageArg(image)});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_TRUE(Contains(listed.out, "disk 0: FAT12 (from the parameter block)")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "3500  ")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "read-only, archive")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, Text("3 files, 0 directories: complete\n"))) << listed.out;

    const Json document = InspectJson({"files", ImageArg(image)});
    ASSERT_EQ(document["entries"].size(), 3u);
    EXPECT_EQ(document["file_system"]["kind"], "FAT12");
    EXPECT_EQ(document["entries"][1]["name"], "BIG.BIN");
    // The chain is given in the order in which it is followed, with the jump to 9.
    EXPECT_EQ(document["entries"][1]["chain"], Json({3, 4, 5, 9}));
    EXPECT_EQ(document["entries"][1]["size"], 3500);
    EXPECT_EQ(document["complete"], true);

    // Typed in lower case: ASCII letters match in either case, while the listing keeps the stored
    // BIG.BIN.
    const ProcessResult one = Inspect({"extract", ImageArg(image), "big.bin", "-o", "-"});
    EXPECT_EQ(one.exitStatus, 0) << one.err;
    const Bytes big = FatFileBytes({3, 4, 5, 9}, 3500);
    EXPECT_EQ(one.out, std::string(big.begin(), big.end()));

    const ProcessResult all = Inspect({"extract", ImageArg(image), "--all", "-o", "out"});
    EXPECT_EQ(all.exitStatus, 0) << all.err;
    EXPECT_EQ(ReadFile(work.path() / "out" / "BIG.BIN"), big);
    EXPECT_EQ(ReadFile(work.path() / "out" / "HELLO.TXT"), FatFileBytes({2}, 6));
    // A file without clusters is still written, with a size of 0.
    EXPECT_TRUE(fs::exists(work.path() / "out" / "EMPTY.DAT"));
    EXPECT_EQ(fs::file_size(work.path() / "out" / "EMPTY.DAT"), 0u);
    EXPECT_TRUE(Contains(all.out, Text("BIG.BIN: 3500 bytes\n"))) << all.out;

    // The default output is the file's name, in the current folder.
    const ProcessResult here = Inspect({"extract", ImageArg(image), "HELLO.TXT"});
    EXPECT_EQ(here.exitStatus, 0) << here.err;
    EXPECT_EQ(ReadFile(work.path() / "HELLO.TXT"), FatFileBytes({2}, 6));
}

TEST_F(InspectorTest, ExtractGivesHostNamesAndKeepsBothOfTwoThatMeet) {
    N88Builder builder;
    // The fields are name, extension, attribute, clusters and the number of sectors used in the
    // last cluster; Add gives back the bytes that an extraction must yield. Two sectors of 256
    // bytes make the 512 of this file.
    const Bytes colon = builder.Add({"A:B", "", 0x00, {10}, 2});
    // This name and the next differ in case alone. A host that ignores case would let the second
    // file overwrite the first, so the two must not both keep their names.
    const Bytes first = builder.Add({"SAME", "", 0x80, {12}, 1});
    const Bytes second = builder.Add({"same", "", 0x80, {14}, 3});
    // 0xB1 and 0xB2 are half-width katakana in the Japanese 8-bit set, U+FF71 and U+FF72 in
    // Unicode. Eight sectors fill the cluster: 2048 bytes.
    const Bytes kana = builder.Add({"\xB1\xB2", "BAS", 0x80, {16}, 8});
    const fs::path image = Image(builder.Build());
    const ProcessResult listed = Inspect({"files", ImageArg(image)});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_TRUE(Contains(listed.out,
                         "N88-BASIC: system track C=18 H=1, 160 clusters of 8 "
                         "sectors, cluster order a (the FAT marks reserved"))
        << listed.out;
    EXPECT_TRUE(Contains(listed.out, "2048*  16        tokenised BASIC (0x80)  \uFF71\uFF72.BAS"))
        << listed.out;

    const ProcessResult all = Inspect({"extract", ImageArg(image), "--all", "-o", "out"});
    EXPECT_EQ(all.exitStatus, 0) << all.err;
    const fs::path out = work.path() / "out";
    // The colon cannot stand in a Windows file name and becomes an underscore. The line in the
    // output below gives the name on the disk as well, so the change can be followed.
    EXPECT_EQ(ReadFile(out / "A_B"), colon);
    EXPECT_EQ(ReadFile(out / "SAME"), first);
    // The file that comes later gets the suffix, and the first keeps its name. Both contents are
    // compared, so neither has been lost to the other.
    EXPECT_EQ(ReadFile(out / "same-2"), second);
    EXPECT_EQ(ReadFile(out / fs::u8path("\uFF71\uFF72.BAS")), kana);
    EXPECT_TRUE(Contains(all.out, Text("A_B: 512 bytes (from A:B)\n"))) << all.out;
    EXPECT_TRUE(Contains(all.err, "same: same is taken by another file; written as same-2"))
        << all.err;
    // A name typed as the listing shows it, ASCII letters in any case.
    const ProcessResult byName =
        Inspect({"extract", ImageArg(image), "\uFF71\uFF72.bas", "-o", "-"});
    EXPECT_EQ(byName.exitStatus, 0) << byName.err;
    EXPECT_EQ(byName.out, std::string(kana.begin(), kana.end()));
}

TEST_F(InspectorTest, DamagedFilesAreNamedAndFallShort) {
    N88Builder builder;
    // A whole cluster of 8 sectors and 4 sectors of the next: 12 * 256 = 3072 bytes.
    const Bytes whole = builder.Add({"ONE", "", 0x80, {10, 11}, 4});
    builder.Add({"LOOP", "", 0x80, {20, 21}, 1});
    // Cluster 20 leads to 21, and this makes 21 lead back to 20. A reader that went on following
    // the chain would not come to an end; it has to notice the repeated cluster.
    builder.fat[21] = 20;
    // Takes the sector R=2 off track 5, C=2 H=1. At two clusters a track that is in cluster 10,
    // the second sector of the file ONE.
    builder.flat.absentSectors.insert({5, 2});
    const fs::path image = Image(builder.Build());
    const ProcessResult listed = Inspect({"files", ImageArg(image)});
    // The listing is complete as far as the names go, but the files have damage, so the status is
    // 1.
    EXPECT_EQ(listed.exitStatus, 1) << listed.err;
    EXPECT_TRUE(Contains(listed.out, Text("damage: LOOP: the chain comes back to cluster 20\n")))
        << listed.out;
    EXPECT_TRUE(Contains(listed.out, Text("damage: ONE: C=2 H=1 R=2 N=1: the sector is missing; "
                                          "its bytes are zeros\n")))
        << listed.out;
    EXPECT_TRUE(Contains(listed.out, "ONE  [incomplete]")) << listed.out;
    const Json document = InspectJson({"files", ImageArg(image)}, 1);
    EXPECT_EQ(document["complete"], false);
    ASSERT_GE(document["findings"].size(), 2u);

    const ProcessResult one = Inspect({"extract", ImageArg(image), "ONE", "-o", "one.bin"});
    EXPECT_EQ(one.exitStatus, 1);
    EXPECT_TRUE(Contains(one.err, "one.bin: damage: C=2 H=1 R=2 N=1: the sector is missing"))
        << one.err;
    Bytes expected = whole;
    // The missing sector is the file's second, bytes 256 to 511. Its place is filled with zeros,
    // so what follows stays at its right offset.
    std::fill(expected.begin() + 256, expected.begin() + 512, std::uint8_t{0});
    EXPECT_EQ(ReadFile(work.path() / "one.bin"), expected);
}

TEST_F(InspectorTest, FilesOnARawDiskAndExtractsRefusals) {
    // Standard tracks full of pattern bytes and no directory, like a disk whose program reads its
    // sectors itself.
    const fs::path raw = Image(BuildDisk(StandardDisk(0, 80)), "raw.d88");
    const ProcessResult listed = Inspect({"files", ImageArg(raw)});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    // The first line is taken up to its line feed. The expected text puts back what the line end
    // has before that: nothing on Linux, a carriage return on Windows.
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n') + 1),
              std::string("disk 0: no file system found") + Eol.substr(0, Eol.size() - 1) + "\n");
    const Json document = InspectJson({"files", ImageArg(raw)});
    EXPECT_EQ(document["file_system"]["kind"], "none");
    EXPECT_TRUE(document["entries"].empty());
    // To list a disk without a file system is no failure, but there is nothing to extract from it,
    // so this one ends with 1.
    EXPECT_EQ(Inspect({"extract", ImageArg(raw), "--all", "-o", "out"}).exitStatus, 1);

    const fs::path image = Image(SmallFatDisk());
    // Kept for the comparison at the end: one of the refusals names the image itself as the
    // output.
    const Bytes before = ReadFile(image);
    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        const char* words;
    };
    // Again 2 is for a command line that is wrong in itself and 1 for a request that this disk
    // does not fit. In the last case the options are well formed one by one but do not fit
    // together.
    const std::vector<Refusal> refusals = {
        {{"extract", ImageArg(image)}, 2, "extract needs NAME or --all"},
        {{"extract", ImageArg(image), "--all"}, 2, "extract --all needs -o FOLDER"},
        {{"files", ImageArg(image), "--system-track", "18"}, 2, "--system-track takes C,H"},
        {{"files", ImageArg(image), "--fs", "hu"}, 2, "--fs"},
        {{"extract", ImageArg(image), "NONE.TXT", "-o", "-"}, 1, "disk 0 holds no file NONE.TXT"},
        {{"extract", ImageArg(image), "BIG.BIN", "-o", ImageArg(image)}, 1, "image"},
        // Where 2HD Disk BASIC keeps its system track is not known.
        {{"files", ImageArg(image), "--fs", "n88"}, 1, "N88-BASIC: the layout is not known"},
        {{"files", ImageArg(image), "--fs", "n88", "--system-track", "5,0"},
         1,
         "N88-BASIC: the layout is not known"},
        {{"files", ImageArg(image), "--fs", "n88", "--system-track", "81,1", "--cluster-sectors",
          "7"},
         2,
         "the file system options do not fit it"},
    };
    for (const Refusal& refusal : refusals) {
        const ProcessResult run = Inspect(refusal.arguments);
        EXPECT_EQ(run.exitStatus, refusal.status) << refusal.arguments.back() << ": " << run.err;
        // Both streams are searched, so the table need not say which of them carries the message.
        EXPECT_TRUE(Contains(run.err + run.out, refusal.words)) << run.err << run.out;
    }
    EXPECT_EQ(ReadFile(image), before);
}

#ifdef __linux__
// A loop device over the image as standard output would take the listing
// over the disk header: refused as the file itself is.
TEST_F(InspectorTest, StandardOutputOnALoopDeviceOfTheImageIsRefused) {
    const fs::path image = Image(SampleImage());
    const LoopDevice loop(image);
    // Setting up a loop device needs privileges and a free device. Where that fails, the reason is
    // given with the skip.
    if (loop.path.empty()) {
        GTEST_SKIP() << loop.reason;
    }
    ProcessOptions options;
    // Truncating has no effect on a block device, so the image is still whole when the program
    // starts and can see that its standard output is the same data under another name.
    options.stdoutMode = ProcessOptions::Redirect::Truncate;
    options.stdoutPath = loop.path;
    const ProcessResult run =
        RunProcess(QUENDARIX_INSPECT_EXE, {"disks", ImageArg(image)}, work.path(), options);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              Text("quendarix-inspect: standard output is the image; refusing to write to it\n"));
    // Read through the device, which shows the file cut to whole sectors.
    Bytes whole = SampleImage();
    // The sample's 192176 bytes are 375 blocks of 512 and 176 bytes more. The device shows the
    // 375, so 192000 bytes are compared.
    whole.resize(whole.size() / 512 * 512);
    EXPECT_EQ(ReadFile(loop.path), whole);
}
#endif

}  // namespace
}  // namespace d88test
