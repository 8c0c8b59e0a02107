// The test side of the project's own MEX host layer: build input arrays,
// call a plug-in's real mexFunction the way a host does, and get back either
// its outputs or the message it raised through mexErrMsgTxt.
#ifndef QEL_HOST_HOST_LAYER_H
#define QEL_HOST_HOST_LAYER_H

#include "mex.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
    std::vector<std::string> warnings;  // what the call showed through mexWarnMsgTxt
    std::string printed;                // what it printed through mexPrintf
};

// Calls entry with nlhs outputs requested and the given inputs. Any array the
// gateway created is released on the error path, as a host would.
CallResult call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs);

// Column-major contents of a real double array.
std::vector<double> values(const mxArray* a);

// Contents of a logical array, one 0 or 1 per element, column-major.
std::vector<int> logical_values(const mxArray* a);

// Text, cell and struct inputs. A char row from a string; an m x n char
// matrix from m rows, padded with spaces; a logical m x n array; an m x n
// cell taking over the given arrays; a column cell of strings; a 1 x 1
// struct taking over its fields' arrays, in the order given.
Array text(const std::string& s);
Array chars(const std::vector<std::string>& rows);
Array logicals(size_t m, size_t n, const std::vector<int>& values);
Array cell(size_t m, size_t n, std::vector<Array> items);
Array texts(const std::vector<std::string>& items);
Array structure(std::vector<std::pair<std::string, Array>> fields);

// Reading outputs: a char array's text ("(not text)" for anything else),
// the texts of a cell of strings, a field of element `index` of a struct
// array (null when missing), and a struct's field names in order.
std::string text_of(const mxArray* a);
std::vector<std::string> texts_of(const mxArray* a);
const mxArray* field(const mxArray* a, const std::string& name, size_t index = 0);
std::vector<std::string> field_names(const mxArray* a);

// Number of arrays currently alive in this thread (created and not
// destroyed), those held in cells and structs included.
long live_arrays();

// Makes the n-th array creation in this thread from now on (1: the next one)
// fail the way a host fails one it has no memory for: through the error call,
// with the message "Out of memory.". 0 disarms it; a failure disarms it too.
void fail_creation(int n);

// The stand-in for the host's interrupt state (Ctrl-C) that the entry
// points poll while they run: pending from `seconds` after this call on
// (a negative value: never, the default).
void press_ctrl_c_after(double seconds);
bool interrupt_pending();

}  // namespace host

#endif
