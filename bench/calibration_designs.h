// The designs of the calibration benchmark (calibration.cpp): each a
// participant's trials without outcomes, the truth of each condition and
// the model fitted.
//   a  the shipped two-condition study: one participant's design of
//      examples/data/two_condition_experiment.csv (TTTTTT and TDTDTD, masked,
//      exposures 10, 30, 60, 120, 200 ms, 20 trials per cell and condition,
//      400 trials), the README's truth (C 40 and 44, alpha 0.4, t0 11 ms,
//      sigma 5 ms), C per condition;
//   b  the same design with a faster observer: C 67 and 50, weights
//      0.11 0.22 0.11 0.16 0.16 0.24, alpha 0.55, P(K = 0..6) = 0 0 0.15
//      0.45 0.30 0.10 0, t0 17.6 ms, sigma 5 ms, mu 0; C per condition;
//   c  partial report of many distinct displays (fit_designs.h: 120
//      displays of targets, distractors and empty positions over 6
//      positions at 10-200 ms, 600 trials) with its truth, one condition.
#ifndef QEL_BENCH_CALIBRATION_DESIGNS_H
#define QEL_BENCH_CALIBRATION_DESIGNS_H

#include "fit_designs.h"
#include "model_fit.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace calibration {

struct DesignClass {
    std::string name;
    qelfit::Trials design;           // outcomes empty
    qelfit::ConditionParameters truth;
    int kmax = 6;
    qelfit::FitOptions general;      // the model fitted
};

// The two-condition design: TTTTTT and TDTDTD at 10, 30, 60, 120 and
// 200 ms, masked, 20 trials per cell in each condition.
inline qelfit::Trials two_condition_design(const std::vector<std::string>& labels) {
    qelfit::Trials all;
    for (const std::string& label : labels) {
        qelfit::Trials t = fittest::design({"TTTTTT", "TDTDTD"}, {10, 30, 60, 120, 200}, 20, false, "1");
        t.condition.assign(t.size(), label);
        if (all.positions == 0) {
            all = t;
        } else {
            fittest::append(all, t);
        }
    }
    return all;
}

inline qelfit::Parameters parameters(double C, std::vector<double> w, double alpha, std::vector<double> capacity,
                                     double t0, double sigma) {
    qelfit::Parameters p;
    p.C = C;
    double s = 0;
    for (double x : w) s += x;
    for (double& x : w) x /= s;
    p.w = w;
    p.alpha = alpha;
    p.capacity = capacity;
    p.t0 = t0;
    p.sigma = sigma;
    p.mu = 0;
    return p;
}

inline DesignClass design_class(const std::string& name) {
    DesignClass d;
    d.name = name;
    d.general.threads = 1;
    if (name == "a") {
        const std::vector<double> w{0.20, 0.18, 0.16, 0.16, 0.15, 0.15};
        const std::vector<double> capacity{0, 0.02, 0.10, 0.40, 0.38, 0.10, 0};
        d.design = two_condition_design({"neutral", "alert"});
        d.truth.labels = {"neutral", "alert"};
        d.truth.values = {parameters(40, w, 0.4, capacity, 11, 5), parameters(44, w, 0.4, capacity, 11, 5)};
        d.general.per_condition = {"C"};
    } else if (name == "b") {
        const std::vector<double> w{0.11, 0.22, 0.11, 0.16, 0.16, 0.24};
        const std::vector<double> capacity{0, 0, 0.15, 0.45, 0.30, 0.10, 0};
        d.design = two_condition_design({"one", "two"});
        d.truth.labels = {"one", "two"};
        d.truth.values = {parameters(67, w, 0.55, capacity, 17.6, 5), parameters(50, w, 0.55, capacity, 17.6, 5)};
        d.general.per_condition = {"C"};
    } else if (name == "c") {
        benchdesigns::DisplayDesign many = benchdesigns::many_displays_design();
        d.design = many.trials;
        d.kmax = many.kmax;
        d.truth.labels = {""};
        d.truth.values = {benchdesigns::display_truth(6, many.kmax)};
    } else {
        throw std::invalid_argument("design class must be a, b or c (it is " + name + ")");
    }
    return d;
}

// The true value of each of a fit's parameters by name ("C[one]" from that
// condition's truth, a shared name from the first condition's).
inline std::vector<double> truth_by_name(const DesignClass& d, const std::vector<std::string>& names) {
    const int P = d.design.positions;
    const std::vector<std::string> plain = qelfit::parameter_names(P, d.kmax);
    std::vector<double> out;
    for (const std::string& n : names) {
        const std::size_t open = n.find('[');
        const std::string base = n.substr(0, open);
        std::size_t c = 0;
        if (open != std::string::npos) {
            const std::string label = n.substr(open + 1, n.size() - open - 2);
            for (std::size_t k = 0; k < d.truth.labels.size(); ++k)
                if (d.truth.labels[k] == label) c = k;
        }
        const std::vector<double> v = qelfit::to_vector(d.truth.values[c]);
        double value = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t k = 0; k < plain.size(); ++k)
            if (plain[k] == base) value = v[k];
        out.push_back(value);
    }
    return out;
}

}  // namespace calibration

#endif
