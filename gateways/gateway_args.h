// Argument reading shared by the five plug-in entry points: every check is
// one call that carries its message and reports through the host's error
// call, which never returns. The same source builds against MATLAB's,
// Octave's and this project's own host layer.
#ifndef QEL_GATEWAYS_GATEWAY_ARGS_H
#define QEL_GATEWAYS_GATEWAY_ARGS_H

#include "mex.h"

#include <vector>

namespace gateway {

// Raises a message built like printf; never returns.
[[noreturn]] void fail(const char* format, ...);

// Input count first; the output count only when the input count is right.
void check_counts(int nrhs, int inputs, const char* input_message,
                  int nlhs, int max_outputs, const char* output_message);

// A real numeric scalar (its first element) such as tau or sigma_t0.
double read_scalar(const mxArray* a, const char* name);

// The standard deviation of the onset: 0 selects the fixed onset, any
// positive value the Gaussian one; a negative deviation has no meaning.
double read_onset_deviation(const mxArray* a);

// A non-negative count or index such as x, nDenc or xd, truncated toward
// zero. Values at or above `ceiling` come back as `ceiling`, so that the
// caller's own range test sees them without any out-of-range conversion.
int read_count(const mxArray* a, const char* name, int ceiling);

// The rate vector: a real double column with at least one row.
struct Rates {
    double* v;
    int n_x;
};
Rates read_rates(const mxArray* a);

// An index list of zero-based element indices: int32 as it stands, or
// doubles holding whole numbers, which are converted.
struct IndexList {
    int* data = nullptr;
    int count = 0;
    std::vector<int> converted;
};
// `name` is the list's letter ("R", "T" or "D").
void read_index_list(const mxArray* a, const char* name, int n_x, IndexList& out);
// Refuses a list that names one element twice.
void check_distinct(const IndexList& list, const char* name, int n_x);

// The capacity distribution: a real double vector (row or column) or empty.
// Returns its elements and stores their number in `length`.
double* read_capacity(const mxArray* a, int& length);
// Refuses a capacity vector shorter than the operation reads.
void check_capacity_length(int length, int needed);

// ---- inputs outside the model --------------------------------------------
// The checks below come after the ones every plug-in has always made, so
// that an input breaking one of those still gets its message.

// A scalar argument passed as an array of several elements.
void check_scalar(const mxArray* a, const char* name);

// Every rate finite and not negative (a rate of exactly 0 is an element that
// is never processed).
void check_rates(const Rates& rates);

// The largest problems a call computes. A call holds two n_x x n_x tables of
// second derivatives (and returns a third), so the display is bounded by
// memory: at 2000 elements they take about 100 MB and a call under a second.
constexpr int kMostDisplayElements = 2000;
// The exact sums run over every subset of the elements a report or a
// distractor set can hold: the plug-ins refuse lists longer than the core's
// fast paths take (MOST_SET_ELEMENTS_DERIVATIVES and MOST_SET_ELEMENTS,
// core/constants.h), past which only the reference operations' term-by-term
// sums are left, which grow about 3.7-fold per element and take hours at 24.

// Refuses a display larger than kMostDisplayElements.
void check_display_size(int n_x);
// Refuses `count` elements above the limit; `what` names them ("v", "R",
// "R and D together"). With `derivatives` false only `most` applies,
// otherwise `most_derivatives` (both are named in the message when they
// differ).
void check_set_size(int count, bool derivatives, int most_derivatives, int most, const char* what);

// Refuses lists that share an element.
void check_disjoint(const IndexList& a, const char* a_name, const IndexList& b, const char* b_name, int n_x);
// Refuses an element of `inner` that `outer` does not list.
void check_within(const IndexList& inner, const char* inner_name, const IndexList& outer, const char* outer_name,
                  int n_x);
// The lists of a partial report in turn: R, T and D each name an element
// once, T and D share none, and R lies within T.
void check_report_lists(const IndexList& R, const IndexList& T, const IndexList& D, int n_x);

// A cumulative distribution computed by the caller (a cumulative sum, say)
// can end a rounding above 1 or step down by a few units in the last place;
// such entries are taken as 1, or as the entry before. Far more than the
// rounding of a cumulative sum over a few hundred entries, far less than any
// probability that matters.
constexpr double kCapacityRounding = 64 * 2.220446049250313e-16;

// The entries first .. last of K that the call reads: each must lie in
// [0, 1] and none may fall below the one before, up to kCapacityRounding.
// Returns K itself, or, when an entry needed clamping, a copy of K[0 ..
// last] in `copy` with the clamped values (the caller's array is never
// written).
double* check_capacity_values(double* K, int first, int last, std::vector<double>& copy);

// Outputs: created in order of position, each only when the host's output
// list has room for it (nlhs entries, and always at least one).
inline bool has_room(int nlhs, int position) { return position < (nlhs < 1 ? 1 : nlhs); }
void put_scalar(int nlhs, mxArray* plhs[], int position, double value);
// A new m x n real double matrix; returns its elements for filling, or
// nullptr when the list has no room for it (nothing is then created).
double* put_matrix(int nlhs, mxArray* plhs[], int position, int m, int n);

}  // namespace gateway

#endif
