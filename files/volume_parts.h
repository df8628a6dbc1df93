// The parts of a volume each file system fills: detection, the tables and
// directories, and where a cluster's sectors lie.
#ifndef QUENDARIX_FILES_VOLUME_PARTS_H
#define QUENDARIX_FILES_VOLUME_PARTS_H

#include <cstdint>
#include <vector>

#include <quendarix/d88_files.h>
#include <quendarix/d88_reader.h>

#include "sector_source.h"

namespace quendarix {
namespace d88files {

struct VolumeParts {
    FileSystem& fs;
    std::vector<Entry>& entries;
    std::vector<Finding>& findings;
    std::vector<int>& table;
    // The bytes the disk spans, as its size field says.
    std::int64_t diskBytes;
};

// N88-BASIC's layouts: the PC-8801 2D disk and the PC-9801 2DD one.
enum class N88Layout { TwoD, TwoDD };

// Sets fs for the layout, with the options' overrides; false when an
// override does not fit (a cluster size the tracks cannot hold, reading B
// where a cluster is not half a track, a system track outside 0 to 163).
bool ConfigureN88(N88Layout layout, const Options& options, FileSystem* fs);
// Looks at the system track and its FAT, adds what it saw to fs->evidence
// and decides the cluster order; true when they show N88-BASIC.
bool ProbeN88(SectorSource& source, const Options& options, FileSystem* fs);
void OpenN88(SectorSource& source, const Options& options, VolumeParts& parts);

// Looks for FAT12 (a parameter block, or a known geometry with its media
// byte in the FAT) and sets fs; true when found. NotSupported in *status
// when forced and no layout is known.
bool ProbeFat12(D88Reader& reader, Walks& walks, bool forced, FileSystem* fs, Status* status);
void OpenFat12(SectorSource& source, const Options& options, VolumeParts& parts);

// The sectors an N88-BASIC last-cluster code says are used (0xC0 + n, n
// from 1 to the cluster's sectors); 0 for any other FAT value.
int N88LastClusterSectors(int value, int clusterSectors) noexcept;

void N88ClusterSectors(const FileSystem& fs, int cluster, int count,
                       std::vector<SectorAt>* sectors);
void Fat12ClusterSectors(const FileSystem& fs, int cluster, std::vector<SectorAt>* sectors);

// The sectors of `cluster` in order (N88-BASIC: `count` of them from its
// first; FAT12: all of it).
void ClusterSectors(const FileSystem& fs, int cluster, int count, std::vector<SectorAt>* sectors);

// Detect, its walks of the disk kept in `walks` for the volume it opens.
Status DetectWith(D88Reader& reader, const Options& options, FileSystem* fs, Walks& walks);

// The size code of the first record of `track` with R = r of the track's
// own C and H; -1 when none.
int SizeCodeOf(D88Reader& reader, int track, int r);

// Adds a finding.
void Note(std::vector<Finding>* findings, FindingKind kind, Area area, int entry, int cluster,
          int value, int other, bool damaging);

}  // namespace d88files
}  // namespace quendarix

#endif  // QUENDARIX_FILES_VOLUME_PARTS_H
