// Fuzzes qelcorepwho through the host layer: every argument list must end in
// an error or in the whole-report probability with its derivatives.
#include "fuzz_arguments.h"

namespace {

qelfuzz::Plugin plugin() {
    qelfuzz::Plugin p{"qelcorepwho", 5, "Five input arguments required.", 6, "Max size output arguments.",
                      {{1, 1}, {-1, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, 1}}};
    p.r = 3;
    p.sigma_t0 = 4;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = plugin();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
