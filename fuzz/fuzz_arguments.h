// Fuzzing the plug-ins through the project's host layer: one shared decoder
// turns the fuzzer's bytes into a call (how many outputs, and a list of input
// arrays of any class, shape and content), and one shared harness runs the
// plug-in's real mexFunction on it and stops the process on anything a host
// must never see: a result that is neither an error nor the promised outputs,
// an input written to, an array left alive, outputs that change with the
// number requested, outputs for a call outside the model (an array where a
// scalar belongs, a rate that is negative or not finite, lists naming an
// element twice, T and D sharing one, R outside T), or, for a well-posed
// call, a probability outside [0, 1] or an output that is not finite.
//
// Byte format of one call (bytes past the end of the input read as 0). The
// first byte picks the form: 3 modulo 4 builds a well-posed call of the
// plug-in from the bytes that follow (every rate, time, capacity value and
// list drawn from the model's domain, see decode_well_posed), anything else
// a free one:
//   nlhs byte, nrhs byte, then per input: class byte, rows byte, columns
//   byte, one value per element (column-major).
// A value is one tag byte, some tags followed by a payload:
//   0 .. 63     the whole number tag - 8                    (-8 .. 55)
//   64 .. 127   the fraction (tag - 64) / 64                (0 .. 63/64)
//   128 .. 159  an entry of a table of awkward values (NaN, +-Inf, -0,
//               huge, tiny, subnormal, around the 32-bit limits, ...)
//   160 .. 223  the 8 bytes that follow, as a little-endian double
//   224 .. 255  the 2 bytes that follow, as a little-endian count of 1/1000
// Elements are converted to the array's class as a host converts a double:
// rounded and saturated for the integer classes (NaN to 0), != 0 for logical.
#ifndef QEL_FUZZ_FUZZ_ARGUMENTS_H
#define QEL_FUZZ_FUZZ_ARGUMENTS_H

#include "host_layer.h"
#include "plugin_descriptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelfuzz {

// Sizes are kept small so that a call of exponential cost stays fast; the
// rate vector, input 2 of every plug-in, gets the tighter row limit.
struct Limits {
    int max_inputs = 10;
    int max_outputs = 8;
    int max_dim = 10;
    int max_rate_rows = 9;
};

// The classes and storage forms an input can take. The class byte picks an
// entry of a table of these modulo its length, in which double and int32,
// the classes the plug-ins read, appear more than once.
enum class Kind : std::uint8_t {
    Double, Int32, Single, Char, Logical, Int8, Uint8, Int16, Uint16, Uint32,
    Int64, Uint64, ComplexDouble, ComplexInt32, SparseDouble,
};

struct Input {
    Kind kind = Kind::Double;
    std::size_t rows = 0, cols = 0;
    std::vector<double> values;  // as decoded, before conversion to the class
    host::Array array;
    std::vector<unsigned char> bytes;  // the array's element storage as created
};

struct Call {
    int nlhs = 0;
    std::vector<Input> inputs;
    std::vector<const mxArray*> list() const;
};

// What a plug-in promises, for the decoder's well-posed form and the
// harness's checks: its shared description.
using Plugin = qelplugins::Description;

Call decode(const Plugin& plugin, const std::uint8_t* data, std::size_t size, const Limits& limits = Limits());
// One line per input: class, shape and values, for reproducing a finding.
std::string describe(const Call& call);

// Runs one fuzz input against entry; aborts on a finding.
void run(host::Entry entry, const Plugin& plugin, const std::uint8_t* data, std::size_t size);

// Builds fuzz inputs of the free form, for the seed corpus.
class Encoder {
public:
    Encoder(int nlhs, int nrhs);
    Encoder& array(Kind kind, std::size_t rows, std::size_t cols, const std::vector<double>& values);
    Encoder& scalar(double value) { return array(Kind::Double, 1, 1, {value}); }
    Encoder& column(const std::vector<double>& v) { return array(Kind::Double, v.size(), 1, v); }
    Encoder& row(const std::vector<double>& v) { return array(Kind::Double, 1, v.size(), v); }
    Encoder& int32_row(const std::vector<double>& v) { return array(Kind::Int32, 1, v.size(), v); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void value(double v);
    std::vector<std::uint8_t> bytes_;
};

}  // namespace qelfuzz

#endif
