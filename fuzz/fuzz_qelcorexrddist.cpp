// Fuzzes qelcorexrddist through the host layer: every argument list must end in
// an error or in the probability that the store holds R and nDenc distractors,
// with its two capacity terms.
#include "fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = qelplugins::qelcorexrddist();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
