// Writes the sample image to the path given, e.g. samples/sample.d88.
#include <cstdio>
#include <exception>

#include "sample_image.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_sample OUTPUT.d88\n", stderr);
        return 1;
    }
    try {
        d88test::WriteFile(argv[1], d88test::SampleImage());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
