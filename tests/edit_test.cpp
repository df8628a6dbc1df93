// quendarix-edit, run as a user runs it: each subcommand's output read back
// with the reader, against the input byte for byte where nothing was to
// change, the FAT12 disks it makes under mtools, flat images through the
// inspector and back, and the outputs it must not write.
#include <gtest/gtest.h>

#include <quendarix/d88_reader.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "d88_image_builder.h"
#include "process_runner.h"
#include "sample_image.h"
#include "tool_expectations.h"

namespace d88test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Reads four bytes with the lowest first, so B0 02 00 00 gives 0x2B0, or 688. There is no bounds
// check: at + 3 must lie inside the buffer.
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (bytes[at + 3] << 24));
}

// The disks differ in track count, so their sizes differ too. The names cover a plain one, one
// with a space, a slash and two bytes outside ASCII, and an empty one; the split test relies on
// how each becomes a file name.
Bytes ThreeDisks() {
    Disk first = StandardDisk(0, 4);
    first.name = "FIRST";
    Disk second = StandardDisk(1, 2);
    second.name = "two words/\x82\xa0";
    Disk third = StandardDisk(2, 3);
    third.name = "";
    return BuildImage({first, second, third});
}

// A disk whose track 1 starts where track 0 does: not plausible.
Bytes SharedTracks() {
    Bytes bytes = BuildDisk(StandardDisk(0, 4));
    // Copies the four bytes of track table entry 0, at 0x20, over those of entry 1, at 0x24.
    for (int i = 0; i < 4; ++i) {
        bytes[0x24 + static_cast<std::size_t>(i)] = bytes[0x20 + static_cast<std::size_t>(i)];
    }
    return bytes;
}

// Inputs and results live in separate directories. The tools run inside the work directory, so a
// relative output name such as out.d88 lands there, while inputs are passed by full path.
class EditTest : public ::testing::Test {
protected:
    fs::path Image(const Bytes& bytes, const std::string& name = "image.d88") {
        const fs::path path = inputs.path() / name;
        WriteFile(path, bytes);
        return path;
    }
    ProcessResult Edit(const std::vector<std::string>& arguments) {
        return RunProcess(QUENDARIX_EDIT_EXE, arguments, work.path());
    }
    ProcessResult Inspect(const std::vector<std::string>& arguments) {
        return RunProcess(QUENDARIX_INSPECT_EXE, arguments, work.path());
    }
    Bytes Output(const std::string& name) { return ReadFile(work.path() / name); }

    TempDir inputs;
    TempDir work;
};

// Every byte of `after` equals `before` but at the offsets named.
void ExpectOnlyChanged(const Bytes& before, const Bytes& after, std::vector<std::size_t> offsets) {
    // Equal sizes make the indexing below valid. A fatal failure here leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The offsets named may change but need not, so a caller that wants a certain new value
        // has to check it separately.
        const bool named = std::find(offsets.begin(), offsets.end(), i) != offsets.end();
        if (!named) {
            ASSERT_EQ(before[i], after[i]) << "offset " << i;
        }
    }
}

// The offsets list all bytes that may change; offset and value name the one byte whose result is
// checked.
struct SetCase {
    std::vector<std::string> arguments;
    std::vector<std::size_t> offsets;
    std::size_t offset;
    std::uint8_t value;
};

TEST_F(EditTest, SetChangesOnlyTheBytesOfTheFieldsNamed) {
    const Bytes input = ThreeDisks();
    const fs::path image = Image(input);
    // Disks lie back to back, so the size field of the first is the position of the second: 688
    // header bytes and 4 tracks of 16 * 272 bytes make 18096.
    const std::size_t second = Get32(input, 0x1C);
    // NEW is two letters shorter than FIRST, so that case must allow changes at all five offsets
    // the old name filled, not just at three.
    const SetCase cases[] = {
        {{"--write-protect", "on"}, {0x1A}, 0x1A, 0x10},
        {{"--media", "2hd"}, {0x1B}, 0x1B, 0x20},
        {{"--media", "0x7f"}, {0x1B}, 0x1B, 0x7F},
        {{"--name", "NEW"}, {0, 1, 2, 3, 4}, 0, 'N'},
        {{"--disk", "1", "--write-protect", "on"}, {second + 0x1A}, second + 0x1A, 0x10},
    };
    for (const SetCase& each : cases) {
        // Each case starts from the untouched input, so changes do not add up from one case to the
        // next.
        std::vector<std::string> arguments = {"set", image.string(), "-o", "out.d88"};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        const ProcessResult run = Edit(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("wrote out.d88"), std::string::npos) << run.out;
        const Bytes after = Output("out.d88");
        ExpectOnlyChanged(input, after, each.offsets);
        EXPECT_EQ(after[each.offset], each.value);
    }
    // The runs wrote elsewhere, so the input file must still hold its first bytes.
    EXPECT_EQ(ReadFile(image), input);
}

TEST_F(EditTest, WriteSectorReplacesOneRecordsData) {
    const Bytes input = SampleImage();
    const fs::path image = Image(input);
    const Bytes data(256, 0x5A);
    const fs::path from = Image(data, "data.bin");
    const ProcessResult run = Edit({"write-sector", image.string(), "-o", "out.d88", "--track", "3",
                                    "--id", "1,1,2,1", "--from", from.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Entry 3 of the track table gives the start of track 3. Adding 272 passes the record with R =
    // 1, a 16-byte header and 256 data bytes, and adding 16 passes the header of R = 2, which is
    // the record the ID names.
    const std::size_t at = Get32(input, 0x20 + 4 * 3) + 272 + 16;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < 256; ++i) {
        offsets.push_back(at + i);
    }
    const Bytes after = Output("out.d88");
    ExpectOnlyChanged(input, after, offsets);
    EXPECT_EQ(
        Bytes(after.begin() + static_cast<long>(at), after.begin() + static_cast<long>(at) + 256),
        data);
}

TEST_F(EditTest, WriteSectorResizesOnlyWhenAskedAndSetsStatusAndMark) {
    const Bytes input = SampleImage();
    const fs::path image = Image(input);
    // Twice the 256 bytes that the record holds, so the write cannot succeed without a change of
    // size.
    const fs::path from = Image(Bytes(512, 0x11), "data.bin");
    const std::vector<std::string> base = {
        "write-sector", image.string(), "-o",     "out.d88",    "--track", "3",
        "--id",         "1,1,2,1",      "--from", from.string()};
    ProcessResult run = Edit(base);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("--resize"), std::string::npos) << run.err;
    // The refused run must not leave even an empty output behind, and the run that follows starts
    // with no earlier file.
    EXPECT_FALSE(fs::exists(work.path() / "out.d88"));
    std::vector<std::string> resized = base;
    resized.insert(resized.end(), {"--resize", "--status", "data-crc", "--deleted", "on"});
    run = Edit(resized);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Bytes after = Output("out.d88");
    // Only the data grows, from 256 to 512 bytes; the record header keeps its 16 bytes.
    EXPECT_EQ(after.size(), input.size() + 256);
    auto reader = std::make_unique<quendarix::D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(after.data(), after.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, quendarix::DiskProblem::Plausible);
    quendarix::SectorRecord records[16];
    ASSERT_EQ(reader->ReadSectorRecords(3, records, 16), 16);
    // Index 1 is the second stored record, the one with R = 2.
    EXPECT_EQ(records[1].dataSize, 512);
    EXPECT_EQ(records[1].status, quendarix::SectorStatus::DataCrcError);
    EXPECT_EQ(records[1].deletedMark, quendarix::DeletedDataMark);
    // The tracks after it moved whole.
    Bytes sector(256);
    for (int track = 4; track < SampleTrackCount; ++track) {
        // Those tracks now start 256 bytes later, so a table entry left at its old value would
        // make this read miss its sector.
        ASSERT_EQ(reader->ReadSector(track, track / 2, track % 2, 9, 1, sector.data(), 256), 256);
        EXPECT_EQ(sector, SampleSectorData(track, 9)) << track;
    }
}

TEST_F(EditTest, WriteSectorSaysWhatIsNotThere) {
    const fs::path image = Image(SampleImage());
    const fs::path from = Image(Bytes(256, 0x11), "data.bin");
    // Track 3 exists but has no record of that ID, so the failure is about the record and gives
    // status 1, not the 2 of a usage error.
    const ProcessResult run = Edit({"write-sector", image.string(), "-o", "out.d88", "--track", "3",
                                    "--id", "9,9,9,1", "--from", from.string()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, Text("quendarix-edit: disk 0 track 3 holds no record C=9 H=9 R=9 N=1\n"));
}

TEST_F(EditTest, SplitWritesEachDiskAsItWasAndJoinPutsThemBack) {
    const Bytes input = ThreeDisks();
    const fs::path image = Image(input);
    fs::create_directory(work.path() / "disks");
    const ProcessResult run = Edit({"split", image.string(), "-o", "disks"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // File names start with the disk's index. The space, the slash and the two bytes outside ASCII
    // each become an underscore, and an empty name drops the dash as well.
    const std::vector<std::string> names = {"0-FIRST.d88", "1-two_words___.d88", "2.d88"};
    std::size_t at = 0;
    std::vector<std::string> joined = {"join"};
    for (const std::string& name : names) {
        const Bytes disk = ReadFile(work.path() / "disks" / name);
        ASSERT_FALSE(disk.empty()) << name;
        // Each file must equal the next stretch of the input, starting where the previous disk
        // ended.
        EXPECT_EQ(disk, Bytes(input.begin() + static_cast<long>(at),
                              input.begin() + static_cast<long>(at + disk.size())))
            << name;
        at += disk.size();
        joined.push_back((work.path() / "disks" / name).string());
    }
    // With the stretches checked one after another, reaching the end shows that no input byte was
    // left out.
    EXPECT_EQ(at, input.size());
    joined.insert(joined.end(), {"-o", "joined.d88"});
    const ProcessResult join = Edit(joined);
    ASSERT_EQ(join.exitStatus, 0) << join.err;
    EXPECT_EQ(Output("joined.d88"), input);
}

TEST_F(EditTest, JoinRefusesAnOutputThatIsAnyOfItsInputs) {
    const Bytes first = BuildDisk(StandardDisk(0, 2));
    const Bytes second = BuildDisk(StandardDisk(1, 2));
    const fs::path a = Image(first, "a.d88");
    const fs::path b = Image(second, "b.d88");
    // The output is the second input, so a check of the first input alone would let this run
    // overwrite it.
    const ProcessResult run = Edit({"join", a.string(), b.string(), "-o", b.string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(ReadFile(b), second);
    EXPECT_EQ(ReadFile(a), first);
}

// size is the exact length of the D88 file that the arguments must produce.
struct NewCase {
    std::vector<std::string> arguments;
    std::size_t size;
};

TEST_F(EditTest, NewMakesEachStandardMedia) {
    // Each size is the 688-byte header plus tracks times sectors times a record of 16 header bytes
    // and its data: 272 for 256 bytes, 1040 for 1024, 144 for 128 and 528 for 512. The first case
    // comes to 688 + 348160 = 348848. With 42 cylinders the two sides make 84 tracks, and 2hd-26
    // has a first track of 128-byte sectors before 153 tracks of 256-byte ones.
    const NewCase cases[] = {
        {{"--media", "2d"}, 688 + 80 * 16 * 272},
        {{"--media", "2d", "--cylinders", "42"}, 688 + 84 * 16 * 272},
        {{"--media", "2d", "--format", "n88"}, 688 + 80 * 16 * 272},
        {{"--media", "2dd"}, 688 + 160 * 16 * 272},
        {{"--media", "2hd"}, 688 + 154 * 8 * 1040},
        {{"--media", "2hd-26"}, 688 + 26 * 144 + 153 * 26 * 272},
        {{"--media", "2hd-1.44", "--format", "fat12"}, 688 + 160 * 18 * 528},
    };
    for (const NewCase& each : cases) {
        std::vector<std::string> arguments = {"new", "-o", "new.d88", "--name", "MINE"};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        const ProcessResult run = Edit(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Bytes made = Output("new.d88");
        EXPECT_EQ(made.size(), each.size) << each.arguments[1];
        auto reader = std::make_unique<quendarix::D88Reader>();
        ASSERT_TRUE(reader->OpenMemory(made.data(), made.size()));
        ASSERT_TRUE(reader->SelectDisk(0));
        EXPECT_STREQ(reader->GetDiskName(), "MINE");
        // A right size alone would not show that the track table and the record headers fit
        // together, so the reader's own check is asked too.
        EXPECT_EQ(reader->CheckDisk().problem, quendarix::DiskProblem::Plausible);
    }
}

// A new disk comes from no input: an earlier output of the same bytes is
// replaced, not taken for an input.
TEST_F(EditTest, NewReplacesAnEarlierNewDiskOfTheSameBytes) {
    for (int run = 0; run < 2; ++run) {
        const ProcessResult made = Edit({"new", "-o", "twice.d88", "--media", "2d"});
        EXPECT_EQ(made.exitStatus, 0) << made.err;
    }
    EXPECT_EQ(Output("twice.d88").size(), 688u + 80u * 16u * 272u);
}

TEST_F(EditTest, NewRefusesWhatItDoesNotMake) {
    // Each media and format here is a known word that other runs accept; it is the pairing that
    // must be refused.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--media", "2dd", "--format", "fat12"},
                                               {"--media", "2hd", "--format", "n88"},
                                               {"--media", "2hd-26", "--format", "fat12"}}) {
        std::vector<std::string> all = {"new", "-o", "new.d88"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ProcessResult run = Edit(all);
        // A pairing that is not offered counts as a usage error, hence 2 rather than 1.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("is not supported"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(work.path() / "new.d88"));
    }
}

TEST_F(EditTest, NewFat12DiskFlattensToAnEmptyFileSystemUnderMtools) {
    const ProcessResult run = Edit({"new", "-o", "dos.d88", "--media", "2hd", "--format", "fat12"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ProcessResult flat = Inspect({"flatten", "dos.d88", "-o", "dos.img"});
    ASSERT_EQ(flat.exitStatus, 0) << flat.err;
    // The flat image has sector data only: 154 tracks of 8 sectors of 1024 bytes make 1261568,
    // without the disk header or the 16 bytes before each record.
    EXPECT_EQ(Output("dos.img").size(), 1261568u);
#ifdef _WIN32
    GTEST_SKIP() << "mtools runs on the build machine, not under wine";
#else
    // The shell's command -v fails when mdir is not on the path; the test is then skipped, since
    // the machine and not the tool is lacking.
    if (std::system("command -v mdir >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mtools is not installed (Debian: mtools)";
    }
    const std::string image = (work.path() / "dos.img").string();
    // Running through env finds mdir on the path, and :: stands for the root directory of the
    // image given with -i.
    const ProcessResult listing =
        RunProcess("/usr/bin/env", {"mdir", "-i", image, "::"}, work.path());
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    EXPECT_NE(listing.out.find("No files"), std::string::npos) << listing.out;
    // Written to the work directory because mcopy runs there and is given the bare file name.
    WriteFile(work.path() / "note.txt", Bytes{'o', 'k', '\n'});
    const ProcessResult copy =
        RunProcess("/usr/bin/env", {"mcopy", "-i", image, "note.txt", "::NOTE.TXT"}, work.path());
    ASSERT_EQ(copy.exitStatus, 0) << copy.err;
    // Reading the file back needs a directory entry, a cluster chain and data that agree, so this
    // tests more of the file system than the empty listing does.
    const ProcessResult type =
        RunProcess("/usr/bin/env", {"mtype", "-i", image, "::NOTE.TXT"}, work.path());
    EXPECT_EQ(type.out, "ok\n");
#endif
}

TEST_F(EditTest, UnflattenIsFlattensInverse) {
    const fs::path sample = Image(SampleImage());
    ProcessResult run = Inspect({"flatten", sample.string(), "-o", "sample.img"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    run = Edit({"unflatten", "sample.img", "-o", "back.d88", "--media", "2d"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    run = Inspect({"flatten", "back.d88", "-o", "again.img"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The flat files are compared, not the D88 files, because a flat image has no place for the
    // disk name or the record headers and those cannot come back from it.
    EXPECT_EQ(Output("again.img"), Output("sample.img"));

    // A PC-98 2HD disk with its FM track 0 of 26 x 128 bytes.
    run = Edit({"new", "-o", "basic.d88", "--media", "2hd-26", "--fill", "0x3C"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Track 0 has sectors of another size than the rest, so its layout is named on the command
    // line.
    run = Inspect({"flatten", "basic.d88", "-o", "basic.img", "--track0", "26x128"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    run = Edit({"unflatten", "basic.img", "-o", "basic2.d88", "--media", "2hd-26"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Here the whole D88 files must match, headers included: both are made for the same media and
    // neither run gives a name.
    EXPECT_EQ(Output("basic2.d88"), Output("basic.d88"));

    // The sample's 80 * 16 * 256 = 327680 bytes do not fill a 2hd disk, which needs 1261568, and
    // the message must state the size found.
    run = Edit({"unflatten", "sample.img", "-o", "wrong.d88", "--media", "2hd"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("holds 327680 bytes"), std::string::npos) << run.err;
}

TEST_F(EditTest, ADiskThatIsNotPlausibleIsTakenOnlyWithForce) {
    const Bytes input = SharedTracks();
    const fs::path image = Image(input);
    ProcessResult run = Edit({"set", image.string(), "-o", "out.d88", "--write-protect", "on"});
    EXPECT_EQ(run.exitStatus, 1);
    // The refusal has to tell the user which option would let the disk through.
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(work.path() / "out.d88"));
    run = Edit({"set", image.string(), "-o", "out.d88", "--write-protect", "on", "--force"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // A forced run succeeds, yet it still has to say on standard error that the disk was taken in
    // this way.
    EXPECT_NE(run.err.find("taken as the walk finds it"), std::string::npos) << run.err;
    const Bytes after = Output("out.d88");
    auto reader = std::make_unique<quendarix::D88Reader>();
    ASSERT_TRUE(reader->OpenMemory(after.data(), after.size()));
    ASSERT_TRUE(reader->SelectDisk(0));
    EXPECT_EQ(reader->CheckDisk().problem, quendarix::DiskProblem::Plausible);
    EXPECT_EQ(reader->CountSectorRecords(0), 16);
    EXPECT_EQ(reader->CountSectorRecords(1), 16);
    // Both tracks began at the same offset in the input. The output must store them apart, each
    // with its 16 records, which is what makes the disk plausible again.
    EXPECT_NE(reader->GetTrackOffset(0), reader->GetTrackOffset(1));
}

TEST_F(EditTest, StandardOutputTakesTheImageAndStandardErrorTheReport) {
    const Bytes input = SampleImage();
    const fs::path image = Image(input);
    // An output name of - sends the image to standard output, so the report has to go to standard
    // error or it would mix with the image bytes.
    const ProcessResult run =
        Edit({"set", image.string(), "-o", "-", "--write-protect", "on", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Bytes out(run.out.begin(), run.out.end());
    ExpectOnlyChanged(input, out, {0x1A});
    // With false as the last argument a parse failure gives a discarded value instead of an
    // exception, so the next check can print the text that did not parse.
    const Json report = Json::parse(run.err, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.err;
    EXPECT_EQ(report["command"], "set");
    EXPECT_EQ(report["changes"][0]["field"], "write_protect");
    // The report gives the stored byte in decimal: on is stored as 0x10, which is 16.
    EXPECT_EQ(report["changes"][0]["to"], 16);
}

// Each subcommand puts its output in place through the safe replace: a run
// that fails leaves the earlier file whole, and one that succeeds replaces
// the name, never writing into the file (its other name keeps its bytes).
TEST_F(EditTest, EverySubcommandReplacesItsOutputSafely) {
    const fs::path image = Image(SampleImage());
    // As long as the sector data of a 2d disk, 327680 bytes, so it serves as valid input for
    // unflatten and as an image that set and join must refuse.
    const fs::path flat = Image(Bytes(80 * 16 * 256, 0x00), "flat.img");
    const fs::path data = Image(Bytes(256, 0x42), "data.bin");
    const fs::path wrongSize = Image(Bytes(10, 0x42), "short.bin");
    struct Case {
        std::vector<std::string> works;
        std::vector<std::string> fails;
    };
    // Each pair holds one subcommand with arguments that work and arguments that fail. The
    // failures come from an unoffered pairing, a file that is no D88 image, data of the wrong
    // length, a bad second input and a size that does not fit the media.
    const Case cases[] = {
        {{"new", "--media", "2d"}, {"new", "--media", "2dd", "--format", "n88"}},
        {{"set", image.string(), "--name", "X"}, {"set", flat.string(), "--name", "X"}},
        {{"write-sector", image.string(), "--track", "0", "--id", "0,0,1,1", "--from",
          data.string()},
         {"write-sector", image.string(), "--track", "0", "--id", "0,0,1,1", "--from",
          wrongSize.string()}},
        {{"join", image.string(), image.string()}, {"join", image.string(), flat.string()}},
        {{"unflatten", flat.string(), "--media", "2d"},
         {"unflatten", flat.string(), "--media", "2hd"}},
    };
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (const Case& each : cases) {
        // Puts the known old content back before each case, as the previous case has replaced it.
        WriteFile(work.path() / "out.d88", earlier);
        std::vector<std::string> failing = each.fails;
        failing.insert(failing.end(), {"-o", "out.d88"});
        const ProcessResult failed = Edit(failing);
        // Only failure is asked for, not a certain status, because usage errors and refused inputs
        // end with different ones.
        EXPECT_NE(failed.exitStatus, 0) << each.fails[0];
        EXPECT_EQ(Output("out.d88"), earlier) << each.fails[0];
#ifndef _WIN32
        // Gives the old file a second name. Writing into the file would change what both names
        // show, while putting a new file under out.d88 leaves other-name with the old bytes.
        fs::create_hard_link(work.path() / "out.d88", work.path() / "other-name");
        std::vector<std::string> working = each.works;
        working.insert(working.end(), {"-o", "out.d88"});
        const ProcessResult worked = Edit(working);
        EXPECT_EQ(worked.exitStatus, 0) << worked.err;
        EXPECT_EQ(ReadFile(work.path() / "other-name"), earlier) << each.works[0];
        EXPECT_NE(Output("out.d88"), earlier) << each.works[0];
        // Creating the hard link throws if the name is taken, so it has to go before the next
        // case.
        fs::remove(work.path() / "other-name");
#endif
    }
}

TEST_F(EditTest, SplitReplacesEachOfItsOutputsSafely) {
    const fs::path image = Image(BuildDisk(StandardDisk(0, 2)));
    const fs::path damaged = Image(SharedTracks(), "damaged.d88");
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    fs::create_directory(work.path() / "disks");
    // Both images hold a standard disk 0, so either run would write to this name, and the failing
    // one has a real file it could spoil.
    const fs::path out = work.path() / "disks" / "0-DISK0.d88";
    WriteFile(out, earlier);
    // The shared track start makes the disk implausible, and without --force the split must stop
    // before it touches the earlier output.
    const ProcessResult failed = Edit({"split", damaged.string(), "-o", "disks"});
    EXPECT_EQ(failed.exitStatus, 1) << failed.err;
    EXPECT_EQ(ReadFile(out), earlier);
#ifndef _WIN32
    fs::create_hard_link(out, work.path() / "other-name");
    const ProcessResult worked = Edit({"split", image.string(), "-o", "disks"});
    EXPECT_EQ(worked.exitStatus, 0) << worked.err;
    EXPECT_EQ(ReadFile(work.path() / "other-name"), earlier);
    // An image of one disk splits into a file equal to the whole image.
    EXPECT_EQ(ReadFile(out), BuildDisk(StandardDisk(0, 2)));
#endif
}

TEST_F(EditTest, UsageErrorsPointToHelp) {
    // The cases are a set with nothing to change, an unknown media, a cylinder count for 2hd, a
    // name of 17 bytes where 16 fit, an ID of three numbers instead of four, a split to standard
    // output, and an unknown subcommand. No x.d88 is made, so the message must be about the
    // arguments and not the file.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"set", "x.d88", "-o", "y.d88"},
             {"new", "-o", "y.d88", "--media", "3d"},
             {"new", "-o", "y.d88", "--media", "2hd", "--cylinders", "42"},
             {"new", "-o", "y.d88", "--media", "2d", "--name", "seventeen bytes!!"},
             {"write-sector", "x.d88", "-o", "y", "--track", "0", "--id", "1,2,3", "--from", "z"},
             {"split", "x.d88", "-o", "-"},
             {"frobnicate"}}) {
        const ProcessResult run = Edit(arguments);
        EXPECT_EQ(run.exitStatus, 2) << arguments[0];
        EXPECT_NE(run.err.find("Run 'quendarix-edit --help' for usage."), std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace d88test
