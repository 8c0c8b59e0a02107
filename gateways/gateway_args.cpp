/*
 * Turns the host's arrays into plain numbers, pointers and index lists, and stops the call through
 * `fail` at the first input that breaks a rule. The read_ functions come first: they settle shape,
 * class and index range, and the check_ functions then subscript with those values without testing
 * bounds again. Rates, capacities and int32 lists stay in the host's memory and are only pointed
 * at; storage that has to be new belongs to the caller. No state is kept between calls. The put_
 * functions create the outputs.
 */
#include "gateway_args.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace gateway {

void fail(const char* format, ...) {
    // A stack buffer: nothing to release if the host's error call does not unwind.
    char message[256];
    va_list args;
    va_start(args, format);
    // Bounded by the buffer, so a message longer than 255 characters is cut short and still
    // terminated.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mexErrMsgTxt(message);
    // The host's error call does not return; should one ever do so, stop here
    // rather than compute with an input that failed its check.
    std::abort();
}

void check_counts(int nrhs, int inputs, const char* input_message,
                  int nlhs, int max_outputs, const char* output_message) {
    if (nrhs != inputs) fail("%s", input_message);
    if (nlhs > max_outputs) fail("%s", output_message);
}

// Logical and char arrays are not numeric to the host, so they fail here. Integer and single
// classes pass, unlike in is_real_double, whose callers go on to read the data as double*.
static bool is_real_numeric(const mxArray* a) {
    return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

static bool is_real_double(const mxArray* a) {
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

double read_scalar(const mxArray* a, const char* name) {
    // An empty array has no first element for mxGetScalar to read, so it is refused beforehand.
    // NaN and infinity pass through to the caller.
    if (!is_real_numeric(a) || mxGetNumberOfElements(a) == 0)
        fail("%s must be a real number.", name);
    return mxGetScalar(a);
}

double read_onset_deviation(const mxArray* a) {
    double sigma = read_scalar(a, "sigma_t0");
    if (sigma < 0) fail("sigma_t0 must not be negative.");
    return sigma;
}

int read_count(const mxArray* a, const char* name, int ceiling) {
    double value = read_scalar(a, name);
    // The ceiling test precedes the cast, so infinity and huge values never reach it. The negated
    // test below also catches NaN. With a ceiling of 5, 7.2 gives 5, 2.9 gives 2, -0.5 gives 0,
    // and -1 is refused.
    if (value >= ceiling) return ceiling;
    if (!(value > -1.0)) fail("%s must be a non-negative number.", name);
    return static_cast<int>(value);
}

Rates read_rates(const mxArray* a) {
    size_t rows = mxGetM(a);
    size_t cols = mxGetN(a);
    // The upper limit on rows is the largest int, which keeps the cast below exact.
    if (rows < 1 || cols != 1 || rows > 0x7fffffff) fail("v must be a column vector.");
    if (!is_real_double(a)) fail("v must be a real double column vector.");
    return Rates{mxGetPr(a), static_cast<int>(rows)};
}

void read_index_list(const mxArray* a, const char* name, int n_x, IndexList& out) {
    size_t rows = mxGetM(a);
    size_t cols = mxGetN(a);
    if (rows >= 2 && cols >= 2) fail("%s can not be a matrix.", name);
    size_t count = rows * cols;
    if (count > static_cast<size_t>(n_x))
        fail("The number of elements in %s cannot exceed the number of elements in v.", name);
    // Resetting all three fields lets an IndexList be reused. An empty list returns before the
    // class test, so an empty array of any class is accepted, with data left null.
    out.count = static_cast<int>(count);
    out.data = nullptr;
    out.converted.clear();
    if (count == 0) return;

    bool int32 = mxIsInt32(a) && !mxIsComplex(a);
    if (!int32 && !is_real_double(a))
        fail("%s must be an int32 or a real double vector of element indices.", name);

    if (int32) {
        out.data = static_cast<int*>(mxGetData(a));
        for (size_t i = 0; i < count; ++i) {
            if (out.data[i] >= n_x)
                fail("Every element of %s must be smaller than the number of display in v.", name);
            if (out.data[i] < 0) fail("Every element of %s must not be negative.", name);
        }
        return;
    }

    const double* values = mxGetPr(a);
    out.converted.resize(count);
    for (size_t i = 0; i < count; ++i) {
        double value = values[i];
        // Must come before the cast: converting NaN or infinity to int is undefined, and a
        // fraction would silently become another element's index.
        if (!std::isfinite(value) || value != std::trunc(value))
            fail("Every element of %s must be a whole number.", name);
        if (value >= n_x)
            fail("Every element of %s must be smaller than the number of display in v.", name);
        if (value < 0) fail("Every element of %s must not be negative.", name);
        out.converted[i] = static_cast<int>(value);
    }
    // data now points into this object's own vector, so a copy of the IndexList would still point
    // at the original's storage and must not outlive it.
    out.data = out.converted.data();
}

void check_distinct(const IndexList& list, const char* name, int n_x) {
    std::vector<char> seen(static_cast<size_t>(n_x), 0);
    for (int i = 0; i < list.count; ++i) {
        // Relies on read_index_list having confined every index to 0 .. n_x - 1.
        char& flag = seen[static_cast<size_t>(list.data[i])];
        if (flag) fail("%s must not list an element twice.", name);
        flag = 1;
    }
}

double* read_capacity(const mxArray* a, int& length) {
    size_t rows = mxGetM(a);
    size_t cols = mxGetN(a);
    // A single value is refused, but an empty array passes with length 0 and a null pointer;
    // check_capacity_length then rejects it wherever at least one entry is needed.
    if ((rows >= 2 && cols >= 2) || (rows == 1 && cols == 1)) fail("K must be a vector.");
    size_t count = rows * cols;
    if (count == 0) {
        length = 0;
        return nullptr;
    }
    if (!is_real_double(a)) fail("K must be a real double vector.");
    length = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
    return mxGetPr(a);
}

void check_capacity_length(int length, int needed) {
    if (length < needed) fail("K must have at least %d element%s.", needed, needed == 1 ? "" : "s");
}

void check_scalar(const mxArray* a, const char* name) {
    if (mxGetNumberOfElements(a) != 1) fail("%s must be a scalar.", name);
}

void check_rates(const Rates& rates) {
    for (int i = 0; i < rates.n_x; ++i) {
        const double v = rates.v[i];
        // Written so that NaN fails too.
        if (!(v >= 0 && v <= std::numeric_limits<double>::max()))
            fail("v must hold rates that are finite and not negative.");
    }
}

void check_display_size(int n_x) {
    if (n_x > kMostDisplayElements) fail("v must have at most %d elements.", kMostDisplayElements);
}

void check_set_size(int count, bool derivatives, int most_derivatives, int most, const char* what) {
    if (count <= (derivatives ? most_derivatives : most)) return;
    if (most_derivatives == most) fail("%s must have at most %d elements.", what, most);
    fail("%s must have at most %d elements when derivatives are requested, %d for the probability alone.", what,
         most_derivatives, most);
}

void check_disjoint(const IndexList& a, const char* a_name, const IndexList& b, const char* b_name, int n_x) {
    std::vector<char> in_a(static_cast<size_t>(n_x), 0);
    // Marking one list and looking up the other takes one pass over each instead of comparing
    // every pair.
    for (int i = 0; i < a.count; ++i) in_a[static_cast<size_t>(a.data[i])] = 1;
    for (int i = 0; i < b.count; ++i)
        if (in_a[static_cast<size_t>(b.data[i])]) fail("%s and %s must not share an element.", a_name, b_name);
}

void check_within(const IndexList& inner, const char* inner_name, const IndexList& outer, const char* outer_name,
                  int n_x) {
    std::vector<char> in_outer(static_cast<size_t>(n_x), 0);
    for (int i = 0; i < outer.count; ++i) in_outer[static_cast<size_t>(outer.data[i])] = 1;
    for (int i = 0; i < inner.count; ++i)
        if (!in_outer[static_cast<size_t>(inner.data[i])])
            fail("Every element of %s must also be in %s.", inner_name, outer_name);
}

void check_report_lists(const IndexList& R, const IndexList& T, const IndexList& D, int n_x) {
    check_distinct(R, "R", n_x);
    check_distinct(T, "T", n_x);
    check_distinct(D, "D", n_x);
    // Together with R lying within T, this also keeps R and D apart, so that pair needs no test of
    // its own.
    check_disjoint(T, "T", D, "D", n_x);
    check_within(R, "R", T, "T", n_x);
}

double* check_capacity_values(double* K, int first, int last, std::vector<double>& copy) {
    bool clamped = false;
    // Against the largest entry so far, so that many small steps down cannot
    // add up to more than one rounding.
    double highest = -1;
    for (int i = first; i <= last; ++i) {
        const double k = K[i];
        if (!(k >= -kCapacityRounding && k <= 1 + kCapacityRounding))
            fail("K must hold probabilities between 0 and 1.");
        if (k < highest - kCapacityRounding) fail("K must be cumulative: its entries must not decrease.");
        clamped = clamped || k < 0 || k > 1 || k < highest;
        highest = std::max(highest, k);
    }
    if (!clamped) return K;
    // Copied from index 0, not from first, so the caller's subscripts stay valid; entries before
    // first are carried over unchecked.
    copy.assign(K, K + last + 1);
    for (int i = first; i <= last; ++i) {
        double k = std::min(std::max(copy[static_cast<size_t>(i)], 0.0), 1.0);
        // Compares with the entry already clamped, so a raised value carries forward. With e a
        // tiny rounding, 0.5, 0.5 - e, 1 + e becomes 0.5, 0.5, 1. The first entry is exempt
        // because the one before it was never checked.
        if (i > first) k = std::max(k, copy[static_cast<size_t>(i) - 1]);
        copy[static_cast<size_t>(i)] = k;
    }
    return copy.data();
}

void put_scalar(int nlhs, mxArray* plhs[], int position, double value) {
    if (has_room(nlhs, position)) plhs[position] = mxCreateDoubleScalar(value);
}

double* put_matrix(int nlhs, mxArray* plhs[], int position, int m, int n) {
    if (!has_room(nlhs, position)) return nullptr;
    // The host fills a new matrix with zeros, so elements the caller leaves unwritten read as 0.
    plhs[position] = mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxREAL);
    return mxGetPr(plhs[position]);
}

}  // namespace gateway
