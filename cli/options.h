// Options the programs take alike, on CLI11: indexes in plain words, lists
// of bytes (C,H,R,N), and the flat-image geometry flatten and unflatten
// share (--tracks, --sectors, --size-code, --track-geometry, --track0).
#ifndef QUENDARIX_CLI_OPTIONS_H
#define QUENDARIX_CLI_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/flat_geometry.h"

namespace quendarix {
namespace cli {

// Numbers from 0 to 255 parted by commas, exactly as many as there are
// fields. Returns false, the fields untouched, for anything else.
template <std::size_t Count>
bool ParseBytes(const std::string& text, int* const (&fields)[Count]) {
    constexpr int MaxByte = 255;
    int values[Count];
    std::size_t at = 0;
    for (std::size_t i = 0; i < Count; ++i) {
        const std::size_t end = text.find(',', at);
        const std::string field =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const bool last = i + 1 == Count;
        if (field.empty() || field.size() > 3 ||
            field.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(field) > MaxByte || last != (end == std::string::npos)) {
            return false;
        }
        values[i] = std::stoi(field);
        at = end + 1;
    }
    for (std::size_t i = 0; i < Count; ++i) {
        *fields[i] = values[i];
    }
    return true;
}

// A whole number from 0 to last, in plain words where it is not: CLI11's
// own ranges name a floating-point limit of 300 digits for a non-number.
CLI::Validator IndexUpTo(int last);

// "SxB": S sectors (1 to 255) of B bytes, B one of 128 << 0..7. Returns
// false for anything else.
bool ParseTrackLayout(const std::string& text, TrackLayout* layout);

// The geometry options as given, before they are checked.
struct FlatOptions {
    FlatRequest request;
    std::vector<std::string> trackGeometries;
    std::string trackZero;
};

// Adds --tracks, --sectors, --size-code, --track-geometry and --track0.
void AddFlatGeometryOptions(CLI::App* command, FlatOptions* options);

// Puts --track0 and each --track-geometry into the request's exceptions.
// Returns an empty text, or the words of the usage error.
std::string ResolveFlatGeometryOptions(FlatOptions* options);

}  // namespace cli
}  // namespace quendarix

#endif  // QUENDARIX_CLI_OPTIONS_H
