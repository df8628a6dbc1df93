/*
 * Checks and reads the option texts the programs share and turns them into a flat-image request.
 * AddFlatGeometryOptions binds the options to a FlatOptions, which CLI11 fills while it parses, so
 * that object must live until parsing is over. ResolveFlatGeometryOptions comes after the parse:
 * it passes the raw texts through ParseTrackLayout and appends the results to the request's
 * exceptions, so a second call would append them again.
 */
#include "cli/options.h"

namespace quendarix {
namespace cli {

CLI::Validator IndexUpTo(int last) {
    return CLI::Validator(
        [last](std::string& text) -> std::string {
            // At most ten digits get as far as stoll, so the conversion cannot overflow; a sign, a
            // blank or an empty text fails here too.
            const bool digits = !text.empty() && text.size() <= 10 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoll(text) > last) {
                return "takes a number from 0 to " + std::to_string(last) + ", not " + text;
            }
            return std::string();
        },
        "0.." + std::to_string(last));
}

bool ParseTrackLayout(const std::string& text, TrackLayout* layout) {
    const std::size_t x = text.find('x');
    // Up to three digits before the x and five after it keep both stoi calls below in range.
    if (x == std::string::npos || x == 0 || x > 3 || text.size() - x - 1 > 5 ||
        text.find_first_not_of("0123456789x") != std::string::npos ||
        text.find('x', x + 1) != std::string::npos || x + 1 == text.size()) {
        return false;
    }
    const int sectors = std::stoi(text.substr(0, x));
    const int bytes = std::stoi(text.substr(x + 1));
    for (int n = 0; n <= MaxFlatSizeCode; ++n) {
        // The size must be an exact power-of-two step: "16x256" gives 16 sectors and n = 1, as 128
        // << 1 is 256, while "16x300" matches no step.
        if (bytes == (128 << n) && sectors >= 1 && sectors <= 255) {
            *layout = TrackLayout{sectors, n};
            return true;
        }
    }
    return false;
}

void AddFlatGeometryOptions(CLI::App* command, FlatOptions* options) {
    command
        ->add_option("--tracks", options->request.tracks, "Tracks 0 to T-1 (default: by the media)")
        ->check(CLI::Range(1, MaxTracks));
    command->add_option("--sectors", options->request.sectors, "R = 1 to S on each track")
        ->check(CLI::Range(1, 255));
    command->add_option("--size-code", options->request.n, "Sectors of 128 << N bytes")
        ->check(CLI::Range(0, MaxFlatSizeCode));
    command->add_option("--track-geometry", options->trackGeometries,
                        "Track T laid out as S sectors of B bytes: T:SxB (repeatable)");
    command->add_option("--track0", options->trackZero,
                        "Track 0 laid out as S sectors of B bytes: SxB");
}

std::string ResolveFlatGeometryOptions(FlatOptions* options) {
    const auto badGeometry = [](const std::string& given) {
        return "a track's geometry is T:SxB (--track0 SxB): a track 0 to 163, 1 to 255 sectors of "
               "128, 256, ... 16384 bytes, not " +
               given;
    };
    if (!options->trackZero.empty()) {
        FlatRequest::Exception zero;
        if (!ParseTrackLayout(options->trackZero, &zero.layout)) {
            return badGeometry(options->trackZero);
        }
        options->request.exceptions.push_back(zero);
    }
    for (const std::string& each : options->trackGeometries) {
        const std::size_t colon = each.find(':');
        FlatRequest::Exception exception;
        // A text without a colon leaves the track empty, which the next test refuses before any
        // number is converted.
        const std::string track = colon == std::string::npos ? "" : each.substr(0, colon);
        if (track.empty() || track.size() > 3 ||
            track.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(track) >= MaxTracks ||
            !ParseTrackLayout(each.substr(colon + 1), &exception.layout)) {
            return badGeometry(each);
        }
        exception.track = std::stoi(track);
        options->request.exceptions.push_back(exception);
    }
    return std::string();
}

}  // namespace cli
}  // namespace quendarix
