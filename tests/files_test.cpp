// The files of N88-BASIC disks built here from the format's facts (both
// cluster orders, full and damaged directories and FATs), and of FAT12
// disks made by mtools in each PC-9801 geometry, listed and read through
// the files library and held against what mtools says of the same disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

#include "d88_image_builder.h"
#include "file_system_images.h"
#include "process_runner.h"

namespace {

using d88test::Bytes;
using d88test::ClusterPlaces;
using d88test::FlatDisk;
using d88test::N88Builder;
using d88test::N88File;
using d88test::Order;
using d88test::SectorSize;
using quendarix::D88Reader;
using quendarix::d88files::Area;
using quendarix::d88files::ClusterOrder;
using quendarix::d88files::Entry;
using quendarix::d88files::FileData;
using quendarix::d88files::Finding;
using quendarix::d88files::FindingKind;
using quendarix::d88files::Kind;
using quendarix::d88files::Options;
using quendarix::d88files::OrderBasis;
using quendarix::d88files::ProbeKind;
using quendarix::d88files::Status;
using quendarix::d88files::Volume;

// What a volume opened on an image gives.
struct Opened {
    Status status = Status::Ok;
    Volume volume;
    D88Reader reader;
    Bytes image;
};

void OpenImage(const Bytes& image, const Options& options, Opened* opened) {
    opened->image = image;
    ASSERT_TRUE(opened->reader.OpenMemory(opened->image.data(), opened->image.size()));
    ASSERT_TRUE(opened->reader.SelectDisk(0));
    opened->status = opened->volume.Open(opened->reader, options);
}

Bytes ReadOf(Opened& opened, int index, FileData* data = nullptr) {
    FileData local;
    FileData* into = data != nullptr ? data : &local;
    EXPECT_EQ(opened.volume.Read(opened.reader, index, into), Status::Ok);
    return into->bytes;
}

bool Has(const std::vector<Finding>& findings, FindingKind kind, int entry = -2) {
    return std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) {
        return finding.kind == kind && (entry == -2 || finding.entry == entry);
    });
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Words(const std::vector<Finding>& findings) {
    std::string all;
    char text[quendarix::d88files::MaxFormattedText];
    for (const Finding& finding : findings) {
        all += quendarix::d88files::FormatFinding(finding, text, sizeof text);
        all += "\n";
    }
    return all;
}

TEST(N88Files, TheWorkedExampleReadsEightPlusThreeSectorsUnderEitherOrder) {
    // The facts' example: first cluster 76 (0x4C), FAT[76] = 77,
    // FAT[77] = 0xC3: 11 sectors, 2816 bytes, C19 H0 R1-8 then R9-11 under
    // reading A or C19 H1 R1-3 under reading B.
    for (const Order order : {Order::A, Order::B}) {
        N88Builder builder(false, order);
        const Bytes expected = builder.Add({"INIT", "", 0x80, {76, 77}, 3});
        Opened opened;
        OpenImage(builder.Build(), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        const auto& fs = opened.volume.fileSystem();
        ASSERT_EQ(fs.kind, Kind::N88Basic);
        EXPECT_EQ(fs.order,
                  order == Order::A ? ClusterOrder::TrackMajor : ClusterOrder::HeadsAlternate);
        EXPECT_EQ(fs.orderBasis, OrderBasis::ReservedClusters);
        EXPECT_EQ(fs.clusterCount, 160);
        ASSERT_EQ(opened.volume.entries().size(), 1u);
        const Entry& entry = opened.volume.entries()[0];
        EXPECT_EQ(entry.name, "INIT");
        EXPECT_EQ(entry.size, 2816);
        EXPECT_TRUE(entry.sizeRounded);
        EXPECT_EQ(entry.chain, (std::vector<int>{76, 77}));
        FileData data;
        EXPECT_EQ(ReadOf(opened, 0, &data), expected);
        EXPECT_TRUE(data.complete);
        EXPECT_TRUE(data.findings.empty()) << Words(data.findings);
        // The sectors of the file under this order hold exactly its bytes.
        const auto second = ClusterPlaces(77, 8, order);
        EXPECT_EQ(second[0], order == Order::A ? std::make_pair(38, 9) : std::make_pair(39, 1));
        EXPECT_EQ(opened.volume.fileSystem().idText,
                  (Bytes{'R', 'U', 'N', '"', 'S', 'T', 'A', 'R', 'T', '"'}));
    }
}

TEST(N88Files, LastClusterCodesCutTheLastCluster) {
    for (int used = 1; used <= 8; ++used) {
        N88Builder builder;
        const Bytes expected = builder.Add({"F", "DAT", 0x00, {10, 11, 3}, used});
        Opened opened;
        OpenImage(builder.Build(), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        ASSERT_EQ(opened.volume.entries().size(), 1u);
        EXPECT_EQ(opened.volume.entries()[0].size, (16 + used) * SectorSize) << used;
        EXPECT_EQ(ReadOf(opened, 0), expected) << used;
        EXPECT_FALSE(opened.volume.entries()[0].lengthUnsure);
    }
}

TEST(N88Files, TwoDdClustersAreTracksAndCodesPastEightAreUnsure) {
    for (const int used : {3, 8, 9, 16}) {
        N88Builder builder(true);
        const Bytes expected = builder.Add({"BIG", "", 0x80, {10, 11}, used});
        Opened opened;
        OpenImage(builder.Build(), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        const auto& fs = opened.volume.fileSystem();
        ASSERT_EQ(fs.kind, Kind::N88Basic);
        EXPECT_EQ(fs.systemCylinder, 40);
        EXPECT_EQ(fs.systemHead, 0);
        EXPECT_EQ(fs.clusterSectors, 16);
        EXPECT_EQ(fs.order, ClusterOrder::WholeTracks);
        const Entry& entry = opened.volume.entries()[0];
        EXPECT_EQ(entry.size, (16 + used) * SectorSize);
        EXPECT_EQ(entry.lengthUnsure, used > 8);
        EXPECT_EQ(Has(opened.volume.findings(), FindingKind::LastCodeUnsure), used > 8);
        EXPECT_EQ(ReadOf(opened, 0), expected);
    }
}

TEST(N88Files, NamesAttributesAndAFullDirectory) {
    N88Builder builder;
    // Half-width katakana (0xB1 0xB2 = U+FF71 U+FF72) and the yen sign.
    builder.Add(
        {"\xB1\xB2\x5C"
         "A",
         "BAS",
         0x90,
         {0},
         1});
    for (int i = 1; i < 192; ++i) {
        std::ostringstream name;
        name << "F" << i;
        builder.Add({name.str(), "", 0x00, {i < 74 ? i : i + 2}, 1});
    }
    Opened opened;
    OpenImage(builder.Build(), {}, &opened);
    ASSERT_EQ(opened.status, Status::Ok);
    const auto& entries = opened.volume.entries();
    ASSERT_EQ(entries.size(), 192u);
    EXPECT_EQ(entries[0].name, "\uFF71\uFF72\u00A5A.BAS");
    EXPECT_EQ(entries[0].rawName, (Bytes{0xB1, 0xB2, 0x5C, 'A', ' ', ' '}));
    EXPECT_EQ(entries[191].name, "F191");
    EXPECT_EQ(entries[191].at.r, 12);
    char words[quendarix::d88files::MaxFormattedText];
    EXPECT_STREQ(quendarix::d88files::FormatAttributes(Kind::N88Basic, 0x90, words, sizeof words),
                 "write-protected, tokenised BASIC");
    EXPECT_STREQ(quendarix::d88files::FormatAttributes(Kind::N88Basic, 0x00, words, sizeof words),
                 "ASCII");
    EXPECT_STREQ(quendarix::d88files::FormatAttributes(Kind::N88Basic, 0x01, words, sizeof words),
                 "bit 0 (machine code in one source)");
    // A chain through cluster 0 is followed and said so.
    EXPECT_TRUE(Has(opened.volume.findings(), FindingKind::ChainThroughZero, 0));
    EXPECT_EQ(opened.volume.Find("\uFF71\uFF72\\a.bas"), 0);
    EXPECT_EQ(opened.volume.Find("f100"), 100);
    EXPECT_EQ(opened.volume.Find("F192"), -1);
}

TEST(N88Files, ErasedEntriesOnlyWhenAskedAndLiveOnesAfterANeverUsedOne) {
    N88Builder builder;
    builder.Add({"GONE", "", 0x80, {20}, 2});
    builder.EntryBytes(0)[0] = 0x00;
    builder.PutEntry("\xFF", "", 0, 0);  // never used
    builder.Add({"LATE", "", 0x80, {30}, 2});
    const Bytes image = builder.Build();
    Opened plain;
    OpenImage(image, {}, &plain);
    ASSERT_EQ(plain.volume.entries().size(), 1u);
    EXPECT_EQ(plain.volume.entries()[0].name, "LATE");
    Options options;
    options.erased = true;
    Opened all;
    OpenImage(image, options, &all);
    ASSERT_EQ(all.volume.entries().size(), 2u);
    EXPECT_TRUE(all.volume.entries()[0].erased);
    EXPECT_EQ(all.volume.entries()[0].name, "?ONE");
    EXPECT_EQ(all.volume.Find("?ONE"), -1);
    FileData data;
    EXPECT_EQ(all.volume.Read(all.reader, 0, &data), Status::NotSupported);
}

TEST(N88Files, DetectionSaysWhatItSawAndRawDisksHoldNone) {
    // A game disk of standard tracks: its system track's FAT byte 74 is a
    // pattern byte, not reserved.
    Opened raw;
    OpenImage(d88test::BuildDisk(d88test::StandardDisk(0, 80)), {}, &raw);
    EXPECT_EQ(raw.status, Status::Ok);
    EXPECT_EQ(raw.volume.fileSystem().kind, Kind::None);
    EXPECT_TRUE(raw.volume.entries().empty());
    EXPECT_GE(raw.volume.fileSystem().evidence.size(), 3u);

    // Both readings' clusters reserved: undecided, reading A taken.
    N88Builder both;
    both.fat[73] = 0xFE;
    const Bytes expected = both.Add({"X", "", 0x80, {77, 78}, 1});
    Opened undecided;
    OpenImage(both.Build(), {}, &undecided);
    ASSERT_EQ(undecided.status, Status::Ok);
    EXPECT_EQ(undecided.volume.fileSystem().orderBasis, OrderBasis::Undecided);
    EXPECT_EQ(undecided.volume.fileSystem().order, ClusterOrder::TrackMajor);
    EXPECT_EQ(ReadOf(undecided, 0), expected);

    // Forcing reading B reads the other sectors.
    Options forced;
    forced.order = Options::Order::HeadsAlternate;
    Opened b;
    OpenImage(both.Build(), forced, &b);
    ASSERT_EQ(b.status, Status::Ok);
    EXPECT_EQ(b.volume.fileSystem().orderBasis, OrderBasis::Forced);
    EXPECT_NE(ReadOf(b, 0), expected);

    // A PC-9801 2HD Disk BASIC track 0: recognised, not supported.
    d88test::Disk twoHd;
    twoHd.mediaType = 0x20;
    for (int r = 1; r <= 26; ++r) {
        d88test::Sector sector = d88test::MakeSector(0, 0, r, 0, Bytes(128, 0));
        sector.density = 0x40;
        twoHd.tracks[0].sectors.push_back(sector);
    }
    Opened basic2hd;
    OpenImage(d88test::BuildDisk(twoHd), {}, &basic2hd);
    EXPECT_EQ(basic2hd.status, Status::NotSupported);
    EXPECT_EQ(basic2hd.volume.fileSystem().evidence.back().kind, ProbeKind::N88TwoHdTrackZero);
}

TEST(N88Files, AMovedSystemTrackIsReadWhenGiven) {
    // The directory at cylinder 39, as one game disk was reported.
    N88Builder builder;
    builder.fat.assign(SectorSize, 0xFF);
    builder.systemTrack = 39 * 2;
    builder.ReserveSystemTrack();
    const Bytes expected = builder.Add({"GAME", "", 0x80, {4, 5}, 8});
    const Bytes image = builder.Build();
    Opened plain;
    OpenImage(image, {}, &plain);
    EXPECT_EQ(plain.volume.fileSystem().kind, Kind::None);
    Options options;
    options.systemCylinder = 39;
    options.systemHead = 0;
    Opened moved;
    OpenImage(image, options, &moved);
    ASSERT_EQ(moved.status, Status::Ok);
    ASSERT_EQ(moved.volume.fileSystem().kind, Kind::N88Basic);
    ASSERT_EQ(moved.volume.entries().size(), 1u);
    EXPECT_EQ(ReadOf(moved, 0), expected);
}

// One damaged form of a small N88-BASIC disk, and what must be said of it.
struct N88Damage {
    const char* what;
    std::function<void(N88Builder&)> damage;
    FindingKind kind;
    bool fileComplete;
    // Stored with the system track first and cut inside the file's last
    // cluster (track 6, stored eighth): its fourth sector is beyond the end.
    bool cut = false;
};

TEST(N88Files, DamageIsNamedAndMissingBytesAreZeros) {
    const std::vector<N88Damage> cases = {
        {"a loop", [](N88Builder& b) { b.fat[12] = 10; }, FindingKind::ChainLoop, false},
        {"past the disk", [](N88Builder& b) { b.fat[11] = 0xA5; }, FindingKind::ChainPastDisk,
         false},
        {"into a reserved cluster", [](N88Builder& b) { b.fat[11] = 74; },
         FindingKind::ChainReserved, false},
        {"into a free cluster", [](N88Builder& b) { b.fat[11] = 50; }, FindingKind::ChainFree,
         false},
        {"an unknown last code", [](N88Builder& b) { b.fat[12] = 0xC9; },
         FindingKind::LastCodeUnknown, false},
        {"crossing another file", [](N88Builder& b) { b.fat[21] = 11; }, FindingKind::ChainCrosses,
         true},
        {"a data sector missing",
         [](N88Builder& b) {
             b.flat.absentSectors.insert({5, 3});
         },
         FindingKind::SectorUnreadable, false},
        {"a data sector stored short",
         [](N88Builder& b) {
             b.flat.storedSize[{5, 3}] = 10;
         },
         FindingKind::SectorUnreadable, false},
        {"a data CRC error",
         [](N88Builder& b) {
             b.flat.status[{5, 3}] = 0xB0;
         },
         FindingKind::SectorFlagged, true},
        {"no data mark",
         [](N88Builder& b) {
             b.flat.status[{5, 3}] = 0xF0;
         },
         FindingKind::SectorFlagged, false},
        {"a deleted-data mark",
         [](N88Builder& b) {
             b.flat.deleted[{5, 3}] = 1;
         },
         FindingKind::SectorDeleted, true},
        {"a duplicated sector",
         [](N88Builder& b) {
             b.flat.duplicateBefore[{5, 3}] = Bytes(256, 1);
         },
         FindingKind::SectorDuplicated, true},
        {"the file cut by the end of the image", [](N88Builder&) {}, FindingKind::SectorUnreadable,
         false, true},
    };
    for (const N88Damage& each : cases) {
        SCOPED_TRACE(each.what);
        N88Builder builder;
        // File 0: clusters 10, 11, 12 (tracks 5 and 6); file 1: 20, 21.
        const Bytes first = builder.Add({"ONE", "", 0x80, {10, 11, 12}, 4});
        builder.Add({"TWO", "", 0x80, {20, 21}, 8});
        each.damage(builder);
        Bytes image = builder.Build();
        if (each.cut) {
            d88test::Disk disk = builder.flat.ToDisk();
            disk.storageOrder.push_back(37);
            for (int t = 0; t < 80; ++t) {
                if (t != 37) {
                    disk.storageOrder.push_back(t);
                }
            }
            image = d88test::BuildDisk(disk);
            const std::size_t record = 16 + 256;
            image.resize(688 + 7 * 16 * record + 3 * record);
        }
        Opened opened;
        OpenImage(image, {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        ASSERT_EQ(opened.volume.fileSystem().kind, Kind::N88Basic);
        const int which = each.kind == FindingKind::ChainCrosses ? 1 : 0;
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, which, &data), Status::Ok);
        EXPECT_TRUE(Has(data.findings, each.kind)) << Words(data.findings);
        EXPECT_EQ(data.complete, each.fileComplete) << Words(data.findings);
        // Check says the same from the headers alone.
        FileData checked;
        ASSERT_EQ(opened.volume.Check(opened.reader, which, &checked), Status::Ok);
        EXPECT_TRUE(checked.bytes.empty());
        EXPECT_EQ(checked.complete, data.complete);
        EXPECT_EQ(Words(checked.findings), Words(data.findings));
        if (each.fileComplete || each.kind == FindingKind::SectorUnreadable ||
            each.kind == FindingKind::SectorFlagged) {
            // Damage to a sector leaves the length as the chain gives it.
            // Crossing: 20, 21, then file 0's 11 and 12 (4 sectors).
            ASSERT_EQ(data.bytes.size(), which == 0 ? first.size() : 28 * 256u);
        }
        const auto third = [](const Bytes& bytes) {
            return Bytes(bytes.begin() + 2 * 256, bytes.begin() + 3 * 256);
        };
        if (each.kind == FindingKind::SectorUnreadable && !each.cut) {
            // The sector's bytes are zeros (past what a short one stores);
            // the rest are the file's.
            Bytes expected = first;
            const std::size_t kept = builder.flat.storedSize.empty() ? 0 : 10;
            std::fill(expected.begin() + 2 * 256 + static_cast<long>(kept),
                      expected.begin() + 3 * 256, std::uint8_t{0});
            EXPECT_EQ(data.bytes, expected);
        } else if (each.cut) {
            Bytes expected = first;
            std::fill(expected.begin() + 19 * 256, expected.end(), std::uint8_t{0});
            EXPECT_EQ(data.bytes, expected);
        } else if (each.kind == FindingKind::SectorDuplicated) {
            EXPECT_EQ(third(data.bytes), Bytes(256, 1));
        } else if (which == 0 && each.fileComplete) {
            EXPECT_EQ(data.bytes, first);
        }
    }
}

TEST(N88Files, TableDamageIsNamedAndAnotherCopyUsed) {
    N88Builder builder;
    const Bytes expected = builder.Add({"ONE", "", 0x80, {10, 11}, 4});
    builder.fatCopies[15] = builder.fat;
    builder.fatCopies[15][40] = 0xC1;
    builder.flat.absentSectors.insert({37, 14});
    Opened opened;
    OpenImage(builder.Build(), {}, &opened);
    ASSERT_EQ(opened.status, Status::Ok);
    ASSERT_EQ(opened.volume.fileSystem().kind, Kind::N88Basic);
    const auto& findings = opened.volume.findings();
    // R14 is missing: R15 is used, and R16 differs from it at cluster 40.
    EXPECT_TRUE(Has(findings, FindingKind::FatCopyUnreadable)) << Words(findings);
    ASSERT_TRUE(Has(findings, FindingKind::FatCopiesDiffer)) << Words(findings);
    for (const Finding& finding : findings) {
        if (finding.kind == FindingKind::FatCopiesDiffer) {
            EXPECT_EQ(finding.value, 2);
            EXPECT_EQ(finding.cluster, 40);
            EXPECT_EQ(finding.other, 1);
        }
    }
    EXPECT_TRUE(opened.volume.complete()) << Words(findings);
    EXPECT_EQ(ReadOf(opened, 0), expected);

    // A directory sector missing: its entries are left out, and said so.
    N88Builder lost;
    lost.Add({"ONE", "", 0x80, {10}, 1});
    lost.flat.absentSectors.insert({37, 1});
    Opened without;
    OpenImage(lost.Build(), {}, &without);
    ASSERT_EQ(without.status, Status::Ok);
    EXPECT_TRUE(without.volume.entries().empty());
    EXPECT_FALSE(without.volume.complete());
    EXPECT_TRUE(Has(without.volume.findings(), FindingKind::SectorUnreadable));
}

// ---------------------------------------------------------------------------
// FAT12 disks made by mtools.

struct Geometry {
    const char* name;
    int cylinders;
    int sectorsPerTrack;
    int n;
    std::uint8_t media;
    std::vector<std::string> format;
};

const std::vector<Geometry>& Geometries() {
    static const std::vector<Geometry> all = {
        {"1.23 MB",
         77,
         8,
         3,
         0x20,
         {"-T", "1232", "-h", "2", "-s", "8", "-M", "1024", "-r", "6", "-c", "1", "-m", "0xfe",
          "-L", "2", "-R", "1"}},
        {"1.44 MB", 80, 18, 2, 0x20, {"-f", "1440"}},
        {"720 KB", 80, 9, 2, 0x10, {"-f", "720"}},
        // The PC-9801's 640 KB format: read by its parameter block (its
        // values without one are not published).
        {"640 KB", 80, 8, 2, 0x10, {"-t", "80", "-h", "2", "-s", "8"}},
    };
    return all;
}

bool HaveMtools() {
#ifdef _WIN32
    // mtools runs on the build machine, not under wine.
    return false;
#else
    return std::system("command -v mformat >/dev/null 2>&1 && command -v mdir >/dev/null 2>&1") ==
           0;
#endif
}

std::string Run(const d88test::TempDir& work, const std::vector<std::string>& arguments) {
    const auto result = d88test::RunProcess("/usr/bin/env", arguments, work.path());
    EXPECT_EQ(result.exitStatus, 0) << arguments[0] << ": " << result.err;
    return result.out;
}

// The flat image's sectors as a D88 disk: track C x 2 + H, R 1 to S.
Bytes WrapFlat(const Bytes& flat, const Geometry& geometry, FlatDisk* model = nullptr) {
    FlatDisk local;
    FlatDisk& disk = model != nullptr ? *model : local;
    disk.tracks = geometry.cylinders * 2;
    disk.sectorsPerTrack = geometry.sectorsPerTrack;
    disk.n = geometry.n;
    disk.media = geometry.media;
    const std::size_t size = static_cast<std::size_t>(128 << geometry.n);
    for (int track = 0; track < disk.tracks; ++track) {
        for (int r = 1; r <= geometry.sectorsPerTrack; ++r) {
            const std::size_t at =
                (static_cast<std::size_t>(track) * geometry.sectorsPerTrack + (r - 1)) * size;
            disk.At(track, r).assign(flat.begin() + static_cast<long>(at),
                                     flat.begin() + static_cast<long>(at + size));
        }
    }
    return d88test::BuildDisk(disk.ToDisk());
}

// A disk of each geometry with files of several sizes, a subdirectory, a
// long name and an empty file; the flat image is left in work/disk.img.
Bytes MakeFatDisk(const d88test::TempDir& work, const Geometry& geometry) {
    const std::size_t bytes = static_cast<std::size_t>(geometry.cylinders) * 2 *
                              geometry.sectorsPerTrack * (128u << geometry.n);
    d88test::WriteFile(work.path() / "disk.img", Bytes(bytes, 0));
    std::vector<std::string> format = {"mformat", "-i", "disk.img"};
    format.insert(format.end(), geometry.format.begin(), geometry.format.end());
    format.push_back("::");
    Run(work, format);
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"HELLO.TXT", 6}, {"EMPTY.DAT", 0}, {"ONE.BIN", 1024}, {"BIG.BIN", 50000}};
    for (const auto& file : files) {
        Bytes content(file.second);
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<std::uint8_t>(i * 31 + file.first.size());
        }
        d88test::WriteFile(work.path() / file.first, content);
        Run(work, {"mcopy", "-i", "disk.img", file.first, "::" + file.first});
    }
    Run(work, {"mmd", "-i", "disk.img", "::SUB"});
    Run(work, {"mmd", "-i", "disk.img", "::SUB/DEEP"});
    Run(work, {"mcopy", "-i", "disk.img", "BIG.BIN", "::SUB/DEEP/INNER.BIN"});
    Run(work, {"mcopy", "-i", "disk.img", "HELLO.TXT", "::A long name.txt"});
    return WrapFlat(d88test::ReadFile(work.path() / "disk.img"), geometry);
}

// mdir's every path (files and directories), as "SUB/DEEP/INNER.BIN".
std::set<std::string> MtoolsPaths(const d88test::TempDir& work) {
    std::set<std::string> paths;
    std::istringstream lines(Run(work, {"mdir", "-i", "disk.img", "-/", "-b", "-a", "::"}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("::/", 0) != 0) {
            continue;
        }
        std::string path = line.substr(3);
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        paths.insert(path);
    }
    return paths;
}

TEST(Fat12Files, EveryNameSizeAndByteIsWhatMtoolsGives) {
    if (!HaveMtools()) {
        GTEST_SKIP() << "mtools is not installed (Debian: mtools)";
    }
    for (const Geometry& geometry : Geometries()) {
        SCOPED_TRACE(geometry.name);
        d88test::TempDir work;
        const Bytes image = MakeFatDisk(work, geometry);
        Opened opened;
        OpenImage(image, {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        const auto& fs = opened.volume.fileSystem();
        ASSERT_EQ(fs.kind, Kind::Fat12);
        EXPECT_EQ(fs.source, quendarix::d88files::Fat12Source::ParameterBlock);
        EXPECT_TRUE(opened.volume.complete()) << Words(opened.volume.findings());
        std::set<std::string> listed;
        std::set<std::string> longNames;
        for (std::size_t i = 0; i < opened.volume.entries().size(); ++i) {
            const Entry& entry = opened.volume.entries()[i];
            // mdir -b names a long-named file by its long name.
            const std::string path =
                entry.longName.empty()
                    ? entry.path
                    : (entry.parent < 0
                           ? entry.longName
                           : opened.volume.entries()[static_cast<std::size_t>(entry.parent)].path +
                                 "/" + entry.longName);
            listed.insert(path);
            if (entry.directory) {
                continue;
            }
            FileData data;
            ASSERT_EQ(opened.volume.Read(opened.reader, static_cast<int>(i), &data), Status::Ok);
            EXPECT_TRUE(data.complete) << path << ": " << Words(data.findings);
            const auto typed = d88test::RunProcess(
                "/usr/bin/env", {"mtype", "-i", "disk.img", "::" + entry.path}, work.path());
            ASSERT_EQ(typed.exitStatus, 0) << typed.err;
            EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), typed.out) << path;
            EXPECT_EQ(static_cast<std::size_t>(entry.size), typed.out.size()) << path;
        }
        EXPECT_EQ(listed, MtoolsPaths(work));
        EXPECT_NE(opened.volume.Find("sub/deep/inner.bin"), -1);
        EXPECT_NE(opened.volume.Find("ALONGN~1.TXT"), -1);
    }
}

TEST(Fat12Files, WithoutAParameterBlockTheGeometryAndMediaByteDecide) {
    if (!HaveMtools()) {
        GTEST_SKIP() << "mtools is not installed (Debian: mtools)";
    }
    for (const Geometry& geometry : Geometries()) {
        SCOPED_TRACE(geometry.name);
        d88test::TempDir work;
        MakeFatDisk(work, geometry);
        Bytes flat = d88test::ReadFile(work.path() / "disk.img");
        if (geometry.sectorsPerTrack == 8 && geometry.n == 2) {
            // Without a parameter block the 640 KB format is not read as
            // FAT12: its values are not published.
            std::fill(flat.begin() + 11, flat.begin() + 62, std::uint8_t{0});
            Opened unknown;
            OpenImage(WrapFlat(flat, geometry), {}, &unknown);
            EXPECT_EQ(unknown.volume.fileSystem().kind, Kind::None);
            Options forced;
            forced.kind = Options::Force::Fat12;
            Opened refused;
            OpenImage(WrapFlat(flat, geometry), forced, &refused);
            EXPECT_EQ(refused.status, Status::NotSupported);
            continue;
        }
        // A zeroed parameter block, as many PC-9801 game disks have.
        std::fill(flat.begin() + 11, flat.begin() + 62, std::uint8_t{0});
        Opened opened;
        OpenImage(WrapFlat(flat, geometry), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        const auto& fs = opened.volume.fileSystem();
        ASSERT_EQ(fs.kind, Kind::Fat12);
        EXPECT_EQ(fs.source, quendarix::d88files::Fat12Source::Geometry);
        const int index = opened.volume.Find("SUB/DEEP/INNER.BIN");
        ASSERT_NE(index, -1);
        const auto typed = d88test::RunProcess(
            "/usr/bin/env", {"mtype", "-i", "disk.img", "::SUB/DEEP/INNER.BIN"}, work.path());
        const Bytes bytes = ReadOf(opened, index);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), typed.out);
    }
}

TEST(Fat12Files, DamageIsNamed) {
    if (!HaveMtools()) {
        GTEST_SKIP() << "mtools is not installed (Debian: mtools)";
    }
    const Geometry& geometry = Geometries()[0];
    d88test::TempDir work;
    MakeFatDisk(work, geometry);
    const Bytes flat = d88test::ReadFile(work.path() / "disk.img");
    Opened clean;
    OpenImage(WrapFlat(flat, geometry), {}, &clean);
    ASSERT_EQ(clean.status, Status::Ok);
    const int big = clean.volume.Find("BIG.BIN");
    ASSERT_NE(big, -1);
    const Entry bigEntry = clean.volume.entries()[static_cast<std::size_t>(big)];
    const Bytes bigBytes = ReadOf(clean, big);
    ASSERT_GE(bigEntry.chain.size(), 3u);
    const int second = bigEntry.chain[1];
    // FAT copy 1 holds entries at 1024 + cluster * 1.5 (1.23 MB: one
    // reserved sector of 1024 bytes).
    auto setEntry = [](Bytes& image, std::size_t fatStart, int cluster, int value) {
        const std::size_t at = fatStart + static_cast<std::size_t>(cluster) * 3 / 2;
        if ((cluster & 1) != 0) {
            image[at] = static_cast<std::uint8_t>((image[at] & 0x0F) | ((value & 0x0F) << 4));
            image[at + 1] = static_cast<std::uint8_t>(value >> 4);
        } else {
            image[at] = static_cast<std::uint8_t>(value & 0xFF);
            image[at + 1] = static_cast<std::uint8_t>((image[at + 1] & 0xF0) | (value >> 8));
        }
    };
    {
        SCOPED_TRACE("a loop in both copies");
        Bytes looped = flat;
        setEntry(looped, 1024, second, bigEntry.chain[0]);
        setEntry(looped, 1024 + 2048, second, bigEntry.chain[0]);
        Opened opened;
        OpenImage(WrapFlat(looped, geometry), {}, &opened);
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, big, &data), Status::Ok);
        EXPECT_TRUE(Has(data.findings, FindingKind::ChainLoop)) << Words(data.findings);
        EXPECT_FALSE(data.complete);
        EXPECT_EQ(data.bytes, Bytes(bigBytes.begin(), bigBytes.begin() + 2048));
    }
    {
        SCOPED_TRACE("the first FAT copy's sector missing: the second is used");
        FlatDisk model;
        WrapFlat(flat, geometry, &model);
        model.absentSectors.insert({0, 2});
        Opened opened;
        OpenImage(d88test::BuildDisk(model.ToDisk()), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        EXPECT_TRUE(Has(opened.volume.findings(), FindingKind::FatCopyUnreadable));
        EXPECT_TRUE(opened.volume.complete()) << Words(opened.volume.findings());
        EXPECT_EQ(ReadOf(opened, opened.volume.Find("BIG.BIN")), bigBytes);
    }
    {
        SCOPED_TRACE("a FAT sector missing from both copies: named with the first copy's");
        FlatDisk model;
        WrapFlat(flat, geometry, &model);
        model.absentSectors.insert({0, 2});
        model.absentSectors.insert({0, 4});
        Opened opened;
        OpenImage(d88test::BuildDisk(model.ToDisk()), {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        EXPECT_FALSE(opened.volume.complete());
        bool named = false;
        for (const Finding& finding : opened.volume.findings()) {
            if (finding.kind == FindingKind::SectorUnreadable && finding.area == Area::Fat) {
                EXPECT_EQ(finding.sector.r, 2) << Words(opened.volume.findings());
                named = true;
            }
        }
        EXPECT_TRUE(named) << Words(opened.volume.findings());
        EXPECT_TRUE(Has(opened.volume.findings(), FindingKind::FatCopyUnreadable));
        // Every entry of that FAT sector reads as free: the chains end.
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, opened.volume.Find("BIG.BIN"), &data),
                  Status::Ok);
        EXPECT_FALSE(data.complete);
    }
    {
        SCOPED_TRACE("the copies differ: the first is used, the difference named");
        Bytes differing = flat;
        setEntry(differing, 1024 + 2048, second, 0xFF7);
        Opened opened;
        OpenImage(WrapFlat(differing, geometry), {}, &opened);
        ASSERT_TRUE(Has(opened.volume.findings(), FindingKind::FatCopiesDiffer));
        EXPECT_EQ(ReadOf(opened, big), bigBytes);
    }
    {
        SCOPED_TRACE("a chain that ends early");
        Bytes early = flat;
        setEntry(early, 1024, second, 0xFFF);
        setEntry(early, 1024 + 2048, second, 0xFFF);
        Opened opened;
        OpenImage(WrapFlat(early, geometry), {}, &opened);
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, big, &data), Status::Ok);
        EXPECT_TRUE(Has(data.findings, FindingKind::ChainEndsEarly)) << Words(data.findings);
        EXPECT_FALSE(data.complete);
        EXPECT_EQ(data.bytes, Bytes(bigBytes.begin(), bigBytes.begin() + 2048));
    }
    {
        SCOPED_TRACE("the image cut inside the file: what is left is read, the rest named");
        Bytes image = WrapFlat(flat, geometry);
        // BIG.BIN's second cluster is linear sector 11 + (cluster - 2): the
        // image ends 100 bytes into its data.
        const std::size_t record = 16 + 1024;
        const std::size_t at = 688 + static_cast<std::size_t>(11 + second - 2) * record + 16 + 100;
        image.resize(at);
        Opened opened;
        OpenImage(image, {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, big, &data), Status::Ok);
        EXPECT_FALSE(data.complete);
        ASSERT_TRUE(Has(data.findings, FindingKind::SectorUnreadable)) << Words(data.findings);
        ASSERT_EQ(data.bytes.size(), bigBytes.size());
        // Each cluster keeps what lies before the cut, zeros after it.
        Bytes expected = bigBytes;
        for (std::size_t i = 0; i < bigEntry.chain.size(); ++i) {
            const std::size_t start =
                688 + static_cast<std::size_t>(11 + bigEntry.chain[i] - 2) * record + 16;
            const std::size_t kept = at <= start ? 0 : std::min<std::size_t>(at - start, 1024);
            for (std::size_t b = kept; b < 1024 && i * 1024 + b < expected.size(); ++b) {
                expected[i * 1024 + b] = 0;
            }
        }
        EXPECT_EQ(data.bytes, expected);
        EXPECT_TRUE(Contains(Words(data.findings), "is cut by the end of the image"))
            << Words(data.findings);
    }
    {
        SCOPED_TRACE("a data sector missing: zeros, named with its sector");
        FlatDisk model;
        WrapFlat(flat, geometry, &model);
        // The file's second cluster: linear sector 11 + (cluster - 2).
        const int linear = 11 + second - 2;
        const int track = linear / 8;
        const int r = linear % 8 + 1;
        model.absentSectors.insert({track, r});
        Opened opened;
        OpenImage(d88test::BuildDisk(model.ToDisk()), {}, &opened);
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, big, &data), Status::Ok);
        ASSERT_TRUE(Has(data.findings, FindingKind::SectorUnreadable));
        EXPECT_FALSE(data.complete);
        Bytes expected = bigBytes;
        std::fill(expected.begin() + 1024, expected.begin() + 2048, std::uint8_t{0});
        EXPECT_EQ(data.bytes, expected);
        for (const Finding& finding : data.findings) {
            if (finding.kind == FindingKind::SectorUnreadable) {
                EXPECT_EQ(finding.sector.track, track);
                EXPECT_EQ(finding.sector.r, r);
                EXPECT_EQ(finding.area, Area::FileData);
            }
        }
    }
}

TEST(FilesLibrary, AnImplausibleParameterBlockIsNamedAndTheGeometryDecides) {
    using quendarix::d88files::ParameterField;
    // The boot sector's data: after the disk header and its record header.
    constexpr std::size_t Boot = 688 + 16;
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        ParameterField field;
    };
    const std::vector<Case> cases = {
        {"bytes per sector not a power of two", 11, {0xE8, 0x03}, ParameterField::BytesPerSector},
        {"bytes per sector not the sector's", 11, {0x00, 0x02}, ParameterField::SectorSize},
        {"sectors per cluster 3", 13, {3}, ParameterField::SectorsPerCluster},
        {"no reserved sector", 14, {0, 0}, ParameterField::ReservedSectors},
        {"no FAT", 16, {0}, ParameterField::FatCount},
        {"five FATs", 16, {5}, ParameterField::FatCount},
        {"no root entries", 17, {0, 0}, ParameterField::RootEntries},
        {"no sectors", 19, {0, 0}, ParameterField::TotalSectors},
        {"a media byte 0x12", 21, {0x12}, ParameterField::MediaByte},
        {"a FAT too small for the clusters", 22, {1, 0}, ParameterField::SectorsPerFat},
        {"areas past the total", 19, {10, 0}, ParameterField::Layout},
    };
    const Bytes good = d88test::Fat12Disk({{"HELLO   TXT", 0x20, {2}, 6}});
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        Bytes image = good;
        std::copy(each.bytes.begin(), each.bytes.end(),
                  image.begin() + static_cast<long>(Boot + each.offset));
        Opened opened;
        OpenImage(image, {}, &opened);
        ASSERT_EQ(opened.status, Status::Ok);
        const auto& fs = opened.volume.fileSystem();
        // The 1.23 MB geometry and the FAT's media byte still show FAT12.
        ASSERT_EQ(fs.kind, Kind::Fat12);
        EXPECT_EQ(fs.source, quendarix::d88files::Fat12Source::Geometry);
        bool named = false;
        for (const auto& probe : fs.evidence) {
            if (probe.kind == ProbeKind::NoParameterBlock) {
                EXPECT_EQ(probe.field, static_cast<int>(each.field));
                named = true;
            }
        }
        EXPECT_TRUE(named);
        ASSERT_EQ(opened.volume.entries().size(), 1u);
        EXPECT_EQ(opened.volume.entries()[0].name, "HELLO.TXT");
    }
}

TEST(FilesLibrary, AChainNeverCoversMoreThanTheDiskSpans) {
    // A file of 1,199 clusters on a disk whose size field says 100 KiB: the
    // chain stops where it would pass the disk's bytes, named.
    std::vector<int> clusters;
    for (int cluster = 2; cluster <= 1200; ++cluster) {
        clusters.push_back(cluster);
    }
    Bytes image = d88test::Fat12Disk({{"BIG     BIN", 0x20, clusters, 1199u * 1024}});
    const std::uint32_t size = 100 * 1024;
    for (int b = 0; b < 4; ++b) {
        image[0x1C + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(size >> (8 * b));
    }
    Opened opened;
    OpenImage(image, {}, &opened);
    ASSERT_EQ(opened.status, Status::Ok);
    ASSERT_EQ(opened.volume.fileSystem().kind, Kind::Fat12);
    ASSERT_EQ(opened.volume.entries().size(), 1u);
    EXPECT_EQ(opened.volume.entries()[0].chain.size(), 101u);
    FileData data;
    ASSERT_EQ(opened.volume.Read(opened.reader, 0, &data), Status::Ok);
    EXPECT_TRUE(Has(data.findings, FindingKind::ChainPastDisk)) << Words(data.findings);
    EXPECT_FALSE(data.complete);
    EXPECT_EQ(data.bytes.size(), 101u * 1024);
}

TEST(FilesLibrary, HostileImagesEndWithinBounds) {
    // A FAT that is one loop through every cluster, and 192 entries on it:
    // listing and reading end, each file within the disk's clusters.
    N88Builder builder;
    for (int c = 0; c < 160; ++c) {
        builder.fat[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((c + 1) % 160);
    }
    builder.fat[74] = 0xFE;
    builder.fat[75] = 0xFE;
    for (int i = 0; i < 192; ++i) {
        builder.PutEntry("L", "", 0x80, i % 160);
    }
    const Bytes image = builder.Build();
    Opened opened;
    OpenImage(image, {}, &opened);
    ASSERT_EQ(opened.status, Status::Ok);
    for (int i = 0; i < static_cast<int>(opened.volume.entries().size()); ++i) {
        FileData data;
        ASSERT_EQ(opened.volume.Read(opened.reader, i, &data), Status::Ok);
        EXPECT_LE(data.bytes.size(), 160u * 8 * 256);
    }
    EXPECT_FALSE(opened.volume.complete());
    // A volume reads only through a reader on its own disk.
    N88Builder one;
    one.Add({"A", "", 0x80, {10}, 1});
    const Bytes disk = one.Build();
    Bytes two = disk;
    two.insert(two.end(), disk.begin(), disk.end());
    Opened both;
    OpenImage(two, {}, &both);
    ASSERT_EQ(both.status, Status::Ok);
    ASSERT_TRUE(both.reader.SelectDisk(1));
    FileData other;
    EXPECT_EQ(both.volume.Read(both.reader, 0, &other), Status::BadArgument);
    ASSERT_TRUE(both.reader.SelectDisk(0));
    EXPECT_EQ(both.volume.Read(both.reader, 0, &other), Status::Ok);
    // Opened again with no disk selected: no disk, not a wrong one.
    ASSERT_TRUE(both.reader.OpenMemory(both.image.data(), both.image.size()));
    EXPECT_EQ(both.volume.Read(both.reader, 0, &other), Status::NoDisk);
    // Not a disk: no volume, no crash.
    Volume volume;
    D88Reader closed;
    EXPECT_EQ(volume.Open(closed, {}), Status::NoDisk);
    FileData data;
    EXPECT_EQ(volume.Read(closed, 0, &data), Status::NoDisk);
}

}  // namespace
