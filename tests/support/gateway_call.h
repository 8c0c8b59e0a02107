// Calling a plug-in's mexFunction through the host layer in tests: the
// message of a failing call, and the six outputs of a probability plug-in in
// the form the shared derivative checker takes.
#ifndef QEL_TESTS_GATEWAY_CALL_H
#define QEL_TESTS_GATEWAY_CALL_H

#include "derivative_check.h"
#include "host_layer.h"

#include <string>
#include <vector>

namespace qeltest {

inline std::string error_of(host::Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    host::CallResult r = host::call(entry, nlhs, inputs);
    return r.ok ? std::string("(no error)") : r.error;
}

inline Derivatives derivatives_of(const host::CallResult& r) {
    Derivatives d;
    if (!r.ok || r.outputs.size() != 6) return d;
    d.p = host::values(r.outputs[0].get())[0];
    d.d_v = host::values(r.outputs[1].get());
    d.dd_v_v = host::values(r.outputs[2].get());
    d.d_t0 = host::values(r.outputs[3].get())[0];
    d.dd_v_t0 = host::values(r.outputs[4].get());
    d.dd_t0_t0 = host::values(r.outputs[5].get())[0];
    return d;
}

}  // namespace qeltest

#endif
