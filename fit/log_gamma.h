// log Gamma(x) for x > 0 without a data race: std::lgamma also stores the
// sign of Gamma(x) in the global signgam (POSIX), which threads computing
// p values at once would write together. lgamma_r returns the sign instead
// and the same value; elsewhere (MSVC has no signgam) std::lgamma is safe.
#ifndef QEL_FIT_LOG_GAMMA_H
#define QEL_FIT_LOG_GAMMA_H

#include <cmath>

namespace qelfit {
namespace detail {

inline double log_gamma(double x) {
#if defined(__GLIBC__) || defined(__APPLE__)
    int sign = 0;
    return ::lgamma_r(x, &sign);
#else
    return std::lgamma(x);
#endif
}

}  // namespace detail
}  // namespace qelfit

#endif
