#include "probabilities.h"

#include "constants.h"
#include "entry_points.h"
#include "tqel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace qelapi {

namespace {

// The largest problems a call computes. A call holds two n_x x n_x tables
// of second derivatives (and returns a third), so the display is bounded by
// memory: at 2000 elements they take about 100 MB and a call under a
// second. The exact sums run over every subset of the elements a report or
// a distractor set can hold: lists longer than the core's fast paths take
// (MOST_SET_ELEMENTS_DERIVATIVES and MOST_SET_ELEMENTS) are refused, past
// which only the reference operations' term-by-term sums are left, which
// grow about 3.7-fold per element and take hours at 24.
constexpr int kMostDisplayElements = 2000;

// A cumulative distribution computed by the caller (a cumulative sum, say)
// can end a rounding above 1 or step down by a few units in the last place;
// such entries are taken as 1, or as the entry before. Far more than the
// rounding of a cumulative sum over a few hundred entries, far less than
// any probability that matters.
constexpr double kCapacityRounding = 64 * 2.220446049250313e-16;

// Throws a Refusal with a message built like printf.
[[noreturn]] void fail(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw Refusal(message);
}

bool is_real_numeric(const Value& a) {
    return a.kind == ValueClass::real_double || a.kind == ValueClass::real_int32 ||
           a.kind == ValueClass::real_numeric;
}

// A real numeric scalar (its first element) such as tau or sigma_t0.
double read_scalar(const Value& a, const char* name) {
    if (!is_real_numeric(a) || a.count() == 0) fail("%s must be a real number.", name);
    if (a.kind == ValueClass::real_double) return a.doubles[0];
    if (a.kind == ValueClass::real_int32) return a.ints[0];
    return a.first;
}

// The standard deviation of the onset: 0 selects the fixed onset, any
// positive value the Gaussian one; a negative deviation has no meaning.
double read_onset_deviation(const Value& a) {
    double sigma = read_scalar(a, "sigma_t0");
    if (sigma < 0) fail("sigma_t0 must not be negative.");
    return sigma;
}

// A non-negative count or index such as x, nDenc or xd, truncated toward
// zero. Values at or above `ceiling` come back as `ceiling`, so that the
// caller's own range test sees them without any out-of-range conversion.
int read_count(const Value& a, const char* name, int ceiling) {
    double value = read_scalar(a, name);
    if (value >= ceiling) return ceiling;
    if (!(value > -1.0)) fail("%s must be a non-negative number.", name);
    return static_cast<int>(value);
}

// The rate vector: a real double column with at least one row.
struct Rates {
    double* v = nullptr;
    int n_x = 0;
};
Rates read_rates(const Value& a) {
    if (a.rows < 1 || a.columns != 1 || a.rows > 0x7fffffff) fail("v must be a column vector.");
    if (a.kind != ValueClass::real_double) fail("v must be a real double column vector.");
    // The model links to the rates without writing them.
    return Rates{const_cast<double*>(a.doubles), static_cast<int>(a.rows)};
}

// An index list of zero-based element indices: int32 as it stands, or
// doubles holding whole numbers, which are converted.
struct IndexList {
    int* data = nullptr;
    int count = 0;
    std::vector<int> converted;
};

// `name` is the list's letter ("R", "T" or "D").
void read_index_list(const Value& a, const char* name, int n_x, IndexList& out) {
    if (a.rows >= 2 && a.columns >= 2) fail("%s can not be a matrix.", name);
    std::size_t count = a.count();
    if (count > static_cast<std::size_t>(n_x))
        fail("The number of elements in %s cannot exceed the number of elements in v.", name);
    out.count = static_cast<int>(count);
    if (count == 0) return;

    if (a.kind == ValueClass::real_int32) {
        // The model reads the indices without writing them.
        out.data = const_cast<int*>(reinterpret_cast<const int*>(a.ints));
        for (std::size_t i = 0; i < count; ++i) {
            if (out.data[i] >= n_x)
                fail("Every element of %s must be smaller than the number of display in v.", name);
            if (out.data[i] < 0) fail("Every element of %s must not be negative.", name);
        }
        return;
    }
    if (a.kind != ValueClass::real_double)
        fail("%s must be an int32 or a real double vector of element indices.", name);

    out.converted.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double value = a.doubles[i];
        if (!std::isfinite(value) || value != std::trunc(value))
            fail("Every element of %s must be a whole number.", name);
        if (value >= n_x)
            fail("Every element of %s must be smaller than the number of display in v.", name);
        if (value < 0) fail("Every element of %s must not be negative.", name);
        out.converted[i] = static_cast<int>(value);
    }
    out.data = out.converted.data();
}

// Refuses a list that names one element twice.
void check_distinct(const IndexList& list, const char* name, int n_x) {
    std::vector<char> seen(static_cast<std::size_t>(n_x), 0);
    for (int i = 0; i < list.count; ++i) {
        char& flag = seen[static_cast<std::size_t>(list.data[i])];
        if (flag) fail("%s must not list an element twice.", name);
        flag = 1;
    }
}

// The capacity distribution: a real double vector (row or column) or
// empty. Returns its elements and stores their number in `length`.
double* read_capacity(const Value& a, int& length) {
    if ((a.rows >= 2 && a.columns >= 2) || (a.rows == 1 && a.columns == 1)) fail("K must be a vector.");
    std::size_t count = a.count();
    if (count == 0) {
        length = 0;
        return nullptr;
    }
    if (a.kind != ValueClass::real_double) fail("K must be a real double vector.");
    length = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
    return const_cast<double*>(a.doubles);
}

// Refuses a capacity vector shorter than the operation reads.
void check_capacity_length(int length, int needed) {
    if (length < needed) fail("K must have at least %d element%s.", needed, needed == 1 ? "" : "s");
}

// ---- inputs outside the model ---------------------------------------------
// The checks below come after the ones above, which the plug-ins have
// always made, so that an input breaking one of those still gets its
// message.

// A scalar argument passed as an array of several elements.
void check_scalar(const Value& a, const char* name) {
    if (a.count() != 1) fail("%s must be a scalar.", name);
}

// Every rate finite and not negative (a rate of exactly 0 is an element that
// is never processed).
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

// Refuses `count` elements above the limit; `what` names them ("v", "R",
// "R and D together"). With `derivatives` false only `most` applies,
// otherwise `most_derivatives` (both are named in the message when they
// differ).
void check_set_size(int count, bool derivatives, int most_derivatives, int most, const char* what) {
    if (count <= (derivatives ? most_derivatives : most)) return;
    if (most_derivatives == most) fail("%s must have at most %d elements.", what, most);
    fail("%s must have at most %d elements when derivatives are requested, %d for the probability alone.", what,
         most_derivatives, most);
}

// Refuses lists that share an element.
void check_disjoint(const IndexList& a, const char* a_name, const IndexList& b, const char* b_name, int n_x) {
    std::vector<char> in_a(static_cast<std::size_t>(n_x), 0);
    for (int i = 0; i < a.count; ++i) in_a[static_cast<std::size_t>(a.data[i])] = 1;
    for (int i = 0; i < b.count; ++i)
        if (in_a[static_cast<std::size_t>(b.data[i])]) fail("%s and %s must not share an element.", a_name, b_name);
}

// Refuses an element of `inner` that `outer` does not list.
void check_within(const IndexList& inner, const char* inner_name, const IndexList& outer, const char* outer_name,
                  int n_x) {
    std::vector<char> in_outer(static_cast<std::size_t>(n_x), 0);
    for (int i = 0; i < outer.count; ++i) in_outer[static_cast<std::size_t>(outer.data[i])] = 1;
    for (int i = 0; i < inner.count; ++i)
        if (!in_outer[static_cast<std::size_t>(inner.data[i])])
            fail("Every element of %s must also be in %s.", inner_name, outer_name);
}

// The lists of a partial report in turn: R, T and D each name an element
// once, T and D share none, and R lies within T.
void check_report_lists(const IndexList& R, const IndexList& T, const IndexList& D, int n_x) {
    check_distinct(R, "R", n_x);
    check_distinct(T, "T", n_x);
    check_distinct(D, "D", n_x);
    check_disjoint(T, "T", D, "D", n_x);
    check_within(R, "R", T, "T", n_x);
}

// The entries first .. last of K that the call reads: each must lie in
// [0, 1] and none may fall below the one before, up to kCapacityRounding.
// Returns K itself, or, when an entry needed clamping, a copy of K[0 ..
// last] in `copy` with the clamped values (the caller's array is never
// written).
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
    copy.assign(K, K + last + 1);
    for (int i = first; i <= last; ++i) {
        double k = std::min(std::max(copy[static_cast<std::size_t>(i)], 0.0), 1.0);
        if (i > first) k = std::max(k, copy[static_cast<std::size_t>(i) - 1]);
        copy[static_cast<std::size_t>(i)] = k;
    }
    return copy.data();
}

}  // namespace

Value doubles(std::size_t rows, std::size_t columns, const double* values) {
    Value a;
    a.kind = ValueClass::real_double;
    a.rows = rows;
    a.columns = columns;
    a.doubles = values;
    return a;
}

Value described_value(const std::string& kind, std::size_t rows, std::size_t columns, const double* values,
                      std::size_t count) {
    Value value;
    value.rows = rows;
    value.columns = columns;
    if (rows != 0 && columns > SIZE_MAX / sizeof(double) / rows) throw std::invalid_argument("input too large");
    if (kind == "double") {
        if (count != value.count()) throw std::invalid_argument("an input's values do not match its shape");
        value.kind = ValueClass::real_double;
        value.doubles = values;
    } else if (kind == "complex") {
        value.kind = ValueClass::not_real;
    } else if (kind == "logical" || kind == "other") {
        value.kind = ValueClass::not_numeric;
    } else {
        throw std::invalid_argument("unknown input kind " + kind);
    }
    return value;
}

Probability probability_of(const std::string& plugin) {
    Probability probability;
    if (!probability_named(plugin, probability)) throw std::invalid_argument("unknown plug-in " + plugin);
    return probability;
}

bool probability_named(const std::string& plugin, Probability& out) {
    static const struct {
        const char* name;
        Probability probability;
    } names[] = {
#define QEL_PROBABILITY(name, probability, interface) {#name, Probability::probability},
        QEL_PROBABILITY_ENTRY_POINTS(QEL_PROBABILITY)
#undef QEL_PROBABILITY
    };
    for (const auto& entry : names)
        if (plugin == entry.name) {
            out = entry.probability;
            return true;
        }
    return false;
}

const std::vector<Value Arguments::*>& argument_order(Probability probability) {
    using A = Arguments;
    static const std::vector<Value A::*> encoding{&A::tau, &A::v, &A::K, &A::x, &A::sigma_t0};
    static const std::vector<Value A::*> whole_report{&A::tau, &A::v, &A::K, &A::R, &A::sigma_t0};
    static const std::vector<Value A::*> partial_report{&A::tau, &A::v, &A::K, &A::R, &A::T, &A::D, &A::sigma_t0};
    static const std::vector<Value A::*> distractor_sets{&A::tau, &A::v, &A::K,        &A::R,    &A::T,
                                                         &A::D,   &A::sigma_t0, &A::nDenc};
    static const std::vector<Value A::*> distractor_encoding{&A::tau, &A::v,        &A::K,     &A::R, &A::T,
                                                             &A::D,   &A::sigma_t0, &A::nDenc, &A::xd};
    switch (probability) {
        case Probability::encoding: return encoding;
        case Probability::whole_report: return whole_report;
        case Probability::partial_report: return partial_report;
        case Probability::distractor_sets: return distractor_sets;
        case Probability::distractor_encoding: break;
    }
    return distractor_encoding;
}

namespace {
bool has_derivatives(Probability probability) {
    return probability == Probability::encoding || probability == Probability::whole_report ||
           probability == Probability::partial_report;
}
}  // namespace

std::vector<Shape> output_shapes(Probability probability, int n_x) {
    const std::size_t n = static_cast<std::size_t>(n_x);
    if (has_derivatives(probability)) return {{1, 1}, {n, 1}, {n, n}, {1, 1}, {n, 1}, {1, 1}};
    const std::size_t term = probability == Probability::distractor_sets ? 2 : 1;
    return {{1, 1}, {1, term}, {1, term}};
}

Outputs outputs_into(Probability probability, double* const* slots, std::size_t count) {
    auto slot = [&](std::size_t j) { return j < count ? slots[j] : nullptr; };
    Outputs out;
    out.p = slot(0);
    if (has_derivatives(probability)) {
        out.d_v = slot(1);
        out.dd_v_v = slot(2);
        out.d_t0 = slot(3);
        out.dd_v_t0 = slot(4);
        out.dd_t0_t0 = slot(5);
    } else {
        out.notfull = slot(1);
        out.full = slot(2);
    }
    return out;
}

// What a checked call keeps: the display, the lists and the capacities it
// evaluates with.
struct CheckedCall::Checked {
    Probability probability = Probability::encoding;
    bool derivatives = false;
    double tau = 0;
    double sigma_t0 = 0;
    Rates rates;
    int x = 0;
    int nDenc = 0;
    int xd = 0;
    IndexList R, T, D;
    double* K = nullptr;
    std::vector<double> clamped_K;
};

namespace {

using Checked = CheckedCall::Checked;

// The checks common to the start of every call: tau, then the rates.
void read_tau_and_rates(const Arguments& in, Checked& c) {
    c.tau = read_scalar(in.tau, "tau");
    c.rates = read_rates(in.v);
}

void read_lists(const Arguments& in, Checked& c) {
    read_index_list(in.R, "R", c.rates.n_x, c.R);
    read_index_list(in.T, "T", c.rates.n_x, c.T);
    read_index_list(in.D, "D", c.rates.n_x, c.D);
}

void check_encoding(const Arguments& in, Checked& c) {
    read_tau_and_rates(in, c);
    const int n_x = c.rates.n_x;
    c.x = read_count(in.x, "x", n_x);
    if (c.x >= n_x) fail("x must be smaller than the number of display elements.");
    c.sigma_t0 = read_onset_deviation(in.sigma_t0);
    int k_length = 0;
    c.K = read_capacity(in.K, k_length);

    // Inputs outside the model, and a display too large to compute; all of
    // them before the model object takes its n_x x n_x tables.
    check_scalar(in.tau, "tau");
    check_scalar(in.x, "x");
    check_scalar(in.sigma_t0, "sigma_t0");
    check_rates(c.rates);
    // Every pool holds x and a subset of the n_x - 1 others.
    check_set_size(n_x, c.derivatives, MOST_SET_ELEMENTS_DERIVATIVES + 1, MOST_SET_ELEMENTS + 1, "v");
    check_capacity_length(k_length, n_x);
    c.K = check_capacity_values(c.K, 0, n_x - 1, c.clamped_K);
}

void check_whole_report(const Arguments& in, Checked& c) {
    read_tau_and_rates(in, c);
    const int n_x = c.rates.n_x;
    read_index_list(in.R, "R", n_x, c.R);
    // A report names each stored element once; the core would take a
    // repeated index for two elements.
    check_distinct(c.R, "R", n_x);
    c.sigma_t0 = read_onset_deviation(in.sigma_t0);
    int k_length = 0;
    c.K = read_capacity(in.K, k_length);

    check_scalar(in.tau, "tau");
    check_scalar(in.sigma_t0, "sigma_t0");
    check_rates(c.rates);
    check_display_size(n_x);
    // The pools are the unreported elements with every subset of R.
    check_set_size(c.R.count, c.derivatives, MOST_SET_ELEMENTS_DERIVATIVES, MOST_SET_ELEMENTS, "R");
    // The spare-capacity slice reads K at min(nR, n_x - 1), the full-store
    // slices at nR and nR - 1.
    const int last = std::min(c.R.count, n_x - 1);
    check_capacity_length(k_length, last + 1);
    c.K = check_capacity_values(c.K, std::max(c.R.count - 1, 0), last, c.clamped_K);
}

void check_partial_report(const Arguments& in, Checked& c) {
    read_tau_and_rates(in, c);
    const int n_x = c.rates.n_x;
    read_lists(in, c);
    c.sigma_t0 = read_onset_deviation(in.sigma_t0);
    int k_length = 0;
    c.K = read_capacity(in.K, k_length);

    check_scalar(in.tau, "tau");
    check_scalar(in.sigma_t0, "sigma_t0");
    check_rates(c.rates);
    check_display_size(n_x);
    // Lists the core refuses (more reported than targets, targets and
    // distractors not as many as the display) get its message; the others
    // must split the display into targets and distractors, R among the
    // targets. The store then holds up to nR + nD elements, and K is read
    // from K[nR - 1] (K[0] for an empty report) to K[nR + nD].
    if (c.R.count <= c.T.count && c.T.count + c.D.count == n_x) {
        check_report_lists(c.R, c.T, c.D, n_x);
        // The pools are the unreported targets with every subset of R and of D.
        check_set_size(c.R.count + c.D.count, c.derivatives, MOST_SET_ELEMENTS_DERIVATIVES, MOST_SET_ELEMENTS,
                       "R and D together");
        check_capacity_length(k_length, c.R.count + c.D.count + 1);
        c.K = check_capacity_values(c.K, std::max(c.R.count - 1, 0), c.R.count + c.D.count, c.clamped_K);
    }
}

// The capacities the two inference calls read: K at the store sizes
// nR + nDenc - 1 and nR + nDenc.
void check_stored_capacity(Checked& c, int k_length) {
    const int stored = c.R.count + c.nDenc;
    check_capacity_length(k_length, stored + 1);
    c.K = check_capacity_values(c.K, std::max(stored - 1, 0), stored, c.clamped_K);
}

void check_distractor_sets(const Arguments& in, Checked& c) {
    read_tau_and_rates(in, c);
    const int n_x = c.rates.n_x;
    read_lists(in, c);
    c.sigma_t0 = read_onset_deviation(in.sigma_t0);
    // Above n_x it can only exceed nD, which the core answers with 0.
    c.nDenc = read_count(in.nDenc, "nDenc", n_x + 1);
    int k_length = 0;
    c.K = read_capacity(in.K, k_length);

    check_scalar(in.tau, "tau");
    check_scalar(in.sigma_t0, "sigma_t0");
    check_scalar(in.nDenc, "nDenc");
    check_rates(c.rates);
    check_display_size(n_x);
    // Past its early returns (no distractors, more stored than listed) the
    // core lays out R and the chosen distractors side by side, one per
    // display element at most.
    const bool enumerates = c.D.count > 0 && c.nDenc <= c.D.count;
    if (enumerates && c.R.count + c.nDenc > n_x)
        fail("The number of elements in R plus nDenc cannot exceed the number of elements in v.");
    check_report_lists(c.R, c.T, c.D, n_x);
    // The sums run over every subset of R and of D.
    check_set_size(c.R.count + c.D.count, false, MOST_SET_ELEMENTS, MOST_SET_ELEMENTS, "R and D together");
    if (enumerates) check_stored_capacity(c, k_length);
}

void check_distractor_encoding(const Arguments& in, Checked& c) {
    read_tau_and_rates(in, c);
    const int n_x = c.rates.n_x;
    read_lists(in, c);
    c.sigma_t0 = read_onset_deviation(in.sigma_t0);
    // At its ceiling nDenc is above nD and xd past the end of D, both of
    // which the core refuses itself.
    c.nDenc = read_count(in.nDenc, "nDenc", n_x + 1);
    c.xd = read_count(in.xd, "xd", n_x);
    int k_length = 0;
    c.K = read_capacity(in.K, k_length);

    check_scalar(in.tau, "tau");
    check_scalar(in.sigma_t0, "sigma_t0");
    check_scalar(in.nDenc, "nDenc");
    check_scalar(in.xd, "xd");
    check_rates(c.rates);
    check_display_size(n_x);
    // Arguments the core refuses (no distractors, more stored than listed,
    // xd past the end of D) get its message. Once they pass, the core lays
    // out R, the fixed distractor (even when no distractor is stored) and
    // the other chosen ones side by side.
    if (c.D.count > 0 && c.nDenc <= c.D.count && c.xd < c.D.count) {
        if (c.R.count + std::max(c.nDenc, 1) > n_x)
            fail("The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v.");
        check_report_lists(c.R, c.T, c.D, n_x);
        // The sums run over every subset of R and of D.
        check_set_size(c.R.count + c.D.count, false, MOST_SET_ELEMENTS, MOST_SET_ELEMENTS, "R and D together");
        check_stored_capacity(c, k_length);
    }
}

// The probability and its derivatives, read from the model into `out`.
void put_derivatives(tQEL& model, double p, const Outputs& out) {
    if (out.p) *out.p = p;
    if (out.d_v) model.copy_gradient(out.d_v);
    if (out.dd_v_v) model.copy_hessian(out.dd_v_v);
    if (out.d_t0) *out.d_t0 = model.get_gradient_t0();
    if (out.dd_v_t0) model.copy_hessian_v_t0(out.dd_v_t0);
    if (out.dd_t0_t0) *out.dd_t0_t0 = model.get_hessian_t0_t0();
}

}  // namespace

CheckedCall::CheckedCall(Probability probability, const Arguments& arguments, bool derivatives)
    : checked_(new Checked) {
    Checked& c = *checked_;
    c.probability = probability;
    c.derivatives = derivatives;
    switch (probability) {
        case Probability::encoding: check_encoding(arguments, c); break;
        case Probability::whole_report: check_whole_report(arguments, c); break;
        case Probability::partial_report: check_partial_report(arguments, c); break;
        case Probability::distractor_sets: check_distractor_sets(arguments, c); break;
        case Probability::distractor_encoding: check_distractor_encoding(arguments, c); break;
    }
}

CheckedCall::~CheckedCall() = default;

Probability CheckedCall::probability() const { return checked_->probability; }
double CheckedCall::tau() const { return checked_->tau; }
int CheckedCall::display_size() const { return checked_->rates.n_x; }

void CheckedCall::evaluate(double tau, const Outputs& out) const {
    const Checked& c = *checked_;
    const int n_x = c.rates.n_x;
    tQEL model(n_x, 1, 1, c.sigma_t0);
    for (int i = 0; i < n_x; ++i) model.link_v_x_i(i, 0, &c.rates.v[i]);
    // The core takes its lists and capacities as writable pointers, and
    // reads them only.
    double* K = c.K;
    int* R = c.R.data;
    int* T = c.T.data;
    int* D = c.D.data;
    // A caller asking for the probability alone gets no derivative work.
    const bool derivatives = c.derivatives;
    switch (c.probability) {
        case Probability::encoding:
            put_derivatives(model, model.prob_x_tau_I_fast(c.x, tau, K, derivatives), out);
            return;
        case Probability::whole_report:
            put_derivatives(model, model.prob_WR_tau_I_fast(R, c.R.count, tau, K, derivatives), out);
            return;
        case Probability::partial_report: {
            double p = model.prob_PR_tau_I_f1xf2_fast(R, c.R.count, T, c.T.count, D, c.D.count, tau, K,
                                                      derivatives);
            if (p <= -1) fail("libqel (prob_PR) returned an error.");
            put_derivatives(model, p, out);
            return;
        }
        case Probability::distractor_sets: {
            double p_notfull[2] = {0, 0};
            double p_full[2] = {0, 0};
            double p = model.infer_XR_ddist_fast(R, c.R.count, T, c.T.count, D, c.D.count, tau, K, c.nDenc,
                                                 p_notfull, p_full);
            if (p <= -1) fail("libqel core returned an error.");
            if (out.p) *out.p = p;
            if (out.notfull) std::copy(p_notfull, p_notfull + 2, out.notfull);
            if (out.full) std::copy(p_full, p_full + 2, out.full);
            return;
        }
        case Probability::distractor_encoding: {
            double p_notfull = 0;
            double p_full = 0;
            double p = model.infer_XR_dpenc_xd_fast(R, c.R.count, T, c.T.count, D, c.D.count, tau, K, c.nDenc,
                                                    c.xd, &p_notfull, &p_full);
            if (p <= -1) fail("libqel core returned an error.");
            if (out.p) *out.p = p;
            if (out.notfull) *out.notfull = p_notfull;
            if (out.full) *out.full = p_full;
            return;
        }
    }
}

}  // namespace qelapi
