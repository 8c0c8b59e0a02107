// Fuzzes qelcorepenc through the host layer: every argument list must end in
// an error or in the encoding probability of one element with its derivatives.
#include "fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfuzz::Plugin p = qelplugins::qelcorepenc();
    qelfuzz::run(mexFunction, p, data, size);
    return 0;
}
