// Fuzzes qelcoreppar through the host layer: every argument list must end in
// an error or in the partial-report probability with its derivatives.
#include "fuzz_arguments.h"

namespace {

qelfuzz::Plugin plugin() {
    qelfuzz::Plugin p{"qelcoreppar", 7, "Seven input arguments required.", 6, "Max 6 output arguments.",
                      {{1, 1}, {-1, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, 1}}};
    p.r = 3;
    p.t = 4;
    p.d = 5;
    p.sigma_t0 = 6;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = plugin();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
