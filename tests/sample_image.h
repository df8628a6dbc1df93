// The sample image shipped in samples/: a double-sided disk of 44 tracks of
// 16 sectors of 256 bytes, each sector filled with text that names it.
#ifndef QUENDARIX_TESTS_SAMPLE_IMAGE_H
#define QUENDARIX_TESTS_SAMPLE_IMAGE_H

#include "d88_image_builder.h"

namespace d88test {

constexpr int SampleTrackCount = 44;

// Text of a sample sector: "track 02 C=1 H=0 R=1 N=1\n" repeated to 256 bytes.
Bytes SampleSectorData(int track, int r);
Bytes SampleImage();

}  // namespace d88test

#endif  // QUENDARIX_TESTS_SAMPLE_IMAGE_H
