// The standard normal quantile, for the library's intervals and studies.
#ifndef QEL_FIT_NORMAL_QUANTILE_H
#define QEL_FIT_NORMAL_QUANTILE_H

namespace qelfit {

// x with P(Z <= x) = p for Z standard normal, to a few ulps over the whole
// range of doubles; -infinity at 0, +infinity at 1, NaN outside [0, 1].
double normal_quantile(double p);

}  // namespace qelfit

#endif
