// Outcomes that exclude each other and cover every case: summed over them,
// the probabilities add up to 1 and every derivative to 0.
#ifndef QEL_TESTS_OUTCOME_SUM_H
#define QEL_TESTS_OUTCOME_SUM_H

#include "derivative_check.h"

#include <gtest/gtest.h>

#include <string>

namespace qeltest {

class OutcomeSum {
public:
    explicit OutcomeSum(size_t n) {
        sum_.d_v.assign(n, 0.0);
        sum_.dd_v_v.assign(n * n, 0.0);
        sum_.dd_v_t0.assign(n, 0.0);
    }

    // Adds one outcome, whose probability must not be negative.
    void add(const Derivatives& r, const std::string& label) {
        EXPECT_GE(r.p, 0.0) << label;
        const size_t n = sum_.d_v.size();
        sum_.p += r.p;
        for (size_t i = 0; i < n; ++i) {
            sum_.d_v[i] += r.d_v[i];
            sum_.dd_v_t0[i] += r.dd_v_t0[i];
        }
        for (size_t c = 0; c < n * n; ++c) sum_.dd_v_v[c] += r.dd_v_v[c];
        sum_.d_t0 += r.d_t0;
        sum_.dd_t0_t0 += r.dd_t0_t0;
    }

    void expect_one(const std::string& where) const {
        EXPECT_NEAR(sum_.p, 1.0, 1e-13) << where;
        for (double x : sum_.d_v) EXPECT_NEAR(x, 0.0, 1e-11) << where;
        for (double x : sum_.dd_v_v) EXPECT_NEAR(x, 0.0, 1e-8) << where;
        for (double x : sum_.dd_v_t0) EXPECT_NEAR(x, 0.0, 1e-12) << where;
        EXPECT_NEAR(sum_.d_t0, 0.0, 1e-14) << where;
        EXPECT_NEAR(sum_.dd_t0_t0, 0.0, 1e-14) << where;
    }

private:
    Derivatives sum_;
};

}  // namespace qeltest

#endif
