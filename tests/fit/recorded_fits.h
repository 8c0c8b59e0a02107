// A few fits over the model's variants (the plain model with distractors
// and unmasked trials, weight groups with C per condition, each capacity
// model, several starts), and a profile interval: their log L, estimates
// and standard errors are held to the digit in test_recorded_fits.cpp.
#ifndef QEL_TESTS_FIT_RECORDED_FITS_H
#define QEL_TESTS_FIT_RECORDED_FITS_H

#include "fit_fixtures.h"

#include <string>
#include <vector>

namespace fittest {

struct RecordedCase {
    std::string name;
    qelfit::Trials trials;
    qelfit::FitOptions options;
};

inline std::vector<RecordedCase> recorded_cases() {
    std::vector<RecordedCase> out;
    {
        qelfit::Trials t = design({"TTD", "TD.", "T.T"}, {20, 50, 100}, 8, true);
        t = qelfit::simulate(t, parameters(3, 3), 11);
        out.push_back({"plain", t, {}});
        qelfit::FitOptions o;
        o.starts = 3;
        o.seed = 5;
        out.push_back({"starts", t, o});
    }
    {
        qelfit::Parameters p = parameters(4, 3);
        p.sigma = 0;
        qelfit::Trials a = design({"TTTT", "TT.T"}, {15, 40, 90}, 10, false);
        a.condition.assign(a.size(), "cue");
        qelfit::Trials b = a;
        b.condition.assign(b.size(), "none");
        qelfit::ConditionParameters cp{{"cue", "none"}, {p, p}};
        cp.values[1].C = 30;
        append(a, b);
        const qelfit::Trials t = qelfit::simulate(a, cp, 3);
        qelfit::FitOptions o;
        o.sigma = 0;
        o.weight_groups = {1, 1, 2, 2};
        o.per_condition = {"C"};
        out.push_back({"groups_by_condition", t, o});
        qelfit::FitOptions m;
        m.sigma = 0;
        m.capacity_model = qelfit::CapacityModel::mean;
        out.push_back({"mean", t, m});
        qelfit::FitOptions one;
        one.sigma = 0;
        one.capacity_model = qelfit::CapacityModel::one;
        out.push_back({"one", t, one});
    }
    return out;
}

}  // namespace fittest

#endif
