// Fuzzes qelcorepwho through the host layer: every argument list must end in
// an error or in the whole-report probability with its derivatives.
#include "fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = qelplugins::qelcorepwho();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
