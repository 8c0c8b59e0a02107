// qelcorepwho through the host layer: its messages in order of precedence,
// the forms of the report list it accepts, its outputs, and the model object
// released on every path.
#include "derivative_check.h"
#include "gateway_call.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using host::Array;

namespace {

// The defaults form a valid call, so a case only has to change what it tests. Elements 0 and 2 of
// three are reported, and K holds exactly the min(2, 3 - 1) + 1 = 3 entries this needs. A case
// with four elements and three or more reported has to bring a longer K as well.
struct Inputs {
    Array tau = host::scalar(50);
    Array v = host::column({0.03, 0.05, 0.02});
    Array K = host::row({0.1, 0.4, 0.8});
    Array R = host::int32_row({0, 2});
    Array sigma = host::scalar(0);
    // The order here is the argument order of the call. The pointers are borrowed from the
    // members, so the Inputs must outlive the call. The list has to be taken after the last change
    // to a member, because an earlier list still holds the replaced pointer.
    std::vector<const mxArray*> list() const { return {tau.get(), v.get(), K.get(), R.get(), sigma.get()}; }
};

// Six is the largest output count the function accepts (seven is refused), so the default asks for
// the probability and all the derivative outputs.
host::CallResult run(const Inputs& in, int nlhs = 6) { return qeltest::expect_call(mexFunction, nlhs, in.list()); }

// Asks for the first output alone. A failed call becomes NAN instead of an access to a missing
// output, and since NAN is within no tolerance, EXPECT_NEAR then fails, even when the value has
// first been added to a sum.
double probability(const Inputs& in) {
    host::CallResult r = run(in, 1);
    return r.ok ? host::values(r.outputs[0].get())[0] : NAN;
}

// Cases with two faults fix the order of the checks: argument counts come before the arguments,
// the input count before the output count, v before R, and R before both sigma_t0 and K. Moving a
// check changes which message such a call gets, even though the call is refused either way.
TEST(Qelcorepwho, MessagesInOrderOfPrecedence) {
    // Each lambda edits the Inputs it is given and returns pointers into that same object, which
    // therefore has to stay alive until the call has finished.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"four inputs, eight outputs", 8, [](Inputs& i) { auto l = i.list(); l.pop_back(); return l; },
         "Five input arguments required."},
        {"six inputs", 1, [](Inputs& i) { auto l = i.list(); l.push_back(i.tau.get()); return l; },
         "Five input arguments required."},
        {"seven outputs", 7, [](Inputs& i) { return i.list(); }, "Max size output arguments."},
        {"seven outputs and a scalar K", 7,
         [](Inputs& i) { i.K = host::scalar(0.5); return i.list(); }, "Max size output arguments."},
        {"tau not numeric", 1, [](Inputs& i) { i.tau = host::numeric(1, 3, mxCHAR_CLASS); return i.list(); },
         "tau must be a real number."},
        {"empty tau", 1, [](Inputs& i) { i.tau = host::doubles(0, 0, {}); return i.list(); },
         "tau must be a real number."},
        {"row v", 1, [](Inputs& i) { i.v = host::row({0.03, 0.05, 0.02}); return i.list(); },
         "v must be a column vector."},
        {"empty v", 1, [](Inputs& i) { i.v = host::doubles(0, 0, {}); return i.list(); },
         "v must be a column vector."},
        {"int32 v", 1, [](Inputs& i) { i.v = host::int32s(3, 1, {1, 2, 3}); return i.list(); },
         "v must be a real double column vector."},
        {"row v before a bad R", 1,
         [](Inputs& i) { i.v = host::row({0.03, 0.05}); i.R = host::int32_row({7}); return i.list(); },
         "v must be a column vector."},
        {"2 x 2 R within the size of v", 1,
         [](Inputs& i) {
             // Four elements in v keep the four entries of R within the allowed count and range,
             // and K has the min(4, 3) + 1 = 4 entries needed. Only the shape of R is left to
             // refuse.
             i.v = host::column({0.03, 0.05, 0.02, 0.04});
             i.K = host::row({0.1, 0.4, 0.8, 0.9});
             i.R = host::int32s(2, 2, {0, 1, 2, 3});
             return i.list();
         },
         "R can not be a matrix."},
        {"R longer than v, with an element too large", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 1, 2, 5}); return i.list(); },
         "The number of elements in R cannot exceed the number of elements in v."},
        {"R element = n_x", 1, [](Inputs& i) { i.R = host::int32_row({0, 3}); return i.list(); },
         "Every element of R must be smaller than the number of display in v."},
        {"negative R element", 1, [](Inputs& i) { i.R = host::int32_row({-1}); return i.list(); },
         "Every element of R must not be negative."},
        {"double R element = n_x", 1, [](Inputs& i) { i.R = host::row({3}); return i.list(); },
         "Every element of R must be smaller than the number of display in v."},
        {"negative double R element", 1, [](Inputs& i) { i.R = host::row({1, -2}); return i.list(); },
         "Every element of R must not be negative."},
        {"R holding 0.5", 1, [](Inputs& i) { i.R = host::row({0, 0.5}); return i.list(); },
         "Every element of R must be a whole number."},
        {"R holding NaN", 1, [](Inputs& i) { i.R = host::row({NAN}); return i.list(); },
         "Every element of R must be a whole number."},
        {"single R", 1, [](Inputs& i) { i.R = host::numeric(1, 2, mxSINGLE_CLASS); return i.list(); },
         "R must be an int32 or a real double vector of element indices."},
        {"complex double R", 1,
         [](Inputs& i) { i.R = host::numeric(1, 2, mxDOUBLE_CLASS, true); return i.list(); },
         "R must be an int32 or a real double vector of element indices."},
        {"R listing an element twice", 1, [](Inputs& i) { i.R = host::int32_row({2, 0, 2}); return i.list(); },
         "R must not list an element twice."},
        {"double R listing an element twice", 1, [](Inputs& i) { i.R = host::row({1, 1}); return i.list(); },
         "R must not list an element twice."},
        {"R listing an element twice, and a scalar K", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 0}); i.K = host::scalar(0.5); return i.list(); },
         "R must not list an element twice."},
        {"sigma_t0 not numeric", 1,
         [](Inputs& i) { i.sigma = host::numeric(1, 1, mxCHAR_CLASS); return i.list(); },
         "sigma_t0 must be a real number."},
        {"bad R before a bad sigma_t0", 1,
         [](Inputs& i) { i.R = host::int32_row({4}); i.sigma = host::doubles(0, 0, {}); return i.list(); },
         "Every element of R must be smaller than the number of display in v."},
        {"scalar K", 1, [](Inputs& i) { i.K = host::scalar(0.5); return i.list(); }, "K must be a vector."},
        {"2 x 2 K", 1, [](Inputs& i) { i.K = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4}); return i.list(); },
         "K must be a vector."},
        {"int32 K", 1, [](Inputs& i) { i.K = host::int32_row({0, 0, 1}); return i.list(); },
         "K must be a real double vector."},
        {"K shorter than min(nR, n_x - 1) + 1", 1,
         [](Inputs& i) { i.K = host::row({0.1, 0.4}); return i.list(); }, "K must have at least 3 elements."},
        {"empty K", 1, [](Inputs& i) { i.K = host::doubles(0, 0, {}); return i.list(); },
         "K must have at least 3 elements."},
        {"every element reported, K one short", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 1, 2}); i.K = host::row({0.1, 0.4}); return i.list(); },
         "K must have at least 3 elements."},
        {"one element reported, K one short", 1,
         [](Inputs& i) { i.R = host::int32_row({1}); i.K = host::doubles(1, 0, {}); return i.list(); },
         "K must have at least 2 elements."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// A display of n elements with the first nR reported.
std::vector<const mxArray*> large(Inputs& i, int n, int nR) {
    // K gets n + 1 entries, which is enough for any report, since at most min(nR, n - 1) + 1 are
    // required. The returned list points into i. A caller that replaces a member afterwards must
    // take a new list, as the cases with a short K do.
    i.v = host::column(qeltest::many_rates(n));
    i.K = host::row(qeltest::rising_capacity(n + 1));
    i.R = host::int32_row(qeltest::indices(0, nR));
    return i.list();
}

// Inputs outside the model, refused after every check above.
TEST(Qelcorepwho, InputsOutsideTheModelAreRefused) {
    // These texts are taken from the plugin definitions, so rewording them there needs no change
    // here. The messages written out below are compared with fixed wording.
    const char* size_message = qelplugins::qelcorepwho().size_message;
    const char* rates_message = qelplugins::kRatesMessage;
    const char* range_message = qelplugins::kCapacityRangeMessage;
    // Two-fault cases again fix the order. A repeated entry in R is reported before a tau of three
    // values, and a bad rate or too large a report before a short K: 27 reported of 30 would need
    // 28 entries in K, but with two the size message is still the one given.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"three exposures", 1, [](Inputs& i) { i.tau = host::row({10, 50, 100}); return i.list(); },
         "tau must be a scalar."},
        {"three exposures and a repeated R", 1,
         [](Inputs& i) { i.tau = host::row({10, 50, 100}); i.R = host::int32_row({0, 0}); return i.list(); },
         "R must not list an element twice."},
        {"1 x 2 sigma_t0", 1, [](Inputs& i) { i.sigma = host::row({0, 10}); return i.list(); },
         "sigma_t0 must be a scalar."},
        {"rate -0.001", 1, [](Inputs& i) { i.v = host::column({0.03, -0.001, 0.02}); return i.list(); }, rates_message},
        {"rate -0.001 and a short K", 1,
         [](Inputs& i) { i.v = host::column({0.03, -0.001, 0.02}); i.K = host::row({0.1, 0.4}); return i.list(); },
         rates_message},
        {"NaN rate", 1, [](Inputs& i) { i.v = host::column({NAN, 0.05, 0.02}); return i.list(); }, rates_message},
        {"2001 elements", 1, [](Inputs& i) { return large(i, 2001, 1); }, "v must have at most 2000 elements."},
        {"10000 elements, K too short", 6,
         [](Inputs& i) { large(i, 10000, 1); i.K = host::row({0.1, 0.2}); return i.list(); },
         "v must have at most 2000 elements."},
        {"23 reported with derivatives", 2, [](Inputs& i) { return large(i, 24, 23); }, size_message},
        {"27 reported", 1, [](Inputs& i) { return large(i, 30, 27); }, size_message},
        {"27 reported, K too short", 1,
         [](Inputs& i) { large(i, 30, 27); i.K = host::row({0.1, 0.2}); return i.list(); }, size_message},
        // K(2) is read for two reported elements.
        {"K(2) NaN", 1, [](Inputs& i) { i.K = host::row({0.1, NAN, 0.8}); return i.list(); }, range_message},
        {"K(3) = 1.5", 1, [](Inputs& i) { i.K = host::row({0.1, 0.4, 1.5}); return i.list(); }, range_message},
        {"K(1) = -0.5, empty report", 1,
         [](Inputs& i) { i.R = host::int32s(0, 0, {}); i.K = host::row({-0.5, 0.4}); return i.list(); },
         range_message},
        {"K(2) > K(3)", 1, [](Inputs& i) { i.K = host::row({0.1, 0.8, 0.4}); return i.list(); },
         "K must be cumulative: its entries must not decrease."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// What stays accepted: a rate of 0, K reaching 1, K entries the call does
// not read, K within rounding of a cumulative distribution (computed as
// that distribution), a NaN onset parameter (NaN out), and the largest
// reports.
TEST(Qelcorepwho, InputsAtTheEdgesOfTheModelAreComputed) {
    // A rate of 0 means that element 1 never finishes. As it is not in the default report {0, 2},
    // the call is still an ordinary one, and all its outputs have to be finite.
    Inputs zero;
    zero.v = host::column({0.03, 0, 0.02});
    // Two reports of three elements use K[1] and K[2]. The NaN in front and the 7 behind would
    // fail the range check if they were looked at, so this also shows that the check covers only
    // the entries in use.
    zero.K = host::row({NAN, 1, 1, 7});  // K(1) is not read for two reported elements
    const std::vector<double> out = qeltest::flat_outputs(mexFunction, 6, zero.list());
    // Without this guard, a refused call with no outputs would pass the loop below without a
    // single comparison.
    ASSERT_FALSE(out.empty());
    for (double d : out) EXPECT_TRUE(std::isfinite(d));

    // Puts a caller's array in the K slot, position 2 of list(). The array stays the caller's,
    // while the other inputs belong to the local object, which lives until the outputs have been
    // copied out.
    auto with_K = [](const mxArray* K) {
        Inputs in;
        std::vector<const mxArray*> l = in.list();
        l[2] = K;
        return qeltest::flat_outputs(mexFunction, 6, l);
    };
    // Epsilon is the spacing of doubles just above 1, so 1 + 2 * ulp is two steps past the upper
    // limit. Near 0.4 the spacing is a quarter of that, so 0.4 - ulp is a real decrease of four
    // steps and does not round back to 0.4.
    const double ulp = std::numeric_limits<double>::epsilon();
    qeltest::check_clamped_capacity(with_K, {0.1, 1, 1}, {0.1, 1 + 2 * ulp, 1});
    qeltest::check_clamped_capacity(with_K, {0.1, 0.4, 0.4}, {0.1, 0.4, 0.4 - ulp});

    // Positions 0 and 4 of list() are tau and sigma_t0.
    qeltest::check_nan_onsets<Inputs>(mexFunction, {0, 4});

    struct Size {
        int n, nR, nlhs;
    };
    // Each size sits next to a refused one: 2000 elements against 2001, and 22 reported with
    // derivatives against 23. With the probability alone 23 are still accepted, because the limit
    // on the report is lower when derivatives are requested.
    for (Size size : {Size{2000, 2, 6}, Size{24, 22, 6}, Size{25, 23, 1}}) {
        Inputs in;
        const std::vector<double> p = qeltest::flat_outputs(mexFunction, size.nlhs, large(in, size.n, size.nR));
        ASSERT_FALSE(p.empty()) << size.nR << " of " << size.n << " reported";
        EXPECT_TRUE(std::isfinite(p[0]));
    }
}

// Two elements with rates a and b, fixed onset, R = {0}: element 0 is stored
// alone either with room to spare (b unfinished) or as the store's only place.
TEST(Qelcorepwho, TwoElementClosedForm) {
    const double a = 0.04, b = 0.07, t = 30, K0 = 0.2, K1 = 0.5;
    Inputs in;
    in.tau = host::scalar(t);
    in.v = host::column({a, b});
    in.K = host::row({K0, K1});
    in.R = host::int32_row({0});
    // K is cumulative, so 1 - K1 = 0.5 is the chance of room for two or more and K1 - K0 = 0.3
    // that of room for exactly one. The first term needs a finished and b unfinished at t: 0.5 *
    // (0.12246 - 0.03688) = 0.0428. The second needs a to finish before b and before t: 0.3 *
    // (0.04 / 0.11) * 0.96312 = 0.1051. Together they give about 0.1479.
    double expected = (1 - K1) * (std::exp(-b * t) - std::exp(-(a + b) * t)) +
                      (K1 - K0) * a * (1 - std::exp(-(a + b) * t)) / (a + b);
    EXPECT_NEAR(probability(in), expected, 1e-14);
}

TEST(Qelcorepwho, WholeAndEmptyReportClosedForms) {
    const std::vector<double> v = {0.03, 0.05, 0.02};
    const double t = 50;
    Inputs all;
    // The unsorted column names the same set as {0, 1, 2}, so the closed form holds for it
    // unchanged.
    all.R = host::int32s(3, 1, {2, 0, 1});
    double product = 1;
    for (double x : v) product *= 1 - std::exp(-x * t);
    // All three must finish and the store must have room for at least three, which has the chance
    // 1 - K[2] = 0.2. The product is about 0.4508, so the expected value is about 0.0902.
    EXPECT_NEAR(probability(all), (1 - 0.8) * product, 1e-14);

    // Both empty forms must be read as an empty report: a 1 x 0 int32 and the 0 x 0 double.
    for (bool int32 : {false, true}) {
        Inputs none;
        none.R = int32 ? host::int32s(1, 0, {}) : host::doubles(0, 0, {});
        // Nothing is reported if the store has no room, with chance K[0] = 0.1, or if it has room
        // and no element finishes. The rates add up to 0.1, so the value is 0.9 * exp(-5) + 0.1,
        // about 0.1061.
        EXPECT_NEAR(probability(none), (1 - 0.1) * std::exp(-0.1 * t) + 0.1, 1e-14);
    }
}

// Over all 2^n report sets the probabilities add up to 1, in both onset modes.
TEST(Qelcorepwho, ProbabilitiesOfAllReportsAddUpToOne) {
    // The sum reaches 1 with nothing left over because a capacity of zero counts towards the empty
    // report.
    for (double sigma : {0.0, 10.0}) {
        double total = 0;
        for (int bits = 0; bits < 8; ++bits) {
            std::vector<int> r;
            // Bit x stands for element x, so bits = 5 gives the report {0, 2}. The default K is
            // long enough for every set, as even the whole report needs only min(3, 2) + 1 = 3
            // entries.
            for (int x = 0; x < 3; ++x)
                if (bits & (1 << x)) r.push_back(x);
            Inputs in;
            in.R = host::int32_row(r);
            in.sigma = host::scalar(sigma);
            total += probability(in);
        }
        EXPECT_NEAR(total, 1.0, 1e-12) << "sigma_t0 " << sigma;
    }
}

TEST(Qelcorepwho, ListFormsGiveBitIdenticalOutputs) {
    auto with_r = [](Array R) {
        Inputs in;
        in.v = host::column({0.03, 0.05, 0.02, 0.04});
        in.K = host::row({0.1, 0.4, 0.8, 0.9});
        in.sigma = host::scalar(10);
        in.R = std::move(R);
        host::CallResult r = run(in);
        std::vector<std::vector<double>> out;
        for (const Array& a : r.outputs) out.push_back(host::values(a.get()));
        return out;
    };
    // The entries are out of order on purpose of comparison: every form below lists them in the
    // same sequence, so only type and orientation differ.
    auto reference = with_r(host::int32_row({3, 0, 1}));
    // If every call failed, the empty results would compare equal to each other. The size and the
    // positive probability rule that out before the exact comparisons, which allow no rounding
    // difference.
    ASSERT_EQ(reference.size(), 6u);
    EXPECT_GT(reference[0][0], 0.0);
    EXPECT_EQ(with_r(host::int32s(3, 1, {3, 0, 1})), reference) << "int32 column";
    EXPECT_EQ(with_r(host::row({3, 0, 1})), reference) << "double row";
    EXPECT_EQ(with_r(host::column({3, 0, 1})), reference) << "double column";
}

TEST(Qelcorepwho, StoresOnlyRequestedOutputsWithTheirShapes) {
    Inputs in;
    // The two lists pair up by output. The 3s follow the length of v, and the third output is 3 x
    // 3, as a second derivative over three rates must be.
    qeltest::check_output_shapes(mexFunction, in.list(), {1, 3, 3, 1, 3, 1}, {1, 1, 3, 1, 1, 1});
}

// The derivative outputs sit in their places: each agrees with central
// differences of the others, and the Hessian is zero below the diagonal.
TEST(Qelcorepwho, DerivativeOutputsInPlace) {
    for (double sigma : {0.0, 10.0}) {
        // The checker evaluates at shifted rates and exposures, so the inputs are rebuilt for each
        // call. K and R keep their defaults, which ties v to three elements.
        auto op = [sigma](const std::vector<double>& v, double tau) {
            Inputs in;
            in.tau = host::scalar(tau);
            in.v = host::column(v);
            in.sigma = host::scalar(sigma);
            return qeltest::derivatives_of(run(in));
        };
        qeltest::check_derivatives(op, {0.03, 0.05, 0.02}, 50, qeltest::Tolerance(),
                                   sigma == 0 ? "fixed onset" : "Gaussian onset");
    }
}

// With no exposure and a fixed onset nothing can finish, so the empty report is certain and the
// default report of two elements is impossible. The results are exact constants, hence EXPECT_EQ
// without a tolerance.
TEST(Qelcorepwho, FixedOnsetAtZero) {
    for (bool empty : {true, false}) {
        Inputs in;
        in.tau = host::scalar(0);
        if (empty) in.R = host::int32s(0, 0, {});
        host::CallResult r = run(in);
        // Stops before the fixed indices below if the call failed or stored fewer outputs.
        ASSERT_EQ(r.outputs.size(), 6u);
        EXPECT_EQ(host::values(r.outputs[0].get())[0], empty ? 1.0 : 0.0);
        for (size_t k = 1; k < 6; ++k)
            for (double d : host::values(r.outputs[k].get())) EXPECT_EQ(d, 0.0) << "output " << k;
    }
}

}  // namespace
