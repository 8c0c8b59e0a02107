// The study whose checkpoints the checkpoint fuzzer reads, and whose key
// its seed corpus carries: a two-trial design, three participants.
#ifndef QEL_FUZZ_CHECKPOINT_PLAN_H
#define QEL_FUZZ_CHECKPOINT_PLAN_H

#include "simulation_study.h"

namespace qelfuzz {

inline qelfit::StudyPlan checkpoint_plan() {
    qelfit::StudyPlan plan;
    plan.design.positions = 2;
    plan.design.exposure = {20, 80};
    plan.design.masked = {1, 1};
    plan.design.display = {"TT", "TD"};
    plan.design.reported = {0, 0};
    plan.participants = 3;
    plan.trials_per_cell = 4;
    qelfit::Parameters p;
    p.C = 40;
    p.w = {0.5, 0.5};
    p.alpha = 0.5;
    p.capacity = {0.1, 0.4, 0.5};
    p.t0 = 5;
    plan.truth = qelfit::ConditionParameters{{""}, {p}};
    plan.general.sigma = 0;
    plan.general.mu = 0;
    plan.studies = 4;
    plan.seed = 7;
    return plan;
}

}  // namespace qelfuzz

#endif
