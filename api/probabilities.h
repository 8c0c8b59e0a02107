// The five probabilities of the race model as plain C++ calls, for every
// host: a host describes its arguments as Values (class, shape, numbers),
// the checks of the plug-ins run on them in the plug-ins' order and with
// their messages, and a checked call then evaluates the probability for any
// number of exposure durations. Nothing here knows a host's array type.
#ifndef QEL_API_PROBABILITIES_H
#define QEL_API_PROBABILITIES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelapi {

// The class of a host's argument, as far as the checks tell classes apart.
enum class ValueClass {
    real_double,   // real double numbers, read from `doubles`
    real_int32,    // real 32-bit integers, read from `ints`
    real_numeric,  // another real number class (single, int8, ...): only `first` is read
    not_real,      // complex or sparse numbers
    not_numeric,   // text, logical, cells, structures and the like
};

// One argument: its class, its shape (rows, and the product of every
// further dimension as columns) and its numbers in column-major order. The
// numbers stay the host's; a Value only points at them.
struct Value {
    ValueClass kind = ValueClass::not_numeric;
    std::size_t rows = 0;
    std::size_t columns = 0;
    const double* doubles = nullptr;
    const std::int32_t* ints = nullptr;
    // The first element as a double, for a real_numeric Value with elements.
    double first = 0;

    std::size_t count() const { return rows * columns; }
};

// A real double Value over `values` (rows * columns of them).
Value doubles(std::size_t rows, std::size_t columns, const double* values);

// An input as Python and R describe it: its kind, its shape, and for a
// "double" its `count` values in column-major order (not copied).
// "complex", "logical" and "other" stand for inputs of no real numeric
// type, which the checks refuse by their class. Throws
// std::invalid_argument for an unknown kind, a shape too large to hold, or
// values that do not match the shape.
Value described_value(const std::string& kind, std::size_t rows, std::size_t columns, const double* values,
                      std::size_t count);

// The five probabilities, named after their plug-ins.
enum class Probability {
    encoding,             // qelcorepenc: one element encoded
    whole_report,         // qelcorepwho: the store holds exactly R
    partial_report,       // qelcoreppar: the targets stored are exactly R
    distractor_sets,      // qelcorexrddist: R and nDenc distractors, any of them
    distractor_encoding,  // qelcorexrdpenc: R and nDenc distractors, D[xd] among them
};

// The probability a plug-in computes; false for a name that is none of the five.
bool probability_named(const std::string& plugin, Probability& out);
// The same, throwing std::invalid_argument ("unknown plug-in NAME") for a
// name that is none.
Probability probability_of(const std::string& plugin);

// The arguments of one call; each probability reads those of its plug-in
// (tau, v, K and sigma_t0 always; x; R; R, T and D; nDenc; xd).
struct Arguments {
    Value tau, v, K, x, R, T, D, sigma_t0, nDenc, xd;
};

// The arguments in the plug-in's order of inputs (tau, v, K, then the
// probability's own).
const std::vector<Value Arguments::*>& argument_order(Probability probability);

// A refused argument, with the plug-in's message.
class Refusal : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Where a call writes its results; a null pointer is a result not wanted.
// The second derivatives of the rates fill the upper triangle of an
// n_x x n_x column-major table that the caller has zeroed.
struct Outputs {
    double* p = nullptr;
    double* d_v = nullptr;       // n_x
    double* dd_v_v = nullptr;    // n_x * n_x
    double* d_t0 = nullptr;
    double* dd_v_t0 = nullptr;   // n_x
    double* dd_t0_t0 = nullptr;
    // The two terms: [weight, factor] pairs from distractor_sets, the
    // weighted terms (one number each) from distractor_encoding.
    double* notfull = nullptr;
    double* full = nullptr;
};

// The shape of one result as the plug-in returns it.
struct Shape {
    std::size_t rows;
    std::size_t columns;
};
// The shapes of the results, in the plug-in's order of outputs, for a
// display of n_x elements: the probability and its five derivatives, or the
// probability and its two terms.
std::vector<Shape> output_shapes(Probability probability, int n_x);
// Outputs that write result j, in the plug-in's order, to slots[j] (in the
// shape output_shapes gives, column-major), for the first `count` results.
Outputs outputs_into(Probability probability, double* const* slots, std::size_t count);

// A call whose arguments passed every check. The rates, lists and
// capacities are read from the caller's Values, which must outlive it.
class CheckedCall {
public:
    // Checks `arguments` as the plug-in does and throws a Refusal with its
    // message for the first that fails. `derivatives` asks for the rate and
    // onset derivatives (the three derivative probabilities only), which
    // bound the largest report the call takes.
    CheckedCall(Probability probability, const Arguments& arguments, bool derivatives);
    ~CheckedCall();
    CheckedCall(const CheckedCall&) = delete;
    CheckedCall& operator=(const CheckedCall&) = delete;

    Probability probability() const;
    // The exposure duration among the checked arguments.
    double tau() const;
    // The number of display elements, n_x.
    int display_size() const;
    // Evaluates the probability at the exposure duration `tau` into `out`;
    // throws a Refusal when the model refuses the lists.
    void evaluate(double tau, const Outputs& out) const;

    // The checked arguments (the source's own).
    struct Checked;

private:
    std::unique_ptr<Checked> checked_;
};

}  // namespace qelapi

#endif
