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
    {
        // Conditions with unmasked trials and distractors: fixed values in
        // one condition, a mean capacity per condition, weights per
        // condition under several starts.
        qelfit::Parameters p = parameters(3, 3);
        qelfit::Trials a = design({"TTD", "TT.", "T.T"}, {20, 60}, 6, true);
        a.condition.assign(a.size(), "left");
        qelfit::Trials b = a;
        b.condition.assign(b.size(), "right");
        qelfit::ConditionParameters cp{{"left", "right"}, {p, p}};
        cp.values[1].t0 = 20;
        cp.values[1].w = {0.5, 0.3, 0.2};
        append(a, b);
        const qelfit::Trials t = qelfit::simulate(a, cp, 8);
        qelfit::FitOptions o;
        o.per_condition = {"t0", "capacity", "mu"};
        o.capacity_model = qelfit::CapacityModel::mean;
        o.fixed_by_condition["left"].t0 = 12;
        o.alpha = 0.6;
        out.push_back({"fixed_in_one_condition", t, o});
        qelfit::FitOptions w;
        w.per_condition = {"w"};
        w.sigma = 0;
        w.starts = 2;
        w.seed = 4;
        out.push_back({"weights_by_condition", t, w});
    }
    return out;
}

}  // namespace fittest

#endif
