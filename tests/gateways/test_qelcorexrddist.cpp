// qelcorexrddist through the host layer: its messages in order of
// precedence, the forms of the lists it accepts, its three outputs, and the
// model object released on every path.
#include "gateway_call.h"
#include "inference_plugin_cases.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using host::Array;

namespace {

// Six elements: targets 0 to 2, distractors 3 to 5; targets 0 and 1
// reported with one distractor stored.
struct Inputs {
    Array tau = host::scalar(40);
    Array v = host::column({0.03, 0.05, 0.02, 0.04, 0.01, 0.06});
    // Seven entries, one more than the elements in v, cover the largest need of nR + nDenc + 1:
    // three targets and three distractors read up to K[6]. The default call needs only four.
    Array K = host::row({0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97});
    Array R = host::int32_row({0, 1});
    Array T = host::int32_row({0, 1, 2});
    Array D = host::int32_row({3, 4, 5});
    Array sigma = host::scalar(0);
    // Kept as a double, so that fractions, negative values, NaN and infinity can be passed.
    Array nDenc = host::scalar(1);
    // The order is the argument order of the call, with T and D between R and sigma_t0. The
    // pointers stay valid only while this object lives and its members are not replaced.
    std::vector<const mxArray*> list() const {
        return {tau.get(), v.get(), K.get(), R.get(), T.get(), D.get(), sigma.get(), nDenc.get()};
    }
};

// The three outputs as (p, w_notfull, A, w_full, B).
std::vector<double> outputs(const Inputs& in) { return qeltest::flat_outputs(mexFunction, 3, in.list()); }

TEST(Qelcorexrddist, MessagesInOrderOfPrecedence) {
    // The two-fault cases fix this order: input count before output count, R before K, D before
    // nDenc, sigma_t0 before nDenc, and nDenc before K. The limit on R plus nDenc is tested before
    // the length of K.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"seven inputs, four outputs", 4, [](Inputs& i) { auto l = i.list(); l.pop_back(); return l; },
         "Eight input arguments required."},
        {"nine inputs, four outputs", 4, [](Inputs& i) { auto l = i.list(); l.push_back(i.tau.get()); return l; },
         "Eight input arguments required."},
        {"four outputs", 4, [](Inputs& i) { return i.list(); }, "Max 3 output arguments."},
        {"complex tau", 1, [](Inputs& i) { i.tau = host::numeric(1, 1, mxDOUBLE_CLASS, true); return i.list(); },
         "tau must be a real number."},
        {"6 x 2 v", 1, [](Inputs& i) { i.v = host::doubles(6, 2, std::vector<double>(12, 0.1)); return i.list(); },
         "v must be a column vector."},
        {"sparse v", 1, [](Inputs& i) { i.v = host::sparse_doubles(6, 1); return i.list(); },
         "v must be a real double column vector."},
        {"2 x 2 R", 1, [](Inputs& i) { i.R = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "R can not be a matrix."},
        {"R element = n_x", 1, [](Inputs& i) { i.R = host::int32_row({0, 6}); return i.list(); },
         "Every element of R must be smaller than the number of display in v."},
        {"negative R element", 1, [](Inputs& i) { i.R = host::row({-1}); return i.list(); },
         "Every element of R must not be negative."},
        {"T longer than v", 1, [](Inputs& i) { i.T = host::int32_row({0, 1, 2, 0, 1, 2, 0}); return i.list(); },
         "The number of elements in T cannot exceed the number of elements in v."},
        {"T holding 0.5", 1, [](Inputs& i) { i.T = host::row({0, 0.5}); return i.list(); },
         "Every element of T must be a whole number."},
        {"2 x 3 D", 1, [](Inputs& i) { i.D = host::int32s(2, 3, {0, 1, 2, 3, 4, 5}); return i.list(); },
         "D can not be a matrix."},
        {"D element = n_x after R and T passed", 1, [](Inputs& i) { i.D = host::int32_row({3, 6}); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"int8 D", 1, [](Inputs& i) { i.D = host::numeric(1, 3, mxINT8_CLASS); return i.list(); },
         "D must be an int32 or a real double vector of element indices."},
        {"bad R before a scalar K", 1,
         [](Inputs& i) { i.R = host::int32s(2, 2, {0, 1, 2, 3}); i.K = host::scalar(0.5); return i.list(); },
         "R can not be a matrix."},
        {"bad D before a bad nDenc", 1,
         [](Inputs& i) { i.D = host::int32_row({9}); i.nDenc = host::scalar(-1); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"sigma_t0 not numeric", 1, [](Inputs& i) { i.sigma = host::numeric(1, 1, mxCHAR_CLASS); return i.list(); },
         "sigma_t0 must be a real number."},
        {"bad sigma_t0 before a bad nDenc", 1,
         [](Inputs& i) { i.sigma = host::doubles(0, 1, {}); i.nDenc = host::scalar(NAN); return i.list(); },
         "sigma_t0 must be a real number."},
        {"nDenc not numeric", 1, [](Inputs& i) { i.nDenc = host::numeric(1, 1, mxCHAR_CLASS); return i.list(); },
         "nDenc must be a real number."},
        {"nDenc = -1", 1, [](Inputs& i) { i.nDenc = host::scalar(-1); return i.list(); },
         "nDenc must be a non-negative number."},
        {"NaN nDenc", 1, [](Inputs& i) { i.nDenc = host::scalar(NAN); return i.list(); },
         "nDenc must be a non-negative number."},
        {"bad nDenc before a scalar K", 1,
         [](Inputs& i) { i.nDenc = host::scalar(-3); i.K = host::scalar(0.5); return i.list(); },
         "nDenc must be a non-negative number."},
        {"scalar K", 1, [](Inputs& i) { i.K = host::scalar(0.5); return i.list(); }, "K must be a vector."},
        {"2 x 2 K", 1, [](Inputs& i) { i.K = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4}); return i.list(); },
         "K must be a vector."},
        {"int32 K", 1, [](Inputs& i) { i.K = host::int32_row({0, 0, 0, 1}); return i.list(); },
         "K must be a real double vector."},
        {"R plus nDenc above n_x", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 1, 2, 3, 4}); i.nDenc = host::scalar(2); return i.list(); },
         "The number of elements in R plus nDenc cannot exceed the number of elements in v."},
        {"R plus nDenc above n_x, and K too short", 1,
         [](Inputs& i) {
             // Five reported plus two stored distractors make 7, above the six elements of v. K
             // would also be too short, with 2 entries instead of 8, but the message about the sum
             // has to win.
             i.R = host::int32_row({0, 1, 2, 3, 4});
             i.nDenc = host::scalar(2);
             i.K = host::row({0.1, 0.2});
             return i.list();
         },
         "The number of elements in R plus nDenc cannot exceed the number of elements in v."},
        {"K shorter than nR + nDenc + 1", 1, [](Inputs& i) { i.K = host::column({0.05, 0.15, 0.35}); return i.list(); },
         "K must have at least 4 elements."},
        {"empty K", 1, [](Inputs& i) { i.K = host::doubles(1, 0, {}); return i.list(); },
         "K must have at least 4 elements."},
        {"nDenc = nD, K one short", 1,
         [](Inputs& i) { i.nDenc = host::scalar(3); i.K = host::row({0.1, 0.2, 0.3, 0.4, 0.5}); return i.list(); },
         "K must have at least 6 elements."},
        // Nothing reported, nothing stored, nothing finished: the result
        // would be the not-filled weight 1 - K[0] itself.
        {"K[0] = 2, which would give the result -1", 1,
         [](Inputs& i) {
             // A tiny positive exposure is used because tau = 0 has a fixed answer of its own.
             // Here rate times tau is so small that exp gives exactly 1, so nothing finishes.
             i.tau = host::scalar(1e-300);
             i.R = host::int32s(0, 0, {});
             i.nDenc = host::scalar(0);
             // One entry would satisfy the length rule 0 + 0 + 1, but a single value is refused as
             // a scalar. The second entry is there so that the call gets as far as the range
             // check.
             i.K = host::row({2, 3});
             return i.list();
         },
         "K must hold probabilities between 0 and 1."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// Inputs outside the model, refused after every check above.
TEST(Qelcorexrddist, InputsOutsideTheModelAreRefused) {
    // The shared cases get this plugin's own size message. The vector is not const because the
    // case below is appended to it.
    std::vector<qeltest::MessageCase<Inputs>> cases =
        qeltest::shared_outside_model_cases<Inputs>(qelplugins::qelcorexrddist().size_message);
    // Element 3 is a distractor and not in T. The empty D shows that membership is tested before
    // the fixed answer for an empty distractor list is given, although that answer does not need
    // R.
    const std::vector<qeltest::MessageCase<Inputs>> own = {
        {"R outside T, and no distractors", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 3}); i.D = host::int32s(0, 0, {}); return i.list(); },
         "Every element of R must also be in T."},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    qeltest::check_messages(mexFunction, cases);
}

TEST(Qelcorexrddist, InputsAtTheEdgesOfTheModelAreComputed) { qeltest::check_inputs_at_the_edges<Inputs>(mexFunction); }

// Half a unit in the sixth significant digit of a reference value.
double six_digits(double x) { return 0.51 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 5); }

TEST(Qelcorexrddist, ReferenceValues) {
    struct Reference {
        double sigma;
        std::vector<double> out;  // p, p_notfull, p_full
    };
    // With two reported and one distractor stored, three places are taken. The weights come from K
    // alone: 1 - K[3] = 0.4 for a store with room left and K[3] - K[2] = 0.25 for one just filled,
    // so they are the same in both rows. The first value combines the pairs: 0.4 * 0.0482261 +
    // 0.25 * 0.219350 = 0.0741279, equal to the listed value up to the rounding of the references.
    const std::vector<Reference> cases = {
        {0, {0.0741278, 0.4, 0.0482261, 0.25, 0.219350}},
        {10, {0.0737506, 0.4, 0.0521537, 0.25, 0.211557}},
    };
    for (const Reference& c : cases) {
        Inputs in;
        in.sigma = host::scalar(c.sigma);
        std::vector<double> out = outputs(in);
        // The tolerance below depends on each reference. For 0.0741278 the logarithm has the floor
        // -2, so the sixth digit is worth 1e-7 and the tolerance is 0.51e-7; for 0.219350 it is
        // 0.51e-6. The extra 0.01 leaves room for a value close to the rounding limit.
        ASSERT_EQ(out.size(), 5u);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(out[k], c.out[k], six_digits(c.out[k])) << "sigma_t0 " << c.sigma << ", value " << k;
    }
}

// With a fixed onset every display ends in exactly one of the events (R, nDenc),
// except that a capacity of 0 is counted in none: the results over all report
// sets and distractor counts add up to 1 - K[0].
TEST(Qelcorexrddist, ProbabilitiesOfAllOutcomesAddUpToOneMinusK0) {
    // The loops cover 8 sets of targets and 4 distractor counts, 32 outcomes in all. Only targets
    // go into the sets, because a report outside T is refused.
    double total = 0;
    for (int bits = 0; bits < 8; ++bits) {
        std::vector<int> r;
        for (int x = 0; x < 3; ++x)
            if (bits & (1 << x)) r.push_back(x);
        for (int m = 0; m <= 3; ++m) {
            Inputs in;
            in.R = host::int32_row(r);
            in.nDenc = host::scalar(m);
            std::vector<double> out = outputs(in);
            // A failed call turns the total into NAN, so it cannot be overlooked as a missing
            // share of the sum.
            total += out.empty() ? NAN : out[0];
        }
    }
    EXPECT_NEAR(total, 1 - 0.05, 1e-12);
}

TEST(Qelcorexrddist, NDencTruncatedAndBeyondTheDistractors) {
    Inputs two;
    two.nDenc = host::scalar(2);
    Inputs two_point_nine;
    // The fraction is dropped towards zero, so 2.9 acts as 2 and -0.5 below acts as 0. That is why
    // -0.5 is accepted while -1 is refused as negative. Equality is exact because the same count
    // must lead to the same calculation.
    two_point_nine.nDenc = host::scalar(2.9);
    EXPECT_EQ(outputs(two_point_nine), outputs(two));

    Inputs zero;
    zero.nDenc = host::scalar(0);
    Inputs minus_half;
    minus_half.nDenc = host::scalar(-0.5);
    EXPECT_EQ(outputs(minus_half), outputs(zero));

    // More distractors than D holds: probability 0, and K is never read.
    for (double n : {4.0, 1e12, double(INFINITY)}) {
        Inputs in;
        // D holds three elements, so 4 is the first count out of reach. With two reported, 1e12
        // also breaks the limit on R plus nDenc, yet zeros are expected and no message, so this
        // case must be settled before that limit. Infinity has no int value, so it has to be
        // compared before any conversion.
        in.nDenc = host::scalar(n);
        in.K = host::doubles(0, 0, {});
        EXPECT_EQ(outputs(in), std::vector<double>(5, 0.0)) << "nDenc " << n;
    }
}

// No distractors: 1 when none is to be stored and 0 otherwise, whatever R,
// T and K are, with both pairs (0, 0).
TEST(Qelcorexrddist, EmptyDistractorList) {
    for (double n : {0.0, 1.0}) {
        Inputs in;
        in.D = host::int32s(0, 0, {});
        // An empty K is normally refused as too short. It is accepted here because the answer is
        // fixed before K is needed.
        in.K = host::doubles(0, 0, {});
        in.nDenc = host::scalar(n);
        std::vector<double> expected(5, 0.0);
        // The first output is then not the weighted sum of the two pairs, which would be 0. Code
        // that rebuilds it from the pairs has to leave this case out.
        expected[0] = n == 0 ? 1.0 : 0.0;
        EXPECT_EQ(outputs(in), expected) << "nDenc " << n;
    }
}

// A result that is not a number passes the core-error test.
TEST(Qelcorexrddist, NotANumberIsReturned) {
    Inputs in;
    // The call has to succeed and store all three outputs. The check uses isnan because NaN is not
    // equal even to itself.
    in.sigma = host::scalar(NAN);
    std::vector<double> out = outputs(in);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Qelcorexrddist, ListFormsGiveBitIdenticalOutputs) {
    // The arrays are taken by value and moved into the Inputs, which keeps them alive for the
    // call. Tau, v, K and nDenc stay at their defaults, so a difference can only come from the
    // form of a list.
    auto with_lists = [](Array R, Array T, Array D) {
        Inputs in;
        in.sigma = host::scalar(10);
        in.R = std::move(R);
        in.T = std::move(T);
        in.D = std::move(D);
        return outputs(in);
    };
    // Five is the number of values in the flattened outputs: one probability and two pairs.
    qeltest::check_list_forms(with_lists, 5u);
}

TEST(Qelcorexrddist, StoresOnlyRequestedOutputsWithTheirShapes) {
    Inputs in;
    // The pairs of sizes give one value for the first output and two for each of the others, the
    // same five values that outputs() returns in a row.
    qeltest::check_output_shapes(mexFunction, in.list(), {1, 1, 1}, {1, 2, 2});
}

TEST(Qelcorexrddist, FixedOnsetAtZero) {
    for (double n : {0.0, 1.0}) {
        Inputs in;
        in.tau = host::scalar(0);
        in.nDenc = host::scalar(n);
        std::vector<double> expected(5, 0.0);
        // As with an empty D, the first output is set by nDenc alone and both pairs are zero, so
        // it is not their weighted sum. The default R with two elements stays in place in both
        // rounds.
        expected[0] = n == 0 ? 1.0 : 0.0;
        EXPECT_EQ(outputs(in), expected) << "nDenc " << n;
    }
}

}  // namespace
