// Predictions: score distributions adding up to 1 and equal to sums of the
// core's probabilities over outcomes, accuracy by position, and the observed
// summaries against counts made by hand on a tiny fixture.
#include "fit_fixtures.h"
#include "model_fit.h"
#include "tqel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

// Computes every prediction a second time from the core's outcome probabilities, by listing all
// possible reports, and holds predict to the result within 1e-12.
TEST(Predict, ScoresAddToOneAndEqualSumsOfCoreProbabilities) {
    Trials design = fittest::design({"TDT.", "TTTT", ".DTD"}, {15, 90}, 1, true);
    design.reported.clear();  // a design without outcomes
    const Parameters p = fittest::parameters(4, 3);
    const std::vector<qelfit::ConditionPrediction> pred = qelfit::predict(design, p, 3);
    // Three displays, two exposures, each masked and unmasked: 3 x 2 x 2 = 12 conditions.
    ASSERT_EQ(pred.size(), 12u);
    for (const qelfit::ConditionPrediction& c : pred) {
        const std::string& d = c.display;
        std::vector<int> pos, T, D;
        std::vector<double> v;
        double S = 0;
        // T and D hold indices into the shown elements, while pos leads from an element back to
        // its position. For ".DTD", pos is {1, 2, 3}, T is {1} and D is {0, 2}.
        for (int j = 0; j < 4; ++j)
            if (d[j] != '.') {
                (d[j] == 'T' ? T : D).push_back(static_cast<int>(pos.size()));
                pos.push_back(j);
                S += (d[j] == 'T' ? 1 : p.alpha) * p.w[j];
            }
        // Each element's share of C, with distractors weighted down by alpha. The rates add up to
        // C / 1000, per millisecond like the exposures.
        for (int j : pos) v.push_back(p.C / 1000 * (d[j] == 'T' ? 1 : p.alpha) * p.w[j] / S);
        const int n = static_cast<int>(pos.size());
        // Cumulative: K[k] is P(K <= k). Entries past k = 3 keep the 1.0 they start with.
        std::vector<double> K(n + 2, 1.0);
        double cum = 0;
        for (int k = 0; k <= 3; ++k) K[k] = cum += p.capacity[k];
        tQEL q(n, 1, 1, p.sigma);
        for (int e = 0; e < n; ++e) q.link_v_x_i(e, 0, &v[e]);
        const double s = c.exposure + (c.masked ? 0 : p.mu) - p.t0;
        const int nT = static_cast<int>(T.size());
        std::vector<double> score(nT + 1, 0.0), at(4, 0.0);
        // Each bit of o says whether one target is reported, so two targets give four outcomes,
        // from none to both.
        for (int o = 0; o < (1 << nT); ++o) {
            std::vector<int> R;
            for (int b = 0; b < nT; ++b)
                if (o & (1 << b)) R.push_back(T[b]);
            // Displays without distractors need the core's other function; here that is "TTTT".
            const double pr = D.empty() ? q.prob_WR_tau_I(R.data(), static_cast<int>(R.size()), s, K.data())
                                        : q.prob_PR_tau_I_f1xf2(R.data(), static_cast<int>(R.size()), T.data(), nT,
                                                                D.data(), static_cast<int>(D.size()), s, K.data());
            score[R.size()] += pr;
            for (int e : R) at[pos[e]] += pr;
        }
        double total = 0, mean = 0;
        ASSERT_EQ(c.score.size(), score.size());
        for (std::size_t j = 0; j < score.size(); ++j) {
            EXPECT_NEAR(c.score[j], score[j], 1e-12) << d << " score " << j;
            total += c.score[j];
            mean += j * c.score[j];
        }
        EXPECT_NEAR(total, 1, 1e-12) << d;
        EXPECT_NEAR(c.mean_score, mean, 1e-12) << d;
        // Empty and distractor positions were never added to, so their prediction must be 0.
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(c.position[j], at[j], 1e-12) << d << " position " << j + 1;
        EXPECT_EQ(c.n, 0u);
        EXPECT_TRUE(std::isnan(c.observed_mean));
    }
}

TEST(Predict, ObservedSummariesMatchHandCounts) {
    Trials t;
    t.positions = 3;
    t.exposure = {50, 50, 50, 50, 50};
    t.masked = {1, 1, 1, 1, 0};
    t.display = {"TDT", "TDT", "TDT", "TDT", "TDT"};
    // Bit 0 is position 1: 0b001 reports the first letter, 0b100 the third.
    t.reported = {0b101, 0b001, 0b000, 0b100, 0b001};
    const std::vector<qelfit::ConditionPrediction> pred = qelfit::predict(t, fittest::parameters(3, 3), 3);
    ASSERT_EQ(pred.size(), 2u);
    // Masked: scores 2, 1, 0, 1.
    const qelfit::ConditionPrediction& m = pred[0];
    EXPECT_TRUE(m.masked);
    EXPECT_EQ(m.n, 4u);
    EXPECT_EQ(m.observed_score, (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_DOUBLE_EQ(m.observed_mean, 1.0);
    EXPECT_DOUBLE_EQ(m.observed_mean_se, std::sqrt(2.0 / 3) / 2);  // sd sqrt(2/3), n 4
    EXPECT_DOUBLE_EQ(m.observed_position[0], 0.5);
    // The binomial error, sqrt(0.5 x 0.5 / 4) = 0.25, without the n - 1 used for the mean score.
    EXPECT_DOUBLE_EQ(m.observed_position_se[0], 0.25);
    EXPECT_TRUE(std::isnan(m.observed_position[1])) << "a distractor position";
    EXPECT_DOUBLE_EQ(m.observed_position[2], 0.5);
    // The prediction for a distractor position is 0, while the observed value is NaN.
    EXPECT_EQ(m.position[1], 0.0);
    // Unmasked: one trial, position 1 reported; no spread from one trial.
    const qelfit::ConditionPrediction& u = pred[1];
    EXPECT_FALSE(u.masked);
    EXPECT_EQ(u.n, 1u);
    EXPECT_DOUBLE_EQ(u.observed_mean, 1.0);
    EXPECT_TRUE(std::isnan(u.observed_mean_se));
    EXPECT_DOUBLE_EQ(u.observed_position[0], 1.0);
    EXPECT_DOUBLE_EQ(u.observed_position[2], 0.0);
}

}  // namespace
