// The test side of the project's own MEX host layer: build input arrays,
// call a plug-in's real mexFunction the way a host does, and get back either
// its outputs or the message it raised through mexErrMsgTxt.
#ifndef QEL_HOST_HOST_LAYER_H
#define QEL_HOST_HOST_LAYER_H

#include "mex.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// What mexErrMsgTxt throws: the gateway unwinds, destroying its locals.
class MexError : public std::runtime_error {
public:
    explicit MexError(const char* message) : std::runtime_error(message) {}
};

struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// Real double m x n array filled column-major from values (values.size() must be m*n).
Array doubles(size_t m, size_t n, const std::vector<double>& values);
// Column vector, row vector and scalar shorthands.
Array column(const std::vector<double>& values);
Array row(const std::vector<double>& values);
Array scalar(double value);
// int32 m x n array.
Array int32s(size_t m, size_t n, const std::vector<int>& values);
Array int32_row(const std::vector<int>& values);
// Any numeric class, zero-filled, optionally complex or sparse-flagged.
Array numeric(size_t m, size_t n, mxClassID class_id, bool complex = false);
Array sparse_doubles(size_t m, size_t n);

using Entry = void (*)(int, mxArray*[], int, const mxArray*[]);

struct CallResult {
    bool ok = false;
    std::string error;          // the message, when ok is false
    std::vector<Array> outputs; // max(nlhs, 1) slots; a slot the gateway left empty is null
};

// Calls entry with nlhs outputs requested and the given inputs. Any array the
// gateway created is released on the error path, as a host would.
CallResult call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs);

// Column-major contents of a real double array.
std::vector<double> values(const mxArray* a);

// Number of arrays currently alive in this thread (created and not destroyed).
long live_arrays();

// Makes the n-th array creation in this thread from now on (1: the next one)
// fail the way a host fails one it has no memory for: through the error call,
// with the message "Out of memory.". 0 disarms it; a failure disarms it too.
void fail_creation(int n);

}  // namespace host

#endif
