// The files library on disks with file systems, each damaged by the input:
// its first byte picks the disk and the options, the rest are patches (a
// 3-byte offset, a length byte, then the bytes). Detection, listing and
// reading every file must end, within the disk's bounds, without a fault.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

#include "file_system_images.h"

namespace {

using d88test::Bytes;

// The first input byte is reduced modulo the number of bases, so adding or reordering them changes
// what a saved input means. Beyond 15 bases, the quotient could no longer reach the bit worth 16.
std::vector<Bytes> MakeBases() {
    std::vector<Bytes> bases;
    d88test::N88Builder a;
    a.Add({"ONE", "BAS", 0x80, {10, 11, 12}, 4});
    a.Add({"TWO", "", 0x00, {20, 21}, 8});
    a.Add({"\xB1\xB2", "DAT", 0x10, {0, 1}, 1});
    bases.push_back(a.Build());
    d88test::N88Builder b(false, d88test::Order::B);
    b.Add({"ONE", "", 0x80, {76, 77}, 3});
    bases.push_back(b.Build());
    d88test::N88Builder twoDD(true);
    twoDD.Add({"BIG", "", 0x80, {10, 11}, 12});
    bases.push_back(twoDD.Build());
    bases.push_back(d88test::Fat12Disk({{"HELLO   TXT", 0x20, {2}, 6},
                                        {"BIG     BIN", 0x20, {3, 4, 5, 9}, 3500},
                                        {"SUB        ", 0x10, {6}, 0},
                                        {"EMPTY   DAT", 0x20, {}, 0}}));
    return bases;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Bytes> bases = MakeBases();
    if (size == 0) {
        return 0;
    }
    // A copy, because the bases are built once and shared by later runs, which must start from
    // undamaged disks.
    Bytes image = bases[data[0] % bases.size()];
    quendarix::d88files::Options options;
    // With four bases, a first byte of 53 picks base 1 and leaves choice 13: kind 1, erased on,
    // heads alternating, cluster size left alone.
    const int choice = data[0] / static_cast<int>(bases.size());
    options.kind = static_cast<quendarix::d88files::Options::Force>(choice % 3);
    options.erased = (choice & 4) != 0;
    if ((choice & 8) != 0) {
        options.order = quendarix::d88files::Options::Order::HeadsAlternate;
    }
    if ((choice & 16) != 0) {
        options.clusterSectors = 16;
    }
    std::size_t at = 1;
    // The bytes 10 00 00 02 AA BB (hex) put AA BB at offset 16. Fewer than four bytes left over
    // cannot form a patch header and are ignored.
    while (at + 4 <= size) {
        const std::size_t offset =
            (data[at] | (data[at + 1] << 8) | (static_cast<std::size_t>(data[at + 2]) << 16)) %
            image.size();
        // The loop condition keeps this subtraction from wrapping below zero.
        const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
        at += 4;
        for (std::size_t i = 0; i < length && offset + i < image.size(); ++i) {
            image[offset + i] = data[at + i];
        }
        // Steps over the whole patch even where the image's end cut it short, so the next header
        // is read from the right place.
        at += length;
    }
    quendarix::D88Reader reader;
    if (!reader.OpenMemory(image.data(), image.size()) || !reader.SelectDisk(0)) {
        return 0;
    }
    quendarix::d88files::Volume volume;
    if (volume.Open(reader, options) != quendarix::d88files::Status::Ok) {
        return 0;
    }
    char words[quendarix::d88files::MaxFormattedText];
    for (const auto& finding : volume.findings()) {
        quendarix::d88files::FormatFinding(finding, words, sizeof words);
    }
    for (const auto& probe : volume.fileSystem().evidence) {
        quendarix::d88files::FormatProbe(probe, words, sizeof words);
    }
    const auto& fs = volume.fileSystem();
    // Converting each factor first makes the product a size_t one. A cluster chain followed in
    // circles would grow past this limit.
    const std::size_t limit = static_cast<std::size_t>(fs.clusterCount) *
                              static_cast<std::size_t>(fs.clusterSectors) *
                              static_cast<std::size_t>(fs.sectorSize);
    for (std::size_t i = 0; i < volume.entries().size(); ++i) {
        quendarix::d88files::FileData file;
        if (volume.Read(reader, static_cast<int>(i), &file) != quendarix::d88files::Status::Ok) {
            continue;
        }
        if (file.bytes.size() > limit) {
            std::abort();
        }
        // Find need not return i itself, as damage can give two entries the same path.
        if (volume.Find(volume.entries()[i].path) < 0 && !volume.entries()[i].erased) {
            std::abort();
        }
    }
    return 0;
}
