// Disks with file systems built in code for the tests and the fuzzer: a
// flat model of a disk's sectors, and N88-BASIC disks laid out as the
// format's facts give them (both cluster orders).
#ifndef QUENDARIX_TESTS_FILE_SYSTEM_IMAGES_H
#define QUENDARIX_TESTS_FILE_SYSTEM_IMAGES_H

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d88_image_builder.h"

namespace d88test {

constexpr int SectorSize = 256;

// A flat model of a disk: sectors by (track, R), every one of 256 bytes
// unless set otherwise; tracks and sectors can be left out.
struct FlatDisk {
    int tracks = 80;
    int sectorsPerTrack = 16;
    int n = 1;
    std::uint8_t media = 0x00;
    std::map<std::pair<int, int>, Bytes> sectors;
    std::set<int> absentTracks;
    std::set<std::pair<int, int>> absentSectors;
    // (track, R) -> status byte, deleted mark, extra copies, stored size.
    std::map<std::pair<int, int>, int> status;
    std::map<std::pair<int, int>, int> deleted;
    std::map<std::pair<int, int>, Bytes> duplicateBefore;
    std::map<std::pair<int, int>, int> storedSize;

    Bytes& At(int track, int r) {
        Bytes& bytes = sectors[{track, r}];
        if (bytes.empty()) {
            bytes.assign(static_cast<std::size_t>(128 << n), 0xE5);
        }
        return bytes;
    }

    Disk ToDisk() {
        Disk disk;
        disk.mediaType = media;
        for (int track = 0; track < tracks; ++track) {
            if (absentTracks.count(track) != 0) {
                continue;
            }
            Track built;
            for (int r = 1; r <= sectorsPerTrack; ++r) {
                if (absentSectors.count({track, r}) != 0) {
                    continue;
                }
                const auto key = std::make_pair(track, r);
                if (duplicateBefore.count(key) != 0) {
                    built.sectors.push_back(
                        MakeSector(track / 2, track % 2, r, n, duplicateBefore[key]));
                }
                Sector sector = MakeSector(track / 2, track % 2, r, n, At(track, r));
                if (status.count(key) != 0) {
                    sector.status = static_cast<std::uint8_t>(status[key]);
                }
                if (deleted.count(key) != 0) {
                    sector.deletedMark = 0x10;
                }
                if (storedSize.count(key) != 0) {
                    sector.data.resize(static_cast<std::size_t>(storedSize[key]));
                }
                built.sectors.push_back(sector);
            }
            disk.tracks[track] = built;
        }
        return disk;
    }
};

// N88-BASIC, built from the facts: the system track C18 H1 (2D) or C40 H0
// (2DD); directory R1-12, ID R13, FAT R14-16; one FAT byte per cluster, 0xFF
// free, 0xFE reserved, 0xC0 + n the last cluster with n sectors used.

enum class Order { A, B };

// The sectors (track, R) of cluster c, as the facts give each reading.
inline std::vector<std::pair<int, int>> ClusterPlaces(int c, int clusterSectors, Order order) {
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < clusterSectors; ++i) {
        if (clusterSectors == 16) {
            places.push_back({c, i + 1});
        } else if (order == Order::A) {
            places.push_back({c / 2, (c % 2) * 8 + i + 1});
        } else {
            const int cylinder = c / 4;
            const int j = c % 4;
            places.push_back({cylinder * 2 + j % 2, (j / 2) * 8 + i + 1});
        }
    }
    return places;
}

struct N88File {
    std::string name;  // 6 bytes, space padded here
    std::string extension;
    int attribute = 0x80;
    std::vector<int> clusters;
    int lastSectors = 1;
};

class N88Builder {
public:
    explicit N88Builder(bool twoDD = false, Order clusterOrder = Order::A) : order(clusterOrder) {
        if (twoDD) {
            flat.media = 0x10;
            flat.tracks = 160;
            clusterSectors = 16;
            systemTrack = 80;
        }
        fat.assign(SectorSize, 0xFF);
        directory.assign(12 * SectorSize, 0xFF);
        ReserveSystemTrack();
    }

    void ReserveSystemTrack() {
        if (clusterSectors == 16) {
            fat[static_cast<std::size_t>(systemTrack)] = 0xFE;
        } else if (order == Order::A) {
            fat[static_cast<std::size_t>(systemTrack * 2)] = 0xFE;
            fat[static_cast<std::size_t>(systemTrack * 2 + 1)] = 0xFE;
        } else {
            const int first = (systemTrack / 2) * 4 + systemTrack % 2;
            fat[static_cast<std::size_t>(first)] = 0xFE;
            fat[static_cast<std::size_t>(first + 2)] = 0xFE;
        }
    }

    // Adds a file whose sectors hold a pattern of its own; returns its bytes.
    Bytes Add(const N88File& file) {
        Bytes content;
        for (std::size_t i = 0; i < file.clusters.size(); ++i) {
            const int c = file.clusters[i];
            const bool last = i + 1 == file.clusters.size();
            fat[static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(last ? 0xC0 + file.lastSectors : file.clusters[i + 1]);
            const auto places = ClusterPlaces(c, clusterSectors, order);
            const int used = last ? file.lastSectors : clusterSectors;
            for (int s = 0; s < clusterSectors; ++s) {
                Bytes& bytes = flat.At(places[static_cast<std::size_t>(s)].first,
                                       places[static_cast<std::size_t>(s)].second);
                for (int b = 0; b < SectorSize; ++b) {
                    bytes[static_cast<std::size_t>(b)] =
                        static_cast<std::uint8_t>(c * 7 + s * 13 + b + entries);
                }
                if (s < used) {
                    content.insert(content.end(), bytes.begin(), bytes.end());
                }
            }
        }
        PutEntry(file.name, file.extension, file.attribute,
                 file.clusters.empty() ? 0 : file.clusters.front());
        return content;
    }

    void PutEntry(const std::string& name, const std::string& extension, int attribute,
                  int cluster) {
        std::uint8_t* entry = directory.data() + static_cast<std::size_t>(entries) * 16;
        std::string padded = name;
        padded.resize(6, ' ');
        std::string ext = extension;
        ext.resize(3, ' ');
        std::copy(padded.begin(), padded.end(), entry);
        std::copy(ext.begin(), ext.end(), entry + 6);
        entry[9] = static_cast<std::uint8_t>(attribute);
        entry[10] = static_cast<std::uint8_t>(cluster);
        std::fill(entry + 11, entry + 16, std::uint8_t{0xFF});
        ++entries;
    }

    std::uint8_t* EntryBytes(int index) { return directory.data() + index * 16; }

    Bytes Build() {
        for (int r = 1; r <= 12; ++r) {
            Bytes& bytes = flat.At(systemTrack, r);
            std::copy(directory.begin() + (r - 1) * SectorSize, directory.begin() + r * SectorSize,
                      bytes.begin());
        }
        Bytes& id = flat.At(systemTrack, 13);
        std::fill(id.begin(), id.end(), std::uint8_t{0});
        const std::string text = "RUN\"START\"";
        std::copy(text.begin(), text.end(), id.begin() + 2);
        for (int r = 14; r <= 16; ++r) {
            Bytes& bytes = flat.At(systemTrack, r);
            const Bytes& copy = fatCopies.count(r) != 0 ? fatCopies[r] : fat;
            std::copy(copy.begin(), copy.end(), bytes.begin());
        }
        return BuildDisk(flat.ToDisk());
    }

    FlatDisk flat;
    Bytes fat;
    std::map<int, Bytes> fatCopies;
    Bytes directory;
    Order order;
    int clusterSectors = 8;
    int systemTrack = 37;
    int entries = 0;
};

struct Fat12File {
    std::string name;  // the 11 bytes of name and extension
    int attribute = 0x20;
    std::vector<int> clusters;
    std::uint32_t size = 0;
};

// A PC-9801 1.23 MB FAT12 disk (77 x 2 x 8 x 1024 bytes: one boot sector,
// two FATs of 2 sectors, 6 root directory sectors, clusters of one sector
// from linear sector 11) holding the files in its root directory.
inline Bytes Fat12Disk(const std::vector<Fat12File>& files) {
    constexpr int sectorSize = 1024;
    FlatDisk flat;
    flat.tracks = 154;
    flat.sectorsPerTrack = 8;
    flat.n = 3;
    flat.media = 0x20;
    auto linear = [&](int sector) -> Bytes& { return flat.At(sector / 8, sector % 8 + 1); };
    for (int sector = 0; sector < 154 * 8; ++sector) {
        Bytes& bytes = linear(sector);
        for (int i = 0; i < sectorSize; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sector + i);
        }
    }
    Bytes& boot = linear(0);
    const std::uint8_t parameters[] = {0xEB, 0x1C, 0x90, 'N',  'E',  'C',  ' ',  '2',
                                       '.',  '0',  '0',  0x00, 0x04, 0x01, 0x01, 0x00,
                                       0x02, 0xC0, 0x00, 0xD0, 0x04, 0xFE, 0x02, 0x00,
                                       0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(parameters), std::end(parameters), boot.begin());
    Bytes fat(2 * sectorSize, 0);
    auto put = [&](int cluster, int value) {
        const std::size_t at = static_cast<std::size_t>(cluster) * 3 / 2;
        if ((cluster & 1) != 0) {
            fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
            fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
        } else {
            fat[at] = static_cast<std::uint8_t>(value & 0xFF);
            fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | (value >> 8));
        }
    };
    put(0, 0xFFE);
    put(1, 0xFFF);
    Bytes root(6 * sectorSize, 0);
    for (std::size_t i = 0; i < files.size() && i < 192; ++i) {
        const Fat12File& file = files[i];
        for (std::size_t c = 0; c < file.clusters.size(); ++c) {
            put(file.clusters[c], c + 1 < file.clusters.size() ? file.clusters[c + 1] : 0xFFF);
        }
        std::uint8_t* entry = root.data() + i * 32;
        std::string name = file.name;
        name.resize(11, ' ');
        std::copy(name.begin(), name.end(), entry);
        entry[11] = static_cast<std::uint8_t>(file.attribute);
        const int first = file.clusters.empty() ? 0 : file.clusters.front();
        entry[26] = static_cast<std::uint8_t>(first & 0xFF);
        entry[27] = static_cast<std::uint8_t>(first >> 8);
        for (int b = 0; b < 4; ++b) {
            entry[28 + b] = static_cast<std::uint8_t>(file.size >> (8 * b));
        }
    }
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < 2; ++i) {
            Bytes& bytes = linear(1 + copy * 2 + i);
            std::copy(fat.begin() + i * sectorSize, fat.begin() + (i + 1) * sectorSize,
                      bytes.begin());
        }
    }
    for (int i = 0; i < 6; ++i) {
        Bytes& bytes = linear(5 + i);
        std::copy(root.begin() + i * sectorSize, root.begin() + (i + 1) * sectorSize,
                  bytes.begin());
    }
    return BuildDisk(flat.ToDisk());
}

}  // namespace d88test

#endif  // QUENDARIX_TESTS_FILE_SYSTEM_IMAGES_H
