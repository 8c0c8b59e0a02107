// What the five plug-in entry points share: the host's arrays described to
// the probabilities' API (whose checks carry the messages), the API's
// refusal raised through the host's error call, and the outputs created in
// the host's arrays. The same source builds against MATLAB's, Octave's and
// this project's own host layer.
#ifndef QEL_GATEWAYS_GATEWAY_ARGS_H
#define QEL_GATEWAYS_GATEWAY_ARGS_H

#include "mex.h"
#include "probabilities.h"

namespace gateway {

// Raises a message built like printf; never returns.
[[noreturn]] void fail(const char* format, ...);

// Input count first; the output count only when the input count is right.
void check_counts(int nrhs, int inputs, const char* input_message,
                  int nlhs, int max_outputs, const char* output_message);

// A host array as the API reads it: its class, shape and numbers (the
// numbers stay the array's).
qelapi::Value value_of(const mxArray* a);

// Checks the arguments as the plug-in's API call does, evaluates the call
// at its own exposure duration into the outputs `make_outputs` creates in
// plhs (given the number of display elements), and raises the first
// refusal through the host's error call once nothing of the call's is left
// to free (outputs already created included).
template <class MakeOutputs>
void run(qelapi::Probability probability, const qelapi::Arguments& arguments, bool derivatives, int nlhs,
         mxArray* plhs[], MakeOutputs&& make_outputs);

// Outputs: created in order of position, each only when the host's output
// list has room for it (nlhs entries, and always at least one).
inline bool has_room(int nlhs, int position) { return position < (nlhs < 1 ? 1 : nlhs); }
// A new 1 x 1 real double; returns its element, or nullptr when the list
// has no room for it (nothing is then created).
double* put_scalar(int nlhs, mxArray* plhs[], int position);
// A new m x n real double matrix, zero-filled; returns its elements for
// filling, or nullptr when the list has no room for it.
double* put_matrix(int nlhs, mxArray* plhs[], int position, int m, int n);
// The six outputs of the plug-ins that give derivatives by the rates and
// the onset, at positions 0 to 5: p, d/dv (n_x x 1), d2/dv2 (n_x x n_x),
// d/dt0, d2/dv dt0 (n_x x 1), d2/dt0^2; each only where the list has room.
qelapi::Outputs rate_outputs(int nlhs, mxArray* plhs[], int n_x);

// ---- implementation -----------------------------------------------------
// Copies a refusal's message into `message` (at most `size` bytes).
void keep_message(const char* what, char* message, unsigned size);
// Empties the output list, destroying whatever it holds when `destroy`.
void clear_outputs(int nlhs, mxArray* plhs[], bool destroy);

template <class MakeOutputs>
void run(qelapi::Probability probability, const qelapi::Arguments& arguments, bool derivatives, int nlhs,
         mxArray* plhs[], MakeOutputs&& make_outputs) {
    // A stack buffer: the host's error call may not unwind this frame, so
    // the call's own memory is released before it is made.
    char message[256] = "";
    clear_outputs(nlhs, plhs, false);
    try {
        qelapi::CheckedCall call(probability, arguments, derivatives);
        call.evaluate(call.tau(), make_outputs(call.display_size()));
    } catch (const qelapi::Refusal& refusal) {
        keep_message(refusal.what(), message, sizeof message);
    }
    if (!message[0]) return;
    clear_outputs(nlhs, plhs, true);
    fail("%s", message);
}

}  // namespace gateway

#endif
