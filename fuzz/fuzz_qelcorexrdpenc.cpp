// Fuzzes qelcorexrdpenc through the host layer: every argument list must end in
// an error or in the probability that the store holds R and nDenc distractors,
// D[xd] among them, with its two terms.
#include "fuzz_arguments.h"

namespace {

qelfuzz::Plugin plugin() {
    qelfuzz::Plugin p{"qelcorexrdpenc", 9, "Nine input arguments required.", 3, "Max 3 output arguments.",
                      {{1, 1}, {1, 1}, {1, 1}}};
    p.r = 3;
    p.t = 4;
    p.d = 5;
    p.sigma_t0 = 6;
    p.n_denc = 7;
    p.xd = 8;
    p.outputs_are_probabilities = true;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = plugin();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
