// qellrt through the host layer: fits turned into structs by qelfit's
// converter and back into the library's results give the library's own
// tests, one participant and summed, with restrictions on the boundary found
// in shared and per-condition names; the bootstrap is the library's; bad
// inputs are refused with their messages.
#include "front_end_args.h"
#include "front_end_inputs.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

// C linkage is needed for the tests to link against the gateway, whose entry point has the
// unmangled name that the MEX interface prescribes.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using fronttest::Call;
using host::Array;

// Two participants in two conditions, each with every display at every
// exposure, masked and unmasked.
qelfit::Trials data() {
    // The loops give 2 participants x 2 conditions x 2 displays x 3 exposures x 2 maskings x 8
    // repeats = 384 trials, 192 per participant and 96 in each of a participant's conditions.
    qelfit::Trials design;
    design.positions = 3;
    for (const char* who : {"first", "second"})
        for (const char* condition : {"cue", "none"})
            for (const char* d : {"TTT", "TT."})
                for (double e : {15.0, 40.0, 90.0})
                    for (int masked = 0; masked <= 1; ++masked)
                        for (int r = 0; r < 8; ++r) {
                            // The columns are parallel vectors, one entry per trial, so every one
                            // must grow at each step. The zero in reported keeps that column as
                            // long as the others before the design goes to simulate.
                            design.participant.push_back(who);
                            design.condition.push_back(condition);
                            design.exposure.push_back(e);
                            design.masked.push_back(static_cast<char>(masked));
                            design.display.push_back(d);
                            design.reported.push_back(0);
                        }
    // One set of parameters serves both participants and both conditions, so the conditions differ
    // by chance alone. The weights and the capacity each add up to 1.
    qelfit::Parameters p;
    p.C = 45;
    p.w = {0.4, 0.35, 0.25};
    p.capacity = {0.05, 0.25, 0.4, 0.3};
    p.t0 = 8;
    p.sigma = 4;
    p.mu = 25;
    return qelfit::simulate(design, p, 5);
}

Array fits_array(const std::vector<qelfit::FitResult>& fits) {
    // release() gives up the converter's ownership and the Array takes it over, so the struct is
    // freed once.
    return Array(front_end::fit_struct(fits, 3).release());
}

// Compares every field exactly, since the gateway is to pass on the library's results unchanged.
// The degrees of freedom are an integer in the library but a double in the host, hence the cast. A
// failed ASSERT leaves this helper only, not the test that called it.
void expect_same(const mxArray* s, const qelfit::LikelihoodRatioTest& want, const std::string& what) {
    ASSERT_TRUE(s && mxIsStruct(s)) << what;
    EXPECT_EQ(host::values(host::field(s, "g")), std::vector<double>{want.statistic}) << what;
    EXPECT_EQ(host::values(host::field(s, "df")), std::vector<double>{static_cast<double>(want.df)}) << what;
    EXPECT_EQ(host::values(host::field(s, "p_value")), std::vector<double>{want.p_value}) << what;
    EXPECT_EQ(host::values(host::field(s, "p_plain")), std::vector<double>{want.p_plain}) << what;
    EXPECT_EQ(host::values(host::field(s, "weights")), want.weights) << what;
    EXPECT_EQ(host::text_of(host::field(s, "null_distribution")), want.null_distribution) << what;
    EXPECT_EQ(host::texts_of(host::field(s, "boundary")), want.boundary) << what;
}

// A fit reduced to three fields. The number of trials is fixed at 100, so two such fits agree on
// it and differ just in log-likelihood and free parameters.
Array plain_fit(double loglik, int n_free) {
    fronttest::Fields f;
    return f.set("loglik", host::scalar(loglik)).set("n_free", host::scalar(n_free)).set("n_trials", host::scalar(100))
        .build();
}

// A 1-by-2 cell: a name and its value.
Array pair_cell(const char* name, Array value) {
    // Filled by push_back with moves, because a braced list would copy its elements.
    std::vector<Array> items;
    items.push_back(host::text(name));
    items.push_back(std::move(value));
    return host::cell(1, 2, std::move(items));
}

TEST(Qellrt, FitStructsGiveTheLibrarysTests) {
    const qelfit::Trials t = data();
    // The two functions each edit a default FitOptions, one for the restricted model and one for
    // the full model. Lambdas without captures convert to these plain pointers.
    struct Case {
        const char* what;
        void (*restrict)(qelfit::FitOptions&);
        void (*widen)(qelfit::FitOptions&);
        std::vector<std::string> boundary;  // of the first participant
    };
    // A restriction lies on the boundary when it fixes a parameter at the end of its range, such
    // as sigma or mu at 0. Options that both models need appear on both sides: with weight groups,
    // C varies by condition in each, which leaves the weights as the sole difference.
    const Case cases[] = {
        {"a fixed onset", [](qelfit::FitOptions& o) { o.sigma = 0; }, [](qelfit::FitOptions&) {}, {"sigma = 0"}},
        {"mu at 0 in the second condition",
         [](qelfit::FitOptions& o) {
             o.per_condition = {"mu"};
             // Only the condition none has mu fixed; in cue it stays free, so the boundary is
             // named with its condition, mu[none].
             o.fixed_by_condition["none"].mu = 0;
         },
         [](qelfit::FitOptions& o) { o.per_condition = {"mu"}; }, {"mu[none] = 0"}},
        {"weight groups against free weights, C per condition",
         [](qelfit::FitOptions& o) {
             o.per_condition = {"C"};
             o.weight_groups = {1, 1, 2};
         },
         [](qelfit::FitOptions& o) { o.per_condition = {"C"}; }, {}},
        {"one capacity", [](qelfit::FitOptions& o) { o.capacity_model = qelfit::CapacityModel::one; },
         [](qelfit::FitOptions&) {}, {}},
    };
    for (const Case& c : cases) {
        qelfit::FitOptions ro, fo;
        ro.threads = fo.threads = 1;
        c.restrict(ro);
        c.widen(fo);
        // Each model is fitted once, and the same results feed both the library's test and the
        // structs passed to the gateway. That is what makes an exact comparison possible.
        const std::vector<qelfit::FitResult> r = qelfit::fit_participants(t, ro), f = qelfit::fit_participants(t, fo);
        ASSERT_TRUE(r[0].ok && f[0].ok && r[1].ok && f[1].ok) << c.what;
        const qelfit::LikelihoodRatioTest one = qelfit::likelihood_ratio_test(r[0], f[0]);
        // An empty list means that no literal names are given for the case; the boundary is still
        // compared with the library's in expect_same.
        if (!c.boundary.empty()) EXPECT_EQ(one.boundary, c.boundary) << c.what;
        Array rs = fits_array({r[0]}), fs = fits_array({f[0]});
        host::CallResult single = host::call(mexFunction, 1, {rs.get(), fs.get()});
        ASSERT_TRUE(single.ok) << c.what << ": " << single.error;
        expect_same(single.outputs[0].get(), one, std::string(c.what) + ", one participant");
        // The same fits again, now both participants in one struct array, which has to match the
        // library's test over vectors of fits.
        Array ra = fits_array(r), fa = fits_array(f);
        host::CallResult summed = host::call(mexFunction, 1, {ra.get(), fa.get()});
        ASSERT_TRUE(summed.ok) << c.what << ": " << summed.error;
        expect_same(summed.outputs[0].get(), qelfit::likelihood_ratio_test(r, f), std::string(c.what) + ", summed");
    }
}

TEST(Qellrt, TheBootstrapIsTheLibrarys) {
    const qelfit::Trials t = data();
    Array trials = fronttest::trials_array(t);
    // The restricted options come as a struct and the full ones as a cell of name and value, so
    // both accepted forms are used. The capacity is fixed alike in the two models, and sigma = 0
    // is the sole restriction tested.
    Array restricted =
        fronttest::Fields().set("sigma", host::scalar(0)).set("capacity", host::row({0.05, 0.25, 0.4, 0.3})).build();
    Array full = pair_cell("capacity", host::row({0.05, 0.25, 0.4, 0.3}));
    Array sets = host::scalar(2), seed = host::scalar(7);
    host::CallResult r = host::call(mexFunction, 3, {trials.get(), restricted.get(), full.get(), sets.get(), seed.get()});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(host::texts_of(r.outputs[1].get()), (std::vector<std::string>{"first", "second"}));
    qelfit::FitOptions ro, fo;
    ro.sigma = 0;
    ro.capacity = fo.capacity = std::vector<double>{0.05, 0.25, 0.4, 0.3};
    // A 2-by-2 matrix read by columns: entries 0 and 1 are the restricted fits of first and
    // second, entries 2 and 3 their full fits. This is why the full model is read at 2 + i.
    const std::vector<double> loglik = host::values(r.outputs[2].get());
    for (unsigned i = 0; i < 2; ++i) {
        const qelfit::Trials own = qelfit::trials_of(t, i == 0 ? "first" : "second");
        // The seed moves on by one per participant: first is bootstrapped with 7 and second with
        // 8. The order of the participants therefore affects the p-values.
        const qelfit::LikelihoodRatioTest want = qelfit::bootstrap_likelihood_ratio_test(own, ro, fo, 2, 7 + i);
        EXPECT_EQ(host::values(host::field(r.outputs[0].get(), "p_value", i)), std::vector<double>{want.p_value});
        EXPECT_EQ(host::values(host::field(r.outputs[0].get(), "bootstrap_sets", i)),
                  std::vector<double>{static_cast<double>(want.bootstrap_sets)});
        EXPECT_EQ(loglik[i], qelfit::fit(own, ro).log_likelihood);
        EXPECT_EQ(loglik[2 + i], qelfit::fit(own, fo).log_likelihood);
    }
}

// A call of the given inputs, built afresh for each use.
template <typename... F>
std::function<Call()> inputs(F... make) {
    // The makers are copied into the returned function, which may run long after this call. The
    // fold over the comma operator runs them from left to right, so the inputs keep the order in
    // which they are written.
    return [=] {
        Call c;
        (c.in.push_back(make()), ...);
        return c;
    };
}

TEST(Qellrt, Messages) {
    // These helpers return makers, not arrays, for use with inputs(). The inner lambdas copy their
    // numbers because they run after the outer call has ended. The 1-by-0 cell of none stands for
    // no options at all.
    auto fit = [](double loglik, int n_free) { return [=] { return plain_fit(loglik, n_free); }; };
    auto trials = [] { return fronttest::trials_array(fronttest::small_library_trials()); };
    auto none = [] { return host::cell(1, 0, std::vector<Array>{}); };
    auto number = [](double x) { return [=] { return host::scalar(x); }; };
    // For two outputs over fits the pair itself is valid, with free parameters rising from 3 to 5
    // and the log-likelihood from -10 to -7, so the output count is the one thing to refuse.
    // Swapping the pair gives the case of the smaller full model, whose message starts with the
    // name of the library function.
    const std::vector<fronttest::MessageCase> cases = {
        {"one input", 1, inputs(number(1)),
         "Two input arguments (restricted and full fits) or five (trials, restricted options, full options, sets, "
         "seed) required."},
        {"a fit without loglik", 1,
         inputs([] { return fronttest::Fields().set("n_free", host::scalar(3)).build(); }, fit(-7, 5)),
         "restricted has no field \"loglik\"; pass fits as qelfit returns them."},
        {"the full model smaller", 1, inputs(fit(-7, 5), fit(-10, 3)),
         "likelihood_ratio_test: the full model must have more free parameters (3) than the restricted one (5)"},
        {"two outputs over fits", 2, inputs(fit(-10, 3), fit(-7, 5)), "Max 1 output argument for a test over fits."},
        {"options a number", 1, inputs(trials, number(0), none, number(2), number(1)),
         "restricted must be a struct of qelfit options or a cell array of name/value pairs."},
        {"an unknown capacity model", 1,
         inputs(trials, none, [] { return pair_cell("capacity_model", host::text("any")); },
                number(2), number(1)),
         "Option capacity_model must be 'free', 'one' or 'mean'."},
        {"sets 0", 1, inputs(trials, none, none, number(0), number(1)),
         "bootstrap must be a whole number from 1 to 1000000."},
    };
    fronttest::check_messages(mexFunction, cases);
}

}  // namespace
