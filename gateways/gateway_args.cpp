/*
 * Describes host arrays to the probabilities' API and creates the arrays its results are written
 * to. A Value points into its host array, so it is usable only while that array lives. In run,
 * clear_outputs first nulls the output list, so after a refusal a second call can destroy just
 * what put_matrix has created since; keep_message holds the refusal's text until fail raises it.
 */
#include "gateway_args.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gateway {

void fail(const char* format, ...) {
    // A stack buffer: nothing to release if the host's error call does not unwind.
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mexErrMsgTxt(message);
    // The host's error call does not return; should one ever do so, stop here
    // rather than compute with an input that failed its check.
    std::abort();
}

void check_counts(int nrhs, int inputs, const char* input_message,
                  int nlhs, int max_outputs, const char* output_message) {
    // Passed through "%s" so that a percent sign in the message is not read as a conversion.
    if (nrhs != inputs) fail("%s", input_message);
    if (nlhs > max_outputs) fail("%s", output_message);
}

qelapi::Value value_of(const mxArray* a) {
    qelapi::Value value;
    value.rows = mxGetM(a);
    // mxGetN multiplies all dimensions after the first: a 2 x 3 x 4 array gives 12 columns.
    value.columns = mxGetN(a);
    if (!mxIsNumeric(a)) {
        value.kind = qelapi::ValueClass::not_numeric;
    } else if (mxIsComplex(a)) {
        value.kind = qelapi::ValueClass::not_real;
    } else if (mxIsInt32(a)) {
        value.kind = qelapi::ValueClass::real_int32;
        value.ints = static_cast<const std::int32_t*>(mxGetData(a));
    } else if (mxIsSparse(a)) {
        // Tested before mxIsDouble, since a sparse double stores its nonzeros only, not rows times
        // columns numbers.
        value.kind = qelapi::ValueClass::not_real;
    } else if (mxIsDouble(a)) {
        value.kind = qelapi::ValueClass::real_double;
        value.doubles = mxGetPr(a);
    } else {
        value.kind = qelapi::ValueClass::real_numeric;
    }
    // Other numeric classes, such as single, pass on just their first element; an empty array has
    // none to read.
    if (value.kind == qelapi::ValueClass::real_numeric && mxGetNumberOfElements(a) > 0)
        value.first = mxGetScalar(a);
    return value;
}

void keep_message(const char* what, char* message, unsigned size) {
    std::strncpy(message, what, size - 1);
    // strncpy writes no terminator when the text fills the buffer. With size 256, 255 characters
    // are kept; size must be at least 1.
    message[size - 1] = '\0';
}

void clear_outputs(int nlhs, mxArray* plhs[], bool destroy) {
    for (int position = 0; has_room(nlhs, position); ++position) {
        if (destroy && plhs[position]) mxDestroyArray(plhs[position]);
        plhs[position] = nullptr;
    }
}

double* put_scalar(int nlhs, mxArray* plhs[], int position) {
    return put_matrix(nlhs, plhs, position, 1, 1);
}

double* put_matrix(int nlhs, mxArray* plhs[], int position, int m, int n) {
    if (!has_room(nlhs, position)) return nullptr;
    plhs[position] = mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), mxREAL);
    return mxGetPr(plhs[position]);
}

// With nlhs 2, p and d_v get arrays and the other four pointers are null.
qelapi::Outputs rate_outputs(int nlhs, mxArray* plhs[], int n_x) {
    qelapi::Outputs out;
    out.p = put_scalar(nlhs, plhs, 0);
    out.d_v = put_matrix(nlhs, plhs, 1, n_x, 1);
    out.dd_v_v = put_matrix(nlhs, plhs, 2, n_x, n_x);
    out.d_t0 = put_scalar(nlhs, plhs, 3);
    out.dd_v_t0 = put_matrix(nlhs, plhs, 4, n_x, 1);
    out.dd_t0_t0 = put_scalar(nlhs, plhs, 5);
    return out;
}

}  // namespace gateway
