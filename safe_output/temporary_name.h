// The part of a temporary file's name that stands for its output: the
// output's own name where ".quendarix-NAME-old-" and the random letters fit
// in a file name of 255 bytes (or UTF-16 units), else its first bytes
// (whole UTF-8 characters), "~" and eight hex digits of a hash of the whole
// name. A name's stem is the same in every run, so that a later run finds
// what a stopped one left; two long names that share their first bytes get
// different stems but by a 1 in 2^32 chance.
#ifndef QUENDARIX_SAFE_OUTPUT_TEMPORARY_NAME_H
#define QUENDARIX_SAFE_OUTPUT_TEMPORARY_NAME_H

#include <cstddef>

namespace quendarix {

// ".quendarix-" (11), the stem, "-old" (4), "-" and at most 8 letters: 254.
constexpr std::size_t MaxStemBytes = 230;

// Writes the stem of `output` into stem (MaxStemBytes + 1 bytes, NUL
// included).
void TemporaryStem(const char* output, char* stem) noexcept;

}  // namespace quendarix

#endif  // QUENDARIX_SAFE_OUTPUT_TEMPORARY_NAME_H
