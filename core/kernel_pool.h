// The pool of a set-sum kernel call: the elements whose rates make up the
// rate sum handed to the kernel, marked 1 in q.mask so that the kernel adds
// its derivatives to their rates. The callbacks of the reference operations
// move the subset they are handed into or out of the pool around one kernel
// call or one nested enumeration, and add up its rates.
#ifndef QEL_CORE_KERNEL_POOL_H
#define QEL_CORE_KERNEL_POOL_H

#include "tqel.h"

// v(J): the rates of the listed elements, added in list order from 0.
inline double rate_sum_of(const tQEL& q, const int* J, int size) {
    double nu = 0;
    for (int k = 0; k < size; ++k) nu += *q.v_x_i[J[k]];
    return nu;
}

// Marks the listed elements as members of the pool (in = 1) or as outside it
// (in = 0).
inline void mark_in_pool(tQEL& q, const int* J, int size, int in) {
    for (int k = 0; k < size; ++k) q.mask[J[k]] = in;
}

// The kernel term of a pool that J joins: the members of J are marked for the
// call of `kernel` (setsum_core or setsum_core2) with the pool's rate sum nu,
// and unmarked again.
inline void add_kernel_term(tQEL& q, const int* J, int size, void (tQEL::*kernel)(int, double), double nu) {
    mark_in_pool(q, J, size, 1);
    (q.*kernel)(size, nu);
    mark_in_pool(q, J, size, 0);
}

#endif
