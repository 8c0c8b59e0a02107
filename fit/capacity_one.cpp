// The one-capacity model: one capacity K on every trial, estimated over
// the integers by profile likelihood, a fit for each K = 0..kmax with the
// distribution fixed at K; the best K's fit is the result, with the
// profile and one more free parameter (K).
#include "capacity_models.h"
#include "message_kinds.h"

#include "cells.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qelfit {
namespace detail {
namespace {

// Half the 95% point of chi-square(1): the likelihood cut of one K.
constexpr double kProfileCut = 1.920729;

class OneCapacity : public CapacityModelKind {
public:
    CapacityModel id() const override { return CapacityModel::one; }
    const char* name() const override { return "one"; }
    const char* help() const override {
        return "one capacity K on every trial, estimated over the integers 0..kmax by profile likelihood (a fit "
               "for each K, the best kept; capacity_profile, capacity_K, capacity_K_set); K has no standard error "
               "and counts as one free parameter in n_free, AIC and BIC; shared by the conditions";
    }

    void check(const FitOptions& o) const override {
        refuse_fixed_capacity(o, name());
        if (std::find(o.per_condition.begin(), o.per_condition.end(), "capacity") != o.per_condition.end())
            throw ModelError("fit options: capacity_model \"one\" profiles one K shared by the "
                                        "conditions; it cannot be per condition");
    }

    FitResult fit(const Trials& trials, const FitOptions& options, const FitResult*,
                  const Fitter& fit_as_given) const override {
        const Cells cells = make_cells(trials);
        int kmax = options.kmax < 0 ? cells.max_elements : options.kmax;
        kmax = std::min(kmax, cells.positions);
        FitOptions each = options;
        each.capacity_model = CapacityModel::free;
        std::vector<double> profile(kmax + 1, -HUGE_VAL);
        FitResult best;
        std::string failure;
        for (int K = 0; K <= kmax; ++K) {
            each.capacity.emplace(kmax + 1, 0.0);
            (*each.capacity)[K] = 1;
            FitResult r = fit_as_given(trials, each, nullptr);
            if (!r.ok) {
                if (failure.empty()) failure = r.message;
                continue;
            }
            profile[K] = r.log_likelihood;
            if (!best.ok || r.log_likelihood > best.log_likelihood) {
                best = std::move(r);
                best.capacity_K = K;
            }
        }
        if (!best.ok) {
            FitResult r;
            r.message = "no capacity K = 0.." + std::to_string(kmax) +
                        " gives every observed outcome a probability (" + failure + ")";
            r.participant = trials.participant.empty() ? "1" : trials.participant.front();
            r.capacity_model = id();
            r.capacity_profile = profile;
            return r;
        }
        best.capacity_model = id();
        best.capacity_profile = profile;
        for (int K = 0; K <= kmax; ++K)
            if (profile[K] >= best.log_likelihood - kProfileCut) best.capacity_K_set.push_back(K);
        best.n_free += 1;
        best.aic = -2 * best.log_likelihood + 2 * best.n_free;
        best.bic = -2 * best.log_likelihood + best.n_free * std::log(static_cast<double>(best.n_trials));
        return best;
    }

    // The best K's capacity held, as in the fit that gave the estimates.
    void refit_options(const FitResult& fit, FitOptions& each) const override {
        each.capacity_model = CapacityModel::free;
        each.capacity = fit.estimates.capacity;
    }
};

}  // namespace

const CapacityModelKind& one_capacity_model() {
    static const OneCapacity model;
    return model;
}

}  // namespace detail
}  // namespace qelfit
