// Fuzzes qelcorexrdpenc through the host layer: every argument list must end in
// an error or in the probability that the store holds R and nDenc distractors,
// D[xd] among them, with its two terms.
#include "fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = qelplugins::qelcorexrdpenc();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
