// A list of edits applied to a loaded image and to a plain model of its
// records side by side; after saving and loading again, the image must
// hold what the model says. The fuzzer and a seeded test both run it.
#ifndef QUENDARIX_TESTS_EDIT_SEQUENCE_H
#define QUENDARIX_TESTS_EDIT_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace d88test {

// The first byte picks a base image (or, past the built ones, the next two
// bytes give the length of a raw image that follows); the rest is the
// edits. Returns an empty text when the saved image holds what the model
// says, else what differs.
std::string RunEditSequence(const std::uint8_t* data, std::size_t size);

}  // namespace d88test

#endif  // QUENDARIX_TESTS_EDIT_SEQUENCE_H
