// Edit sequences on loaded images against a model of their records: the
// saved image must load again, plausible, and hold what the model says.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "edit_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string trouble = d88test::RunEditSequence(data, size);
    if (!trouble.empty()) {
        std::fprintf(stderr, "%s\n", trouble.c_str());
        std::abort();
    }
    return 0;
}
