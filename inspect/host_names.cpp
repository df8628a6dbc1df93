/*
 * Turns names into ones a host file system can hold, byte by byte and without any state.
 * HostFileName makes the name itself, FoldedName gives the form in which two such names are
 * compared, and NumberedName makes a variant of a name that is already taken.
 */
#include "host_names.h"

#include <cstring>

namespace quendarix {
namespace inspect {
namespace {

constexpr char Replacement = '_';
constexpr char Unsafe[] = "/\\:*?\"<>|";

bool IsDeviceName(const std::string& name) {
    // Only what stands before the first dot counts: "con.txt" has the stem "CON".
    std::string stem = name.substr(0, name.find('.'));
    for (char& each : stem) {
        if (each >= 'a' && each <= 'z') {
            each = static_cast<char>(each - 'a' + 'A');
        }
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string HostFileName(const std::string& shown) {
    std::string name;
    for (const char each : shown) {
        const auto byte = static_cast<unsigned char>(each);
        name.push_back(byte < 0x20 || byte == 0x7F || std::strchr(Unsafe, each) != nullptr
                           ? Replacement
                           : each);
    }
    // Trimming comes before the device check, so that "CON. " becomes "CON" and then "_CON".
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    if (name.empty()) {
        return std::string(1, Replacement);
    }
    if (IsDeviceName(name)) {
        name.insert(name.begin(), Replacement);
    }
    return name;
}

std::string NumberedName(const std::string& name, int number) {
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(number);
    // A leading dot starts no extension: ".cfg" with 2 gives ".cfg-2".
    if (dot == std::string::npos || dot == 0) {
        return name + suffix;
    }
    return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& each : folded) {
        if (each >= 'A' && each <= 'Z') {
            each = static_cast<char>(each - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace inspect
}  // namespace quendarix
