// Reading a model object's results in tests: the probability an operation
// returned, with every derivative it left in the result buffers, in the form
// the shared derivative checker takes.
#ifndef QEL_TESTS_MODEL_RESULTS_H
#define QEL_TESTS_MODEL_RESULTS_H

#include "derivative_check.h"
#include "tqel.h"

namespace qeltest {

inline Derivatives results_of(tQEL& q, double p) {
    const size_t n = static_cast<size_t>(q.n_x);
    Derivatives r;
    r.p = p;
    r.d_v.resize(n);
    r.dd_v_v.resize(n * n);
    r.dd_v_t0.resize(n);
    q.copy_gradient(r.d_v.data());
    q.copy_hessian(r.dd_v_v.data());
    q.copy_hessian_v_t0(r.dd_v_t0.data());
    r.d_t0 = q.get_gradient_t0();
    r.dd_t0_t0 = q.get_hessian_t0_t0();
    return r;
}

}  // namespace qeltest

#endif
