// Refits of one participant's trials with one entry of the fit's vector
// held at a value: the profile likelihood's points (fit/intervals.cpp).
#ifndef QEL_FIT_REFIT_H
#define QEL_FIT_REFIT_H

#include "model_fit.h"

#include <vector>

namespace qelfit {
namespace detail {

struct Refit {
    bool ok = false;             // false: the start gives an observed outcome no probability
    double log_likelihood = 0;
    std::vector<double> estimate;  // by name, as FitResult::estimate
    bool converged = false;
};
// The fit of `trials` with `options`, the entry `index` of the fit's names
// held at `value` (a weight or capacity probability: its block's other
// members scaled to share the rest), one start: `start` (a fit's
// estimates, by name) with that entry moved. Throws std::invalid_argument
// when the entry is not free or `start` is not of the fit's size.
Refit refit_holding(const Trials& trials, const FitOptions& options, int index, double value,
                    const std::vector<double>& start);

// The names and free flags (FitResult::names, is_free) a fit of `trials`
// with `options` has, without fitting.
void layout_of(const Trials& trials, const FitOptions& options, std::vector<std::string>& names,
               std::vector<char>& is_free);

}  // namespace detail
}  // namespace qelfit

#endif
