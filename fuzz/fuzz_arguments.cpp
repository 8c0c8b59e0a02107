/*
 * Turns a string of bytes into a call of a plug-in through a host that stands in for MATLAB, runs
 * it, and aborts with a printed description when the plug-in breaks its contract. The first byte
 * picks between a free call, with input counts, classes and shapes of many kinds, and a call built
 * to lie inside the model. Both builders draw from one Reader, so the order of the reads is the
 * byte format, and Encoder writes the free form in that same order. While an input is built, a
 * copy of its bytes is kept; after the call, run uses it to detect writes to the inputs, then
 * checks errors, shapes, values and leaks.
 */
#include "fuzz_arguments.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qelfuzz {

namespace {

// The index in this table is what a byte string stores, so reordering or inserting entries changes
// what existing byte strings mean. Repeated entries are weights: a real double takes three of the
// eighteen slots.
const Kind kKindTable[] = {
    Kind::Double, Kind::Double, Kind::Double, Kind::Int32,  Kind::Int32,  Kind::Single,
    Kind::Char,   Kind::Logical, Kind::Int8,  Kind::Uint8,  Kind::Int16,  Kind::Uint16,
    Kind::Uint32, Kind::Int64,  Kind::Uint64, Kind::ComplexDouble, Kind::ComplexInt32,
    Kind::SparseDouble,
};
constexpr int kKindCount = sizeof kKindTable / sizeof kKindTable[0];

// Reached by tags 128 to 159, so the count of 32 is tied to Reader::value and Encoder::value.
// Among the entries are the two sides of the int32 limits, numbers just beyond the int64 range,
// and the smallest subnormal.
const double kAwkward[32] = {
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    -0.0, 1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, 4.9406564584124654e-324, 1e-300,
    2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967296.0,
    9.3e18, -9.3e18, 0.5, -0.5, 2.7, -0.9999, 0.9999999999999999, 1.0000000000000002,
    1e15, 1e-12, 700, 750, -750, 1e8, 0.03, 50,
};

// Reads past the end give 0 instead of failing, so a byte string of any length decodes to some
// call. The data is borrowed and must outlive the reader.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    double value() {
        const std::uint8_t tag = byte();
        // Whole numbers from -8 to 55, with tag 8 giving 0. A reader that has run out sees tag 0,
        // so the values it still hands out are -8.
        if (tag < 64) return tag - 8.0;
        // Fractions from 0 to 63/64 that a double holds exactly: tag 96 gives 0.5.
        if (tag < 128) return (tag - 64) / 64.0;
        if (tag < 160) return kAwkward[tag - 128];
        // Eight raw bytes, lowest first, can form any double at all, NaN patterns and subnormals
        // included.
        if (tag < 224) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= std::uint64_t(byte()) << (8 * i);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        // Two bytes give thousandths from 0 to 65.535. They are read in separate statements to fix
        // which one is the low byte.
        const unsigned lo = byte();
        const unsigned hi = byte();
        return (lo | (hi << 8)) / 1000.0;
    }
};

// A double converted to an integer class the way a host converts it:
// rounded to nearest, saturated, NaN to 0.
template <typename I>
I saturate(double d) {
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(d)) return 0;
    const double r = std::round(d);
    // The bounds as doubles: the lower one is exact, the upper one is 2^bits
    // (or 2^(bits-1)) and itself out of range.
    const double lo = static_cast<double>(std::numeric_limits<I>::min());
    // For int8_t this is 127 + 1 = 128. For int64_t the cast has already rounded up to 2^63 and
    // adding 1 changes nothing, so the test with >= is right for both.
    const double hi = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
    if (r < lo) return std::numeric_limits<I>::min();
    if (r >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(r);
}

// Converting a double beyond the range of float is undefined in C++, so overflow is turned into
// infinity by hand.
float to_single(double d) {
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// E must have the size of the array's element type, since the offset is counted in sizeof(E). The
// copy through memcpy avoids assumptions about the type behind the pointer.
template <typename E>
void store(void* data, std::size_t i, E value) {
    std::memcpy(static_cast<unsigned char*>(data) + i * sizeof(E), &value, sizeof(E));
}

// Complex and sparse kinds share the class of their plain counterparts; build tells them apart by
// the kind itself, not by the class.
mxClassID class_of(Kind kind) {
    switch (kind) {
    case Kind::Double: case Kind::ComplexDouble: case Kind::SparseDouble: return mxDOUBLE_CLASS;
    case Kind::Int32: case Kind::ComplexInt32: return mxINT32_CLASS;
    case Kind::Single: return mxSINGLE_CLASS;
    case Kind::Char: return mxCHAR_CLASS;
    case Kind::Logical: return mxLOGICAL_CLASS;
    case Kind::Int8: return mxINT8_CLASS;
    case Kind::Uint8: return mxUINT8_CLASS;
    case Kind::Int16: return mxINT16_CLASS;
    case Kind::Uint16: return mxUINT16_CLASS;
    case Kind::Uint32: return mxUINT32_CLASS;
    case Kind::Int64: return mxINT64_CLASS;
    case Kind::Uint64: return mxUINT64_CLASS;
    }
    return mxDOUBLE_CLASS;
}

const char* name_of(Kind kind) {
    switch (kind) {
    case Kind::Double: return "double";
    case Kind::Int32: return "int32";
    case Kind::Single: return "single";
    case Kind::Char: return "char";
    case Kind::Logical: return "logical";
    case Kind::Int8: return "int8";
    case Kind::Uint8: return "uint8";
    case Kind::Int16: return "int16";
    case Kind::Uint16: return "uint16";
    case Kind::Uint32: return "uint32";
    case Kind::Int64: return "int64";
    case Kind::Uint64: return "uint64";
    case Kind::ComplexDouble: return "complex double";
    case Kind::ComplexInt32: return "complex int32";
    case Kind::SparseDouble: return "sparse double";
    }
    return "?";
}

// Bytes of one element's real data. A char takes two, as a MATLAB char is 16 bits wide; int8,
// uint8 and logical fall to the default.
std::size_t element_size(Kind kind) {
    switch (class_of(kind)) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    default: return 1;
    }
}

// Needs kind, rows, cols and values set, with rows * cols values. It creates the array, converts
// the values to its class, and then copies the resulting bytes so that run can compare them after
// the call.
void build(Input& in) {
    const std::size_t count = in.rows * in.cols;
    if (in.kind == Kind::SparseDouble) {
        // All-zero but for its one nonzero slot.
        in.array = host::sparse_doubles(in.rows, in.cols);
        // Only the first value is used for a sparse array; the others still appear in the output
        // of describe.
        if (count > 0) store(mxGetData(in.array.get()), 0, in.values[0]);
        in.bytes.assign(sizeof(double), 0);
    } else {
        const bool complex = in.kind == Kind::ComplexDouble || in.kind == Kind::ComplexInt32;
        in.array = host::numeric(in.rows, in.cols, class_of(in.kind), complex);
        void* data = mxGetData(in.array.get());
        for (std::size_t i = 0; i < count; ++i) {
            const double d = in.values[i];
            switch (class_of(in.kind)) {
            case mxDOUBLE_CLASS: store(data, i, d); break;
            case mxSINGLE_CLASS: store(data, i, to_single(d)); break;
            case mxINT32_CLASS: store(data, i, saturate<std::int32_t>(d)); break;
            case mxUINT32_CLASS: store(data, i, saturate<std::uint32_t>(d)); break;
            case mxINT8_CLASS: store(data, i, saturate<std::int8_t>(d)); break;
            case mxUINT8_CLASS: store(data, i, saturate<std::uint8_t>(d)); break;
            case mxINT16_CLASS: store(data, i, saturate<std::int16_t>(d)); break;
            case mxUINT16_CLASS: case mxCHAR_CLASS: store(data, i, saturate<std::uint16_t>(d)); break;
            case mxINT64_CLASS: store(data, i, saturate<std::int64_t>(d)); break;
            case mxUINT64_CLASS: store(data, i, saturate<std::uint64_t>(d)); break;
            // NaN differs from 0, so it is stored as true here, while the integer classes turn it
            // into 0.
            case mxLOGICAL_CLASS: store(data, i, static_cast<std::uint8_t>(d != 0)); break;
            default: break;
            }
        }
        in.bytes.assign(count * element_size(in.kind), 0);
    }
    // Taken from the finished array and not from the values, so that conversion and rounding do
    // not look like a write by the plug-in.
    if (!in.bytes.empty()) std::memcpy(in.bytes.data(), mxGetData(in.array.get()), in.bytes.size());
}

// Does not return, so checks after a call to it may rely on the condition just tested. The abort
// is what makes a fuzzer keep the input; the flush comes first because abort need not write out
// buffered text.
[[noreturn]] void finding(const Call& call, const std::string& what) {
    std::fprintf(stderr, "\n==== finding: %s\n%s\n", what.c_str(), describe(call).c_str());
    std::fflush(stderr);
    std::abort();
}

// ---- the well-posed domain ------------------------------------------------------

// Bounds of the well-posed domain: rates, processing times and onset
// deviations well beyond the sizes met in practice.
constexpr double kMinRate = 1e-4, kMaxRate = 100;
constexpr double kMinTau = -5, kMaxTau = 100;
// A sigma of 0, meaning no spread, is accepted separately by well_posed; this range covers the
// nonzero values only.
constexpr double kMinSigma = 0.01, kMaxSigma = 10;

// A real double array of at least one element: its first element.
bool plain_double(const Input& in, double& value) {
    if (in.kind != Kind::Double || in.values.empty()) return false;
    value = in.values[0];
    return true;
}

// An index list as the plug-in reads it, when it is a plain int32 or
// whole-number double vector of indices in 0 .. n_x - 1, none repeated.
bool plain_list(const Input& in, int n_x, std::vector<int>& out) {
    out.clear();
    // Rows, columns and empty arrays pass; a true matrix is not a list.
    if (in.rows >= 2 && in.cols >= 2) return false;
    std::vector<char> seen(static_cast<std::size_t>(n_x), 0);
    for (std::size_t i = 0; i < in.values.size(); ++i) {
        double d = in.values[i];
        if (in.kind == Kind::Int32) {
            // Judged by the value build stored, not the one decoded: 2.7 in an int32 list counts
            // as index 3.
            d = saturate<std::int32_t>(d);
        } else if (in.kind != Kind::Double || d != std::trunc(d)) {
            return false;
        }
        // Infinity equals its own truncation and gets past the test above, so this range check is
        // what keeps it from the cast to int.
        if (!(d >= 0 && d < n_x)) return false;
        const int e = static_cast<int>(d);
        if (seen[static_cast<std::size_t>(e)]) return false;
        seen[static_cast<std::size_t>(e)] = 1;
        out.push_back(e);
    }
    return true;
}

// Rates, processing times and onset deviations within the bounds above, a
// capacity distribution, and lists that partition the display (R within T,
// T and D disjoint and covering it): the probability of such a call is a
// number in [0, 1], and every output is finite.
bool well_posed(const Plugin& p, const Call& call) {
    // Requires a call with the plug-in's own number of inputs, because the positions in p index
    // the list directly. A negative position means that the plug-in has no such input.
    const std::vector<Input>& in = call.inputs;
    const Input& v = in[static_cast<std::size_t>(p.v)];
    if (v.kind != Kind::Double || v.cols != 1 || v.rows < 1) return false;
    const int n_x = static_cast<int>(v.rows);
    // The comparison is written as a negation so that NaN, which fails both bounds, is refused
    // too. The checks on tau, sigma and K below do the same.
    for (double r : v.values)
        if (!(r >= kMinRate && r <= kMaxRate)) return false;
    double tau = 0, sigma = 0;
    if (!plain_double(in[static_cast<std::size_t>(p.tau)], tau) || !(tau >= kMinTau && tau <= kMaxTau)) return false;
    if (p.sigma_t0 >= 0) {
        if (!plain_double(in[static_cast<std::size_t>(p.sigma_t0)], sigma)) return false;
        if (!(sigma == 0 || (sigma >= kMinSigma && sigma <= kMaxSigma))) return false;
    }
    const Input& K = in[static_cast<std::size_t>(p.k)];
    if (K.kind != Kind::Double) return false;
    // Starting from 0 makes one comparison cover both rules: no entry is negative and none is
    // below the one before it.
    double previous = 0;
    for (double k : K.values) {
        if (!(k >= previous && k <= 1)) return false;
        previous = k;
    }
    std::vector<int> R, T, D;
    if (p.r >= 0 && !plain_list(in[static_cast<std::size_t>(p.r)], n_x, R)) return false;
    if (p.t >= 0 && !plain_list(in[static_cast<std::size_t>(p.t)], n_x, T)) return false;
    if (p.d >= 0 && !plain_list(in[static_cast<std::size_t>(p.d)], n_x, D)) return false;
    // Bits collect the roles of an element: 1 for T, 2 for D, 4 for R. Only 1 (unreported target),
    // 5 (reported target) and 2 (distractor) are allowed; 0 is an element in no list, 3 one in
    // both T and D, and 6 a reported distractor.
    if (p.t >= 0) {
        std::vector<int> role(static_cast<std::size_t>(n_x), 0);
        for (int e : T) role[static_cast<std::size_t>(e)] |= 1;
        for (int e : D) role[static_cast<std::size_t>(e)] |= 2;
        for (int e : R) role[static_cast<std::size_t>(e)] |= 4;
        for (int c : role)
            if (c != 1 && c != 5 && c != 2) return false;
    }
    return true;
}

// Why a call with the plug-in's input count lies outside the model in a way
// every plug-in refuses, or nullptr: an array where a scalar belongs, a rate
// that is negative, NaN or infinite, or lists that name an element twice,
// share one between T and D, or report one outside T. Such a call must end
// in an error whatever else it holds.
const char* outside_model(const Plugin& p, const Call& call) {
    const std::vector<Input>& in = call.inputs;
    // An empty array has a product of 0 and is named here as well.
    for (int position : {p.tau, p.sigma_t0, p.x, p.n_denc, p.xd})
        if (position >= 0 && in[static_cast<std::size_t>(position)].rows * in[static_cast<std::size_t>(position)].cols != 1)
            return "an array where a scalar belongs";
    const Input& v = in[static_cast<std::size_t>(p.v)];
    // Only a real double is judged, since rates of other classes do not reach the plug-in as the
    // decoded values.
    if (v.kind == Kind::Double)
        for (double r : v.values)
            if (!(r >= 0 && r <= std::numeric_limits<double>::max())) return "a rate that is negative, NaN or infinite";
    // Lists as the plug-in reads them; entries off the display are refused
    // by their own checks.
    auto members = [&in](int position) {
        // An input the plug-in does not take becomes an empty list, which neither repeats nor
        // shares anything.
        std::vector<double> out;
        if (position < 0) return out;
        const Input& list = in[static_cast<std::size_t>(position)];
        // Saturating as build does matters for repeats: 0.6 and 1.2 in an int32 list are both
        // stored as 1.
        for (double d : list.values) out.push_back(list.kind == Kind::Int32 ? saturate<std::int32_t>(d) : d);
        return out;
    };
    const std::vector<double> R = members(p.r), T = members(p.t), D = members(p.d);
    auto repeats = [](std::vector<double> L) {
        std::sort(L.begin(), L.end());
        return std::adjacent_find(L.begin(), L.end()) != L.end();
    };
    auto holds = [](const std::vector<double>& L, double e) { return std::find(L.begin(), L.end(), e) != L.end(); };
    if (repeats(R) || repeats(T) || repeats(D)) return "a list naming an element twice";
    // The comparisons between lists need a T; without one, R is checked for repeats only.
    if (p.t >= 0) {
        for (double e : D)
            if (holds(T, e)) return "T and D sharing an element";
        for (double e : R)
            if (!holds(T, e)) return "a reported element outside T";
    }
    return nullptr;
}

}  // namespace

// The pointers are borrowed from the inputs and are valid only while this Call keeps its arrays.
std::vector<const mxArray*> Call::list() const {
    std::vector<const mxArray*> out;
    for (const Input& in : inputs) out.push_back(in.array.get());
    return out;
}

namespace {

// The values must be in place before build runs, as it reads them from the Input and not from an
// argument.
Input make_input(Kind kind, std::size_t rows, std::size_t cols, std::vector<double> values) {
    Input in;
    in.kind = kind;
    in.rows = rows;
    in.cols = cols;
    in.values = std::move(values);
    build(in);
    return in;
}

// A call over n_x <= 9 elements with rates log-uniform between the domain's
// bounds (ties included), tau log-uniform in [0.01, 100] or a whole number in
// [-5, 0], for about half of the calls a Gaussian onset with sigma
// log-uniform within its bounds, a nondecreasing K in [0, 1] with n_x + 1 to
// n_x + 3 entries (plateaus, zeros and ones included), and lists that
// partition the display, as int32 or double rows or columns; x, nDenc and xd
// within their ranges, some with a fraction to truncate.
Call decode_well_posed(const Plugin& p, Reader& in, const Limits& limits) {
    // Two bytes give a step of 1/65535 with both ends reachable, so the bounds of each log-uniform
    // range can come up.
    auto unit = [&in] {
        const unsigned lo = in.byte();
        const unsigned hi = in.byte();
        return (lo | (hi << 8)) / 65535.0;
    };
    Call call;
    call.nlhs = in.byte() % (p.max_outputs + 1);
    const int n_x = 1 + in.byte() % limits.max_rate_rows;
    std::vector<double> v(static_cast<std::size_t>(n_x));
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The byte is read before the index is tested, so the first element uses one too, though
        // it has no neighbour to tie with.
        const bool tie = in.byte() < 48 && i > 0;
        // Log-uniform: a draw of 0.5 gives 1e-4 times the square root of 1e6, which is 0.1.
        v[i] = tie ? v[i - 1] : kMinRate * std::pow(kMaxRate / kMinRate, unit());
    }
    const std::uint8_t tau_tag = in.byte();
    // Tags below 16 give 0 to -5, the rest a log-uniform value; a draw of 0.5 gives 0.01 * 100 =
    // 1.
    const double tau = tau_tag < 16 ? -double(tau_tag % 6) : 0.01 * std::pow(10000.0, unit());
    const double sigma = in.byte() & 1 ? kMinSigma * std::pow(kMaxSigma / kMinSigma, unit()) : 0;
    const std::uint8_t k_form = in.byte();
    const bool k_row = k_form & 1;
    std::vector<double> K(static_cast<std::size_t>(n_x) + 1 + (k_form >> 1) % 3);
    double previous = 0;
    for (double& k : K) {
        const std::uint8_t b = in.byte();
        // Below 40 the previous value is repeated, from 40 to 59 it jumps to 1, and otherwise it
        // moves part of the way to 1. From 0.2, byte 99 gives 0.2 + 0.8 * 39/195 = 0.36. The min
        // keeps rounding from going past 1, which well_posed would refuse.
        k = b < 40 ? previous : b < 60 ? 1.0 : std::min(1.0, previous + (1 - previous) * (b - 60) / 195.0);
        previous = k;
    }
    // Roles: 0 reported target, 1 unreported target, 2 distractor.
    const bool has_d = p.d >= 0;
    std::vector<double> R, T, D;
    for (int e = 0; e < n_x; ++e) {
        // A plug-in without D gets only the two target roles, so that T still covers the display.
        const int role = in.byte() % (has_d ? 3 : 2);
        if (role == 0) R.push_back(e);
        if (role <= 1) T.push_back(e);
        if (role == 2) D.push_back(e);
    }
    auto list = [&in](std::vector<double> L) {
        // Rotation varies the order, as a list need not be sorted. An empty list is skipped
        // because the remainder by its size would divide by zero.
        if (!L.empty()) std::rotate(L.begin(), L.begin() + in.byte() % L.size(), L.end());
        const std::uint8_t form = in.byte();
        const Kind kind = form & 1 ? Kind::Double : Kind::Int32;
        const std::size_t n = L.size();
        if (n == 0) return make_input(kind, form & 2 ? 1 : 0, form & 2 ? 0 : (form & 4 ? 1 : 0), {});  // 1x0, 0x1, 0x0
        return form & 2 ? make_input(kind, n, 1, L) : make_input(kind, 1, n, L);
    };
    const int nD = static_cast<int>(D.size());

    call.inputs.resize(static_cast<std::size_t>(p.inputs));
    auto put = [&call](int position, Input input) {
        // Inputs the plug-in does not take are dropped here, which lets the lines below cover all
        // plug-ins alike.
        if (position >= 0) call.inputs[static_cast<std::size_t>(position)] = std::move(input);
    };
    auto scalar = [](double value) { return make_input(Kind::Double, 1, 1, {value}); };
    auto with_fraction = [&in](int whole) { return whole + (in.byte() & 1 ? 0.5 : 0.0); };
    put(p.tau, scalar(tau));
    put(p.v, make_input(Kind::Double, v.size(), 1, v));
    put(p.k, k_row ? make_input(Kind::Double, 1, K.size(), K) : make_input(Kind::Double, K.size(), 1, K));
    put(p.sigma_t0, scalar(sigma));
    // The position is tested before the call, unlike for sigma, because the argument itself reads
    // bytes; put alone would drop the input but still use them up.
    if (p.x >= 0) put(p.x, scalar(with_fraction(in.byte() % n_x)));
    if (p.r >= 0) put(p.r, list(R));
    if (p.t >= 0) put(p.t, list(T));
    if (p.d >= 0) put(p.d, list(D));
    // Runs from 0 to nD inclusive, hence the + 1, while xd below stays under nD. There, max avoids
    // a remainder by zero when the display has no distractors.
    if (p.n_denc >= 0) put(p.n_denc, scalar(with_fraction(in.byte() % (nD + 1))));
    if (p.xd >= 0) put(p.xd, scalar(with_fraction(in.byte() % std::max(nD, 1))));
    return call;
}

// Reads nlhs and nrhs, then kind, rows, cols and the values of each input in turn. Encoder writes
// this layout, so the two have to change together. Nothing ties the counts to the plug-in, so that
// its refusals get exercised.
Call decode_free(Reader& in, const Limits& limits) {
    Call call;
    call.nlhs = in.byte() % (limits.max_outputs + 1);
    const int nrhs = in.byte() % (limits.max_inputs + 1);
    for (int position = 0; position < nrhs; ++position) {
        const Kind kind = kKindTable[in.byte() % kKindCount];
        // The rate vector is input 2 of every plug-in.
        const int row_limit = position == 1 ? limits.max_rate_rows : limits.max_dim;
        const std::size_t rows = in.byte() % (row_limit + 1);
        const std::size_t cols = in.byte() % (limits.max_dim + 1);
        std::vector<double> values(rows * cols);
        for (double& d : values) d = in.value();
        call.inputs.push_back(make_input(kind, rows, cols, std::move(values)));
    }
    return call;
}

}  // namespace

// One first byte in four selects the well-posed form. An empty byte string reads as zeros and
// becomes a free call with no inputs and no outputs.
Call decode(const Plugin& plugin, const std::uint8_t* data, std::size_t size, const Limits& limits) {
    Reader reader{data, size};
    return reader.byte() % 4 == 3 ? decode_well_posed(plugin, reader, limits) : decode_free(reader, limits);
}

// Shows the values as decoded, before conversion to the input's class; 17 significant digits are
// enough to recover a finite double exactly.
std::string describe(const Call& call) {
    std::string s = "nlhs = " + std::to_string(call.nlhs) + ", " +
                    std::to_string(call.inputs.size()) + " inputs\n";
    char buffer[64];
    for (std::size_t i = 0; i < call.inputs.size(); ++i) {
        const Input& in = call.inputs[i];
        s += "  input " + std::to_string(i + 1) + ": " + name_of(in.kind) + " " +
             std::to_string(in.rows) + "x" + std::to_string(in.cols) + " [";
        for (std::size_t j = 0; j < in.values.size(); ++j) {
            std::snprintf(buffer, sizeof buffer, "%s%.17g", j ? ", " : "", in.values[j]);
            s += buffer;
        }
        s += "]\n";
    }
    return s;
}

void run(host::Entry entry, const Plugin& plugin, const std::uint8_t* data, std::size_t size) {
    Call call = decode(plugin, data, size);
    const bool print = std::getenv("QEL_FUZZ_PRINT") != nullptr;
    if (print) std::fprintf(stderr, "%s", describe(call).c_str());
    // Counted after decoding, so the inputs are in both this number and the one compared at the
    // end.
    const long live_before = host::live_arrays();
    const int nrhs = static_cast<int>(call.inputs.size());
    const int nlhs = call.nlhs;

    host::CallResult result = host::call(entry, nlhs, call.list());
    if (print) {
        if (!result.ok)
            std::fprintf(stderr, "  -> error: %s\n", result.error.c_str());
        else if (!result.outputs.empty() && result.outputs[0] && mxGetPr(result.outputs[0].get()))
            std::fprintf(stderr, "  -> output 1: %.17g%s\n", mxGetPr(result.outputs[0].get())[0],
                         nrhs == plugin.inputs && well_posed(plugin, call) ? " (well-posed)" : "");
    }

    // Runs whether or not the call succeeded, since a refused call must leave its inputs alone
    // too. Comparing bytes makes an untouched NaN equal to itself.
    for (const Input& in : call.inputs)
        if (!in.bytes.empty() && std::memcmp(in.bytes.data(), mxGetData(in.array.get()), in.bytes.size()) != 0)
            finding(call, "an input array was written to");

    // The input count is judged first, so a call with both counts wrong has to report the inputs.
    // Messages must match exactly.
    if (nrhs != plugin.inputs) {
        if (result.ok || result.error != plugin.input_message)
            finding(call, "wrong input count not reported: " + (result.ok ? "(no error)" : result.error));
    } else if (nlhs > plugin.max_outputs) {
        if (result.ok || result.error != plugin.output_message)
            finding(call, "too many outputs not reported: " + (result.ok ? "(no error)" : result.error));
    }

    if (!result.ok) {
        if (result.error.empty()) finding(call, "an error without a message");
    } else {
        if (nrhs == plugin.inputs)
            if (const char* reason = outside_model(plugin, call))
                finding(call, std::string("a call outside the model returned outputs: ") + reason);
        // As in MATLAB, a call that asks for no outputs may still return one, so nlhs of 0 is
        // checked as one slot.
        const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
        if (result.outputs.size() != slots) finding(call, "output list of the wrong length");
        // Indexing by plugin.v is valid here because a successful call with the wrong input count
        // has already ended in a finding.
        const int n_x = static_cast<int>(mxGetM(call.inputs[static_cast<std::size_t>(plugin.v)].array.get()));
        const bool checked = well_posed(plugin, call);
        for (std::size_t i = 0; i < slots; ++i) {
            const mxArray* a = result.outputs[i].get();
            if (!a) finding(call, "output " + std::to_string(i + 1) + " requested but not created");
            if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
                finding(call, "output " + std::to_string(i + 1) + " is not a real double array");
            const auto shape = plugin.outputs[i];
            // A negative size in the plug-in's table stands for the number of rates, as with a
            // gradient that has one entry per element.
            const std::size_t rows = static_cast<std::size_t>(shape.first < 0 ? n_x : shape.first);
            const std::size_t cols = static_cast<std::size_t>(shape.second < 0 ? n_x : shape.second);
            if (mxGetM(a) != rows || mxGetN(a) != cols)
                finding(call, "output " + std::to_string(i + 1) + " has the wrong shape");
            // Shape and class are required of any successful call, but the values are judged only
            // where the model promises finite numbers.
            if (!checked) continue;
            const bool probability = i == 0 || plugin.outputs_are_probabilities;
            for (double value : host::values(a)) {
                if (!std::isfinite(value))
                    finding(call, "well-posed call, output " + std::to_string(i + 1) + " not finite");
                // Room for rounding in sums of a few thousand terms.
                const double tolerance = 1e-7;
                if (probability && !(value >= -tolerance && value <= 1 + tolerance)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "well-posed call, output %zu holds %.17g, not in [0, 1]",
                                  i + 1, value);
                    finding(call, text);
                }
            }
        }
    }

    // The outputs a caller gets do not depend on how many it asks for: for a
    // well-posed call, the same call with every output requested gives the
    // same numbers in the first positions, up to rounding (a path that skips
    // the derivatives may sum the probability in another order).
    if (result.ok && nlhs < plugin.max_outputs && nrhs == plugin.inputs && well_posed(plugin, call)) {
        // The same input arrays are used again, which is sound because they were just found
        // unchanged.
        host::CallResult all = host::call(entry, plugin.max_outputs, call.list());
        if (!all.ok) finding(call, "the call fails with every output requested: " + all.error);
        for (std::size_t i = 0; i < result.outputs.size(); ++i) {
            const std::vector<double> few = host::values(result.outputs[i].get());
            const std::vector<double> many = host::values(all.outputs[i].get());
            if (few.size() != many.size())
                finding(call, "output " + std::to_string(i + 1) + " changes shape when every output is requested");
            for (std::size_t j = 0; j < few.size(); ++j) {
                const double a = few[j], b = many[j];
                const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
                // The tolerance is absolute for values up to 1 and relative above: at 1000 it
                // allows a difference of 1e-9. The negated form also reports NaN.
                if (!(std::fabs(a - b) <= 1e-12 * scale)) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "output %zu, element %zu: %.17g, but %.17g with every output requested", i + 1,
                                  j + 1, few[j], many[j]);
                    finding(call, text);
                }
            }
        }
    }

    // The outputs are still owned by result and would count as leaks, so they are released before
    // the comparison.
    result.outputs.clear();
    if (host::live_arrays() != live_before) finding(call, "arrays left alive after the call");
}

// The counts must fit in a byte and stay within the decoder's limits; larger ones come back
// reduced by its remainder.
Encoder::Encoder(int nlhs, int nrhs) {
    bytes_.push_back(0);  // the free form
    bytes_.push_back(static_cast<std::uint8_t>(nlhs));
    bytes_.push_back(static_cast<std::uint8_t>(nrhs));
}

Encoder& Encoder::array(Kind kind, std::size_t rows, std::size_t cols, const std::vector<double>& values) {
    // Finds the first of any repeated entries, which decodes to the same kind. The kind must be in
    // the table.
    const Kind* entry = std::find(kKindTable, kKindTable + kKindCount, kind);
    bytes_.push_back(static_cast<std::uint8_t>(entry - kKindTable));
    bytes_.push_back(static_cast<std::uint8_t>(rows));
    bytes_.push_back(static_cast<std::uint8_t>(cols));
    // Writes exactly rows * cols values, as the decoder reads that many: short lists are filled up
    // with zeros and extra values are ignored.
    for (std::size_t i = 0; i < rows * cols; ++i) value(i < values.size() ? values[i] : 0.0);
    return *this;
}

// The shortest tag that decodes to exactly v.
void Encoder::value(double v) {
    // -0 has its own entry among the awkward values.
    if (v >= -8 && v <= 55 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        bytes_.push_back(static_cast<std::uint8_t>(v + 8));
        return;
    }
    // Scaling by 64 is exact, so the test below accepts only true multiples: 0.5 becomes 32 and
    // tag 96.
    const double sixtyfourths = v * 64;
    if (v > 0 && v < 1 && sixtyfourths == std::trunc(sixtyfourths)) {
        bytes_.push_back(static_cast<std::uint8_t>(64 + sixtyfourths));
        return;
    }
    for (int i = 0; i < 32; ++i) {
        // Compared by bytes so that NaN can match and -0 stays distinct from 0.
        if (std::memcmp(&kAwkward[i], &v, sizeof v) == 0) {
            bytes_.push_back(static_cast<std::uint8_t>(128 + i));
            return;
        }
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    // The first of the tags for raw bits. The bytes follow lowest first, the order in which
    // Reader::value puts them together.
    bytes_.push_back(160);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace qelfuzz
