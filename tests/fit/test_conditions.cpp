// Experimental conditions: parameters per condition with the rest shared,
// checked against separate fits, central differences, recovery from
// simulated studies and the calibration of the likelihood-ratio test.
#include "fit_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using fittest::design;

// The same design in each condition, labelled.
qelfit::Trials two_conditions(const qelfit::Trials& one, const std::vector<std::string>& labels) {
    // The blocks follow the order of `labels`, and append() sets `positions` from each block, so
    // the empty `t` needs no set-up. Each block has the same displays and exposures in the same
    // order; the reports are copied too, so most callers simulate afterwards.
    qelfit::Trials t;
    for (const std::string& label : labels) {
        qelfit::Trials labelled = one;
        labelled.condition.assign(one.size(), label);
        fittest::append(t, labelled);
    }
    return t;
}

// The weights and the capacity probabilities (for 0 to 4 elements) each sum to 1, and a change
// made to a copy must keep that. Sigma and mu are 0, which is why the fits of this data fix both
// at 0 and set kmax to 4 wherever the capacity is compared.
qelfit::Parameters truth() {
    qelfit::Parameters p;
    p.C = 50;
    p.w = {0.3, 0.2, 0.3, 0.2};
    p.alpha = 0.5;
    p.capacity = {0.05, 0.1, 0.25, 0.4, 0.2};
    p.t0 = 12;
    p.sigma = 0;
    p.mu = 0;
    return p;
}

// Looks an estimate up by its full name, tag included, as in "C[cue]". ADD_FAILURE is used because
// a fatal assertion cannot return from a function with a value; the NAN then fails the caller's
// comparison too.
double estimate(const qelfit::FitResult& f, const std::string& name) {
    for (std::size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return f.estimate[i];
    ADD_FAILURE() << "no estimate " << name;
    return NAN;
}

// Returns NAN both for an unknown name and for a parameter without a standard error. As a
// tolerance in EXPECT_NEAR, NAN fails the check, so a misspelt name cannot pass there. Where a
// test expects NAN, it has to establish by other means that the name exists.
double error(const qelfit::FitResult& f, const std::string& name) {
    for (std::size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return f.standard_error[i];
    return NAN;
}

TEST(Conditions, CsvColumnAndLabels) {
    const qelfit::Trials t = qelfit::parse_trials_csv(
        "participant,condition,exposure,display,reported\n"
        "a,cue,10,TT,1\na,no cue,10,TT,\nb,cue,20,TT,1 2\n",
        "trials.csv");
    EXPECT_EQ(t.condition, (std::vector<std::string>{"cue", "no cue", "cue"}));
    // Labels are distinct and in order of first appearance: rows cue, no cue, cue give two labels,
    // and "cue" then selects rows 1 and 3.
    EXPECT_EQ(qelfit::condition_labels(t), (std::vector<std::string>{"cue", "no cue"}));
    EXPECT_EQ(qelfit::trials_of(t, "a").condition, (std::vector<std::string>{"cue", "no cue"}));
    EXPECT_EQ(qelfit::trials_in_condition(t, "cue").size(), 2u);
    try {
        qelfit::parse_trials_csv("condition,exposure,display,reported\n,10,TT,1\n", "trials.csv");
        ADD_FAILURE() << "an empty condition was read";
    } catch (const qelfit::DataError& e) {
        EXPECT_STREQ(e.what(), "trials.csv:2:1: condition is empty");
    }
}

TEST(Conditions, NamesExpandInPlace) {
    // A per-condition scalar becomes one entry per label. The weights stay together by condition,
    // all of a's before b's, and shared parameters keep their untagged names and their place. For
    // kmax 1 the capacity has two entries, pK0 and pK1.
    EXPECT_EQ(qelfit::parameter_names(2, 1, {"a", "b"}, {"C", "w"}),
              (std::vector<std::string>{"C[a]", "C[b]", "w1[a]", "w2[a]", "w1[b]", "w2[b]", "alpha", "pK0", "pK1",
                                        "t0", "sigma", "mu"}));
    EXPECT_EQ(qelfit::parameter_names(2, 1, {"a", "b"}, {}), qelfit::parameter_names(2, 1));
}

// With every parameter per condition the fit is that of each condition
// alone: the same log-likelihood and estimates.
TEST(Conditions, EveryParameterPerConditionIsSeparateFits) {
    qelfit::Trials one = design({"TDTD", "TTTT"}, {10, 30, 60, 120}, 25, false);
    qelfit::Parameters a = truth(), b = truth();
    b.C = 30;
    b.t0 = 18;
    b.alpha = 0.8;
    qelfit::Trials t = two_conditions(one, {"a", "b"});
    t = qelfit::simulate(t, qelfit::ConditionParameters{{"a", "b"}, {a, b}}, 7);

    qelfit::FitOptions o;
    o.sigma = 0;
    o.mu = 0;
    o.kmax = 4;
    // The separate fits come before per_condition is set, because each sees trials of a single
    // condition and per_condition is rejected for those.
    const qelfit::FitResult fa = qelfit::fit(qelfit::trials_in_condition(t, "a"), o);
    const qelfit::FitResult fb = qelfit::fit(qelfit::trials_in_condition(t, "b"), o);
    o.per_condition = qelfit::condition_parameter_kinds();
    const qelfit::FitResult both = qelfit::fit(t, o);
    ASSERT_TRUE(fa.ok && fb.ok && both.ok) << both.message;
    // With no parameter shared, the joint likelihood is a product of one factor per condition, so
    // the log-likelihoods and the counts of free parameters add.
    EXPECT_NEAR(both.log_likelihood, fa.log_likelihood + fb.log_likelihood, 1e-6);
    EXPECT_EQ(both.n_free, fa.n_free + fb.n_free);
    for (std::size_t i = 0; i < fa.names.size(); ++i) {
        // Sigma and mu were given, not estimated, so there is nothing to compare for them.
        if (!fa.is_free[i]) continue;
        // The tolerance is part absolute, part relative, since the searches may stop at slightly
        // different points: an estimate of 50 may differ by about 0.1, a probability of 0.2 by
        // about 0.0024.
        EXPECT_NEAR(estimate(both, fa.names[i] + "[a]"), fa.estimate[i], 2e-3 * (1 + std::fabs(fa.estimate[i])))
            << fa.names[i];
        EXPECT_NEAR(estimate(both, fb.names[i] + "[b]"), fb.estimate[i], 2e-3 * (1 + std::fabs(fb.estimate[i])))
            << fb.names[i];
        EXPECT_NEAR(error(both, fa.names[i] + "[a]"), fa.standard_error[i], 1e-2 * fa.standard_error[i] + 1e-6);
    }
    ASSERT_EQ(both.mean_capacity_names, (std::vector<std::string>{"meanK[a]", "meanK[b]"}));
    // The joint fit lists the mean capacities in condition order, while each separate fit has just
    // one; hence index 1 of `both` is compared with index 0 of `fb`.
    EXPECT_NEAR(both.mean_capacity[0], fa.mean_capacity[0], 1e-3);
    EXPECT_NEAR(both.mean_capacity_se[1], fb.mean_capacity_se[0], 1e-2 * fb.mean_capacity_se[0]);
    // Each condition's parameters give the fit's log-likelihood.
    const qelfit::LogLikelihood at = qelfit::log_likelihood(t, qelfit::condition_parameters(both), 4, false);
    EXPECT_NEAR(at.value, both.log_likelihood, 1e-9 * std::fabs(at.value));
}

// The gradient of the log-likelihood with each condition's parameters,
// against central differences, and its layout.
TEST(Conditions, GradientMatchesCentralDifferences) {
    qelfit::Trials t = two_conditions(design({"TDT.", "TTTT"}, {20, 60}, 3, true), {"x", "y"});
    fittest::scramble_reports(t, 11);
    // Unlike truth(), this set has sigma 8 and mu 35, so the derivatives for those two are taken
    // away from 0. The replaced weights of `b` still sum to 1.
    qelfit::Parameters a = fittest::parameters(4, 3), b = a;
    b.C = 30;
    b.t0 = 5;
    b.mu = 20;
    b.w = {0.1, 0.4, 0.2, 0.3};
    // The labels are in the opposite order to the trials, x then y. Parameters must therefore be
    // matched to trials by label, and the gradient must follow the order given here; matching by
    // position would give wrong derivatives.
    const qelfit::ConditionParameters p{{"y", "x"}, {b, a}};
    const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, p, 3, true);
    const std::vector<std::string> names =
        qelfit::parameter_names(4, 3, {"y", "x"}, qelfit::condition_parameter_kinds());
    ASSERT_EQ(ll.gradient.size(), names.size());
    const int N = static_cast<int>(qelfit::parameter_names(4, 3).size());
    // Natural entry i of condition c in the fit's layout.
    auto entry = [&](int c, int i) {
        // The layout interleaves the conditions, so the position is found by name. With y first,
        // the names begin C[y], C[x], w1[y] to w4[y], w1[x]: entry(0, 1) is 2 and entry(1, 1) is
        // 6.
        const std::string want = qelfit::parameter_names(4, 3)[i] + "[" + p.labels[c] + "]";
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == want) return static_cast<int>(k);
        return -1;
    };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < N; ++i) {
            const int k = entry(c, i);
            // The assertion runs for every condition and entry before anything is skipped, and it
            // ends the test on failure. The later loops can therefore index with entry() without
            // checking for -1.
            ASSERT_GE(k, 0);
            // Moves one natural entry of condition c in a copy of the parameters; the other
            // condition keeps its values, so the difference quotient isolates the entry tagged
            // with c.
            auto f = [&](double x) {
                qelfit::ConditionParameters q = p;
                std::vector<double> v = qelfit::to_vector(q.values[c]);
                v[i] = x;
                q.values[c] = qelfit::from_vector(v, 4, 3);
                return qelfit::log_likelihood(t, q, 3, false).value;
            };
            // The weights and capacity probabilities as independent coordinates:
            // the sums are checked by the library only where it is told to.
            const double x0 = qelfit::to_vector(p.values[c])[i];
            // The step grows with the value but has a floor: C = 45 is moved by 0.0045, alpha =
            // 0.6 by 0.0001.
            const double h = std::max(1e-4, 1e-4 * std::fabs(x0));
            // These index ranges belong to 4 positions and kmax 3, where the natural order is C at
            // 0, weights 1 to 4, alpha 5, capacity 6 to 9, t0 10, sigma 11 and mu 12. Another
            // design needs other ranges, here and in the loop over `first` below.
            if (i >= 1 && i <= 4) continue;  // weights need their sum; see below
            if (i >= 6 && i <= 9) continue;  // capacity likewise
            EXPECT_NEAR(ll.gradient[k], fittest::central(f, x0, h), 1e-6 * (1 + std::fabs(ll.gradient[k])))
                << names[k];
        }
    // Weights and capacity: along directions that keep the sums.
    for (int c = 0; c < 2; ++c)
        for (int first : {1, 6}) {
            // Shifts s from one entry to its neighbour: w1 with w2 for first = 1, pK0 with pK1 for
            // first = 6. For condition y, s = 0.0001 turns weights 0.1 and 0.4 into 0.1001 and
            // 0.3999.
            auto f = [&](double s) {
                qelfit::ConditionParameters q = p;
                std::vector<double> v = qelfit::to_vector(q.values[c]);
                v[first] += s;
                v[first + 1] -= s;
                q.values[c] = qelfit::from_vector(v, 4, 3);
                return qelfit::log_likelihood(t, q, 3, false).value;
            };
            // By the chain rule, the slope along such a shift is the difference of the two partial
            // derivatives. Any constant added to all the weight derivatives, or to all the
            // capacity ones, cancels.
            const double want = ll.gradient[entry(c, first)] - ll.gradient[entry(c, first + 1)];
            EXPECT_NEAR(want, fittest::central(f, 0, 1e-4), 1e-6 * (1 + std::fabs(want)));
        }
    // The information is symmetric and its blocks of different conditions are 0.
    const std::size_t M = names.size();
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // The information is stored row by row with M entries to a row. No trial depends on
            // the parameters of two conditions, so the cross entries receive no contribution and
            // are compared with exactly 0, without a tolerance.
            const int a0 = entry(0, i), b1 = entry(1, j);
            EXPECT_EQ(ll.information[a0 * M + b1], 0.0);
            EXPECT_EQ(ll.information[a0 * M + entry(0, j)], ll.information[entry(0, j) * M + a0]);
        }
}

// Data simulated with one parameter differing between conditions and the
// rest shared are fitted back within about 3 standard errors.
TEST(Conditions, RecoveryOfPerConditionParameters) {
    const qelfit::Trials one = design({"TTTT", "TDTD"}, {10, 20, 40, 80, 150}, 40, false);
    struct Case {
        const char* kind;
        void (*change)(qelfit::Parameters&);
    };
    // Each change is applied to the second condition alone and touches only the named kind, so the
    // shared parameters of the fit are true for both conditions. The replacement weights again sum
    // to 1.
    const Case cases[] = {
        {"C", [](qelfit::Parameters& p) { p.C = 25; }},
        {"t0", [](qelfit::Parameters& p) { p.t0 = 17; }},
        {"w", [](qelfit::Parameters& p) { p.w = {0.15, 0.35, 0.15, 0.35}; }},
    };
    for (const Case& c : cases) {
        qelfit::Parameters a = truth(), b = truth();
        c.change(b);
        const qelfit::Trials t = qelfit::simulate(two_conditions(one, {"cue", "none"}),
                                                  qelfit::ConditionParameters{{"cue", "none"}, {a, b}}, 3);
        qelfit::FitOptions o;
        o.sigma = 0;
        o.mu = 0;
        o.kmax = 4;
        o.per_condition = {c.kind};
        const qelfit::FitResult f = qelfit::fit(t, o);
        ASSERT_TRUE(f.ok && f.converged) << c.kind << ": " << f.message;
        ASSERT_EQ(f.conditions, (std::vector<std::string>{"cue", "none"}));
        ASSERT_EQ(f.by_condition.values.size(), 2u);
        // Index 0 is "cue" and 1 is "none", as the assertion on f.conditions has just established.
        for (int k = 0; k < 2; ++k) {
            const qelfit::Parameters& want = k == 0 ? a : b;
            const qelfit::Parameters& got = f.by_condition.values[k];
            const std::string tag = std::string("[") + (k == 0 ? "cue" : "none") + "]";
            const bool per_C = std::string(c.kind) == "C", per_t0 = std::string(c.kind) == "t0";
            // Only the kind under test carries a tag. For kind "t0" in condition cue the names are
            // "C" and "t0[cue]"; a wrong one would make the tolerance NAN and fail the check.
            const std::string nC = per_C ? "C" + tag : "C", nt0 = per_t0 ? "t0" + tag : "t0";
            EXPECT_NEAR(got.C, want.C, 3.5 * error(f, nC)) << c.kind << " " << nC;
            EXPECT_NEAR(got.t0, want.t0, 3.5 * error(f, nt0)) << c.kind << " " << nt0;
            for (int j = 0; j < 4; ++j) {
                const std::string nw = "w" + std::to_string(j + 1) + (std::string(c.kind) == "w" ? tag : "");
                EXPECT_NEAR(got.w[j], want.w[j], 3.5 * error(f, nw)) << c.kind << " " << nw;
            }
        }
        // The shared parameters are one value.
        EXPECT_EQ(f.by_condition.values[0].capacity, f.by_condition.values[1].capacity);
        EXPECT_EQ(f.mean_capacity_names, (std::vector<std::string>{"meanK"}));
        double mean = 0;
        // For truth() this is 0.1 + 0.5 + 1.2 + 0.8 = 2.6 elements.
        for (int k = 0; k <= 4; ++k) mean += k * a.capacity[k];
        EXPECT_NEAR(f.mean_capacity[0], mean, 3.5 * f.mean_capacity_se[0]);
    }
}

// The likelihood-ratio test of per-condition t0 against a shared t0, over
// data sets simulated with a shared t0, rejects at 5% within the binomial band.
TEST(Conditions, LikelihoodRatioTestIsCalibrated) {
    const qelfit::Trials one = design({"TTT"}, {15, 30, 60, 120}, 12, false);
    qelfit::Parameters p;
    p.C = 40;
    p.w = {0.4, 0.3, 0.3};
    p.capacity = {0.05, 0.15, 0.4, 0.4};
    p.t0 = 5;
    const qelfit::Trials base = two_conditions(one, {"a", "b"});
    constexpr int kSets = 240;
    int rejected = 0, used = 0;
    qelfit::FitOptions shared;
    shared.sigma = 0;
    shared.mu = 0;
    shared.kmax = 3;
    shared.capacity = p.capacity;  // a small model keeps the run short
    // `per` differs from `shared` in t0 alone, which keeps the models nested with one extra
    // parameter, as the test's chi-square reference requires.
    qelfit::FitOptions per = shared;
    per.per_condition = {"t0"};
    for (int s = 0; s < kSets; ++s) {
        // A single parameter set is applied to both conditions, so the hypothesis of a shared t0
        // is true in every data set and each rejection is a false one. The seed depends on s,
        // which makes the count repeatable.
        const qelfit::Trials t = qelfit::simulate(base, p, 1000 + s);
        const qelfit::FitResult f0 = qelfit::fit(t, shared), f1 = qelfit::fit(t, per);
        // A pair with an unfinished search says nothing about the test's level, so it leaves both
        // counts. The assertion after the loop requires at least 216 of the 240 pairs, so that
        // such losses cannot hollow out the result.
        if (!(f0.ok && f1.ok && f0.converged && f1.converged)) continue;
        ++used;
        if (qelfit::likelihood_ratio_test(f0, f1).p_value < 0.05) ++rejected;
    }
    ASSERT_GE(used, kSets * 9 / 10);
    RecordProperty("rejected", rejected);
    RecordProperty("used", used);
    // Binomial(used, 0.05): mean 0.05 used, sd sqrt(used 0.05 0.95); 3 sd either way.
    const double mean = 0.05 * used, sd = std::sqrt(used * 0.05 * 0.95);
    EXPECT_GE(rejected, mean - 3 * sd);
    EXPECT_LE(rejected, mean + 3 * sd);
}

TEST(Conditions, BadConditionOptionsAreNamed) {
    qelfit::Trials one = design({"TT"}, {20, 50}, 5, false);
    fittest::scramble_reports(one, 3);
    const qelfit::Trials t = two_conditions(one, {"cue", "none"});
    // Three sets of trials reach the different checks: `t` has two conditions, `single` has the
    // column but one label, and `one` has no condition column. The cases hold pointers to them, so
    // they must outlive the loop.
    qelfit::Trials single = two_conditions(one, {"cue"});
    struct Case {
        const char* what;
        const qelfit::Trials* trials;
        qelfit::FitOptions options;
        std::string message;
    };
    std::vector<Case> cases;
    // Starts from default options and applies one change, so that each case contains only the
    // conflict it is named for.
    auto with = [](auto change) {
        qelfit::FitOptions o;
        change(o);
        return o;
    };
    cases.push_back({"unknown kind", &t, with([](qelfit::FitOptions& o) { o.per_condition = {"K"}; }),
                     "fit options: unknown per-condition parameter \"K\"; the parameters are C, w, alpha, capacity, "
                     "t0, sigma, mu"});
    cases.push_back({"a kind twice", &t, with([](qelfit::FitOptions& o) { o.per_condition = {"C", "C"}; }),
                     "fit options: per-condition parameter C is given twice"});
    cases.push_back({"one condition", &single, with([](qelfit::FitOptions& o) { o.per_condition = {"C"}; }),
                     "fit options: per_condition needs trials of two or more conditions; these are all of "
                     "condition \"cue\""});
    cases.push_back({"no condition column", &one, with([](qelfit::FitOptions& o) { o.per_condition = {"C"}; }),
                     "fit options: per_condition needs a condition column in the trials; these have none"});
    cases.push_back({"a condition with no trials", &t,
                     with([](qelfit::FitOptions& o) {
                         // C is made per condition so that the unmatched label is the sole reason
                         // for rejection. A label that fits no trial has to be reported; ignored,
                         // it would leave the intended condition free without notice.
                         o.per_condition = {"C"};
                         o.fixed_by_condition["cued"].C = 40;
                     }),
                     "fit options: fixed_by_condition names condition \"cued\", which has no trials (the conditions "
                     "are cue, none)"});
    cases.push_back({"a shared parameter fixed in one condition", &t,
                     with([](qelfit::FitOptions& o) { o.fixed_by_condition["cue"].t0 = 10; }),
                     "fit options: fixed_by_condition fixes t0 in condition \"cue\", but t0 is shared by the "
                     "conditions; name it in per_condition, or fix it for every condition"});
    cases.push_back({"weights fixed and per condition", &t,
                     with([](qelfit::FitOptions& o) {
                         o.per_condition = {"w"};
                         o.equal_weights = true;
                     }),
                     "fit options: w is per condition, but the weights are fixed for every condition"});
    for (const Case& c : cases) {
        try {
            qelfit::fit(*c.trials, c.options);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            // The comparison is by content, as c.message is a std::string. The whole text is held,
            // so a change of wording in the library must be repeated here.
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
    // A trial whose condition has no parameters.
    try {
        // truth() has four weights while these displays have two positions, yet the expected
        // message is about the condition: the missing label has to be noticed first.
        qelfit::log_likelihood(t, qelfit::ConditionParameters{{"cue"}, {truth()}}, 4, false);
        ADD_FAILURE() << "a condition without parameters was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "parameters: the trials' condition \"none\" has no parameters");
    }
}

// A value fixed in one condition holds there; the other stays free.
TEST(Conditions, FixedInOneCondition) {
    const qelfit::Trials one = design({"TTTT"}, {10, 30, 80, 150}, 30, false);
    qelfit::Parameters a = truth(), b = truth();
    b.C = 30;
    const qelfit::Trials t = qelfit::simulate(two_conditions(one, {"cue", "none"}),
                                              qelfit::ConditionParameters{{"cue", "none"}, {a, b}}, 5);
    qelfit::FitOptions o;
    o.sigma = 0;
    o.mu = 0;
    o.kmax = 4;
    o.per_condition = {"C"};
    o.fixed_by_condition["cue"].C = 50;
    const qelfit::FitResult f = qelfit::fit(t, o);
    ASSERT_TRUE(f.ok) << f.message;
    // Exact, because a fixed value is passed through and not searched for. This also proves that
    // the name exists, so the NAN on the next line means that there is no standard error.
    EXPECT_EQ(estimate(f, "C[cue]"), 50);
    EXPECT_TRUE(std::isnan(error(f, "C[cue]")));
    EXPECT_NEAR(estimate(f, "C[none]"), 30, 3.5 * error(f, "C[none]"));
    qelfit::FitOptions both = o;
    // Clearing the map frees C[cue] and nothing else, hence exactly one more free parameter.
    both.fixed_by_condition.clear();
    const qelfit::FitResult g = qelfit::fit(t, both);
    EXPECT_EQ(g.n_free, f.n_free + 1);
}

}  // namespace

namespace {

// Under a fixed onset an onset that ends on an exposure sits on a kink of
// the log-likelihood: it is at its bound there, with no standard error.
TEST(Conditions, AnOnsetEndingOnAnExposureIsAtItsBound) {
    const qelfit::Trials one = design({"TTTT"}, {10, 20, 40, 80}, 15, false);
    int on_exposure = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        qelfit::Parameters a = truth(), b = truth();
        // Both onsets lie just below an exposure, 10 and 20, so that some of the fits end on one.
        // Which seeds do so is not predetermined, hence the 40 data sets.
        a.t0 = 9.5;
        b.t0 = 19.5;
        const qelfit::Trials t = qelfit::simulate(two_conditions(one, {"cue", "none"}),
                                                  qelfit::ConditionParameters{{"cue", "none"}, {a, b}}, seed);
        qelfit::FitOptions o;
        o.sigma = 0;
        o.mu = 0;
        o.kmax = 4;
        o.per_condition = {"t0"};
        const qelfit::FitResult f = qelfit::fit(t, o);
        if (!f.ok) continue;
        for (const char* name : {"t0[cue]", "t0[none]"}) {
            std::size_t i = 0;
            while (f.names[i] != name) ++i;
            bool at = false;
            // The list repeats the design's exposures and must change with it. Estimates elsewhere
            // are passed over, since an onset between exposures may well have a standard error.
            for (double e : {10.0, 20.0, 40.0, 80.0}) at = at || std::fabs(f.estimate[i] - e) < 1e-3;
            if (!at) continue;
            ++on_exposure;
            EXPECT_TRUE(f.at_bound[i]) << name << " = " << f.estimate[i] << ", seed " << seed;
            EXPECT_TRUE(std::isnan(f.standard_error[i])) << name << ", seed " << seed;
        }
    }
    // Without this the test would pass even if no estimate ever landed on an exposure and nothing
    // had been checked.
    EXPECT_GT(on_exposure, 0);
}

// A condition of one or two trials beside a well-measured one: a C that ran
// to 0 is at its bound with no standard error and the warning that the data
// do not inform it; a condition this small is named as having too few trials.
TEST(Conditions, AConditionOfOneOrTwoTrialsIsFlagged) {
    const qelfit::Trials one = design({"TTTT"}, {10, 20, 40, 80}, 15, false);
    qelfit::Trials base = qelfit::simulate(two_conditions(one, {"base"}), truth(), 3);
    struct Case {
        std::vector<std::uint32_t> reported;  // of the lonely trials, at 10 ms
        bool ran_to_zero;
    };
    // Reports are bit sets, so 1 means the first position. With nothing reported, C = 0 explains
    // the lonely trials perfectly and the estimate runs there; a single reported element is
    // impossible at C = 0 and keeps the estimate above it.
    for (const Case& c : {Case{{0}, true}, Case{{0, 0}, true}, Case{{0, 1}, false}}) {
        qelfit::Trials t = base;
        // One display at one exposure, so the number of repeats is the number of trials. Their
        // reports are set by hand below instead of simulated, which fixes the outcome of each
        // case.
        qelfit::Trials lonely = design({"TTTT"}, {40}, static_cast<int>(c.reported.size()), false);
        lonely.condition.assign(lonely.size(), "lonely");
        for (std::size_t i = 0; i < lonely.size(); ++i) lonely.reported[i] = c.reported[i];
        fittest::append(t, lonely);
        qelfit::FitOptions o;
        o.sigma = 0;
        o.mu = 0;
        o.per_condition = {"C"};
        const qelfit::FitResult f = qelfit::fit(t, o);
        ASSERT_TRUE(f.ok) << f.message;
        std::size_t i = 0;
        while (f.names[i] != "C[lonely]") ++i;
        const std::string uninformed = "the data do not inform C[lonely]: it ran to 0 per second, its bound, where no "
                                       "element is encoded";
        const std::string few = "condition lonely has " + std::to_string(c.reported.size()) + " trial" +
                                (c.reported.size() == 1 ? "" : "s") +
                                " for 1 free parameter of its own (C[lonely]): fewer than 10 trials per free parameter";
        // Looks for a warning equal to the whole text, whereas the check of f.message below
        // accepts the text anywhere within it.
        auto warned = [&](const std::string& w) {
            return std::find(f.warnings.begin(), f.warnings.end(), w) != f.warnings.end();
        };
        EXPECT_TRUE(warned(few)) << f.message;
        EXPECT_EQ(warned(uninformed), c.ran_to_zero) << f.message;
        EXPECT_EQ(f.message.find(uninformed) != std::string::npos, c.ran_to_zero) << f.message;
        // The bound flag and the missing standard error go together: both are expected for reports
        // {0} and {0, 0}, and neither for {0, 1}, although the warning about too few trials
        // appears in all three cases.
        EXPECT_EQ(static_cast<bool>(f.at_bound[i]), c.ran_to_zero) << f.estimate[i];
        EXPECT_EQ(std::isnan(f.standard_error[i]), c.ran_to_zero) << f.standard_error[i];
        // The lonely condition must not spoil its neighbour: C[base] rests on 60 trials of its own
        // and should still recover 50.
        EXPECT_NEAR(estimate(f, "C[base]"), truth().C, 4 * error(f, "C[base]"));
    }
}

}  // namespace
