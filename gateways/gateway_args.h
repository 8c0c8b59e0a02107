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

// Outputs: created in order of position, each only when the host's output
// list has room for it (nlhs entries, and always at least one).
inline bool has_room(int nlhs, int position) { return position < (nlhs < 1 ? 1 : nlhs); }
void put_scalar(int nlhs, mxArray* plhs[], int position, double value);
// A new m x n real double matrix; returns its elements for filling, or
// nullptr when the list has no room for it (nothing is then created).
double* put_matrix(int nlhs, mxArray* plhs[], int position, int m, int n);

}  // namespace gateway

#endif
