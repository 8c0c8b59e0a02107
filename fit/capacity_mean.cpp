// The mean capacity model: a non-integer mean kappa, its probability split
// between the integers around it (1 - frac(kappa) on floor(kappa),
// frac(kappa) on the next), searched as one coordinate over the capacity
// probabilities. On an integer the search takes the segment above it (the
// one below at kmax).
#include "capacity_models.h"

#include <algorithm>
#include <cmath>

namespace qelfit {
namespace detail {
namespace {

// A mean this close to 0 or kmax is at its bound.
constexpr double kMeanAtBound = 1e-6;
// The spread of further starts: a third of an element.
constexpr double kMeanSpread = 0.3;

class MeanCapacity : public CapacityModelKind {
public:
    CapacityModel id() const override { return CapacityModel::mean; }
    const char* name() const override { return "mean"; }
    const char* help() const override {
        return "a non-integer mean capacity, its probability split between the two integers around it: one "
               "continuous parameter, reported as meanK with its standard error (a mean that lands on an integer "
               "takes its standard error from the segment above it, below it at kmax); may be per condition";
    }
    void check(const FitOptions& o) const override { refuse_fixed_capacity(o, name()); }
    bool own_coordinate() const override { return true; }

    double coordinate(const std::vector<int>& at, const std::vector<double>& x) const override {
        double kappa = 0;
        for (std::size_t k = 0; k < at.size(); ++k) kappa += static_cast<double>(k) * x[at[k]];
        return kappa;
    }
    void set_coordinate(const std::vector<int>& at, double kappa, std::vector<double>& x) const override {
        const int top = static_cast<int>(at.size()) - 1;
        kappa = std::max(0.0, std::min(static_cast<double>(top), kappa));
        for (int i : at) x[i] = 0;
        if (top == 0) {
            x[at[0]] = 1;
            return;
        }
        const int f = segment(at, kappa);
        x[at[f + 1]] = kappa - f;
        x[at[f]] = 1 - (kappa - f);
    }
    std::vector<double> coordinate_derivative(const std::vector<int>& at, const std::vector<double>& x) const override {
        // Along the segment the mean lies on (the one above at an integer).
        std::vector<double> d(at.size(), 0.0);
        const int f = segment(at, coordinate(at, x));
        d[f] = -1;
        d[f + 1] = 1;
        return d;
    }
    void coordinate_bounds(const std::vector<int>& at, const std::vector<double>& x, bool& low,
                           bool& high) const override {
        // At 0 (nothing is stored) or at kmax.
        const double kappa = coordinate(at, x);
        low = kappa < kMeanAtBound;
        high = kappa > static_cast<double>(at.size() - 1) - kMeanAtBound;
    }
    // At least half a report below the largest report: a mean at or below
    // one less than it gives that report no probability.
    double coordinate_start(double from_distribution, int largest_report) const override {
        return std::max(from_distribution, largest_report - 0.5);
    }
    double coordinate_jitter() const override { return kMeanSpread; }

private:
    static int segment(const std::vector<int>& at, double kappa) {
        const int top = static_cast<int>(at.size()) - 1;
        return std::max(0, std::min(top - 1, static_cast<int>(std::floor(kappa))));
    }
};

}  // namespace

const CapacityModelKind& mean_capacity_model() {
    static const MeanCapacity model;
    return model;
}

}  // namespace detail
}  // namespace qelfit
