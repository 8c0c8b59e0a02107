// What the two inference plug-ins, qelcorexrddist and qelcorexrdpenc, share
// in their gateway tests: the refusals of inputs outside the model that both
// give alike, and the inputs at the edges of the model that both compute.
// `Inputs` is a plug-in's set of good inputs: six elements, targets 0 to 2
// and distractors 3 to 5, with members tau, v, K, R, T, D, sigma and nDenc
// and list() giving the call's inputs in order.
#ifndef QEL_TESTS_INFERENCE_PLUGIN_CASES_H
#define QEL_TESTS_INFERENCE_PLUGIN_CASES_H

#include "gateway_call.h"
#include "host_layer.h"
#include "plugin_descriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qeltest {

// Refusals after every check of form and order; `size_message` is the
// plug-in's refusal of a problem too large to compute.
template <typename Inputs>
std::vector<MessageCase<Inputs>> shared_outside_model_cases(const char* size_message) {
    return {
        {"three exposures", 1, [](Inputs& i) { i.tau = host::row({10, 50, 100}); return i.list(); },
         "tau must be a scalar."},
        {"three exposures and a scalar K", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.K = host::scalar(1); return i.list(); },
         "K must be a vector."},
        {"2 x 1 sigma_t0", 1, [](Inputs& i) { i.sigma = host::column({0, 10}); return i.list(); },
         "sigma_t0 must be a scalar."},
        {"1 x 2 nDenc", 1, [](Inputs& i) { i.nDenc = host::row({1, 2}); return i.list(); }, "nDenc must be a scalar."},
        {"rate -0.001", 1, [](Inputs& i) { i.v = host::column({0.03, 0.05, 0.02, -0.001, 0.01, 0.06}); return i.list(); },
         qelplugins::kRatesMessage},
        {"NaN rate and R outside T", 1,
         [](Inputs& i) { i.v = host::column({NAN, 0.05, 0.02, 0.04, 0.01, 0.06}); i.R = host::int32_row({3}); return i.list(); },
         qelplugins::kRatesMessage},
        {"2001 elements", 1,
         [](Inputs& i) {
             i.v = host::column(qeltest::many_rates(2001));
             i.K = host::row(qeltest::rising_capacity(2002));
             return i.list();
         },
         "v must have at most 2000 elements."},
        {"R listing an element twice", 1, [](Inputs& i) { i.R = host::int32_row({1, 1}); return i.list(); },
         "R must not list an element twice."},
        {"R listing an element twice, K too short for it", 1,
         [](Inputs& i) { i.R = host::int32_row({1, 1, 1}); i.K = host::row({0.1, 0.2, 0.3, 0.4}); return i.list(); },
         "R must not list an element twice."},
        {"T listing an element twice", 1, [](Inputs& i) { i.T = host::int32_row({0, 1, 2, 0}); return i.list(); },
         "T must not list an element twice."},
        {"D listing an element twice", 1, [](Inputs& i) { i.D = host::int32_row({3, 4, 4}); return i.list(); },
         "D must not list an element twice."},
        {"T and D sharing an element", 1, [](Inputs& i) { i.D = host::int32_row({3, 4, 2}); return i.list(); },
         "T and D must not share an element."},
        {"R outside T", 1, [](Inputs& i) { i.R = host::int32_row({0, 3}); return i.list(); },
         "Every element of R must also be in T."},
        {"27 in R and D", 1,
         [](Inputs& i) {
             i.v = host::column(qeltest::many_rates(30));
             i.K = host::row(qeltest::rising_capacity(31));
             i.R = host::int32_row(qeltest::indices(0, 2));
             i.T = host::int32_row(qeltest::indices(0, 3));
             i.D = host::int32_row(qeltest::indices(5, 25));
             return i.list();
         },
         size_message},
        {"27 in R and D, K too short", 1,
         [](Inputs& i) {
             i.v = host::column(qeltest::many_rates(30));
             i.K = host::row({0.1, 0.2});
             i.R = host::int32_row(qeltest::indices(0, 2));
             i.T = host::int32_row(qeltest::indices(0, 3));
             i.D = host::int32_row(qeltest::indices(5, 25));
             return i.list();
         },
         size_message},
        // K(3) and K(4) are read for a store of three.
        {"K(4) = 1.5", 1, [](Inputs& i) { i.K = host::row({0.05, 0.15, 0.35, 1.5, 0.8, 0.9, 0.97}); return i.list(); },
         qelplugins::kCapacityRangeMessage},
        {"K(3) NaN", 1, [](Inputs& i) { i.K = host::row({0.05, 0.15, NAN, 0.6, 0.8, 0.9, 0.97}); return i.list(); },
         qelplugins::kCapacityRangeMessage},
        {"K(3) > K(4)", 1, [](Inputs& i) { i.K = host::row({0.05, 0.15, 0.7, 0.6, 0.8, 0.9, 0.97}); return i.list(); },
         "K must be cumulative: its entries must not decrease."},
    };
}

// What stays accepted: a rate of 0, K reaching 1, K entries the call does
// not read, K within rounding of a cumulative distribution (computed as
// that distribution), a NaN onset parameter (NaN out), and the largest sets.
template <typename Inputs>
void check_inputs_at_the_edges(host::Entry entry) {
    Inputs zero;
    zero.v = host::column({0.03, 0.05, 0, 0.04, 0, 0.06});
    zero.K = host::row({NAN, -1, 1, 1});  // read: K(3) and K(4)
    const std::vector<double> out = flat_outputs(entry, 3, zero.list());
    ASSERT_FALSE(out.empty());
    for (double d : out) EXPECT_TRUE(std::isfinite(d));

    auto with_K = [entry](const mxArray* K) { return spread_outputs_with<Inputs>(entry, 3, 2, K); };
    const double ulp = std::numeric_limits<double>::epsilon();
    check_clamped_capacity(with_K, {0.05, 0.15, 1, 1}, {0.05, 0.15, 1 + 2 * ulp, 1});
    check_clamped_capacity(with_K, {0.05, 0.15, 0.35, 0.35}, {0.05, 0.15, 0.35, 0.35 - ulp});

    check_nan_onsets<Inputs>(entry, {0, 6});

    Inputs large;
    large.v = host::column(many_rates(2000));
    large.K = host::row(rising_capacity(2001));
    large.R = host::int32_row(indices(0, 13));
    large.T = host::int32_row(indices(0, 1987));
    large.D = host::int32_row(indices(1987, 13));
    const std::vector<double> p = flat_outputs(entry, 3, large.list());
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(std::isfinite(p[0]));
}

}  // namespace qeltest

#endif
