// qelcorexrdpenc through the host layer: its messages in order of
// precedence, the core's argument errors, the forms of the lists it accepts,
// its three scalar outputs, and the model object released on every path.
#include "gateway_call.h"
#include "inference_plugin_cases.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using host::Array;

// Declared by hand because TargetsArrayInterfaceZero calls it directly. C linkage keeps the name
// unmangled, so that the linker finds the function under this name; both values come back through
// the pointers, not as a return value.
extern "C" void mexfilerequiredapiversion(unsigned int* built_by_release, unsigned int* target_api_version);

namespace {

// Six elements: targets 0 to 2, distractors 3 to 5; targets 0 and 1
// reported with one distractor stored, the first of D.
struct Inputs {
    Array tau = host::scalar(40);
    Array v = host::column({0.03, 0.05, 0.02, 0.04, 0.01, 0.06});
    // Seven entries are enough for the valid values of nDenc with two reported elements: the
    // length needed is nR + nDenc + 1, which is 4 for the default nDenc of 1 and 6 for nDenc = 3.
    // Shortening this row would bring the length message into tests that mean to reach something
    // else.
    Array K = host::row({0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97});
    Array R = host::int32_row({0, 1});
    Array T = host::int32_row({0, 1, 2});
    Array D = host::int32_row({3, 4, 5});
    Array sigma = host::scalar(0);
    Array nDenc = host::scalar(1);
    Array xd = host::scalar(0);
    // The nine pointers in the order of the plug-in's arguments. They are borrowed from the
    // members, so a case has to replace a member before it calls list(), and the Inputs object has
    // to outlive the call that uses the pointers.
    std::vector<const mxArray*> list() const {
        return {tau.get(), v.get(), K.get(), R.get(), T.get(), D.get(), sigma.get(), nDenc.get(), xd.get()};
    }
};

// The three outputs (p, p_notfull, p_full).
std::vector<double> outputs(const Inputs& in) { return qeltest::flat_outputs(mexFunction, 3, in.list()); }

// A row holds a label, the number of outputs requested, a function that spoils a set of inputs and
// returns the argument list, and the exact text expected. Rows with a single fault pin the
// wording; rows with two or more pin which check runs first, so reordering the checks in the
// plug-in breaks them even when each check still works.
TEST(Qelcorexrdpenc, MessagesInOrderOfPrecedence) {
    // Read together, the rows with several faults give this order: number of inputs before number
    // of outputs, D before K, nDenc before xd, and xd before the shape of K. The shape of K comes
    // before the core's refusal of an empty D, while the core's limits on nDenc and xd come before
    // the required length of K.
    const std::vector<qeltest::MessageCase<Inputs>> cases = {
        {"eight inputs, four outputs", 4, [](Inputs& i) { auto l = i.list(); l.pop_back(); return l; },
         "Nine input arguments required."},
        {"ten inputs, four outputs", 4, [](Inputs& i) { auto l = i.list(); l.push_back(i.tau.get()); return l; },
         "Nine input arguments required."},
        {"four outputs", 4, [](Inputs& i) { return i.list(); }, "Max 3 output arguments."},
        {"tau not numeric", 1, [](Inputs& i) { i.tau = host::numeric(1, 1, mxCHAR_CLASS); return i.list(); },
         "tau must be a real number."},
        {"row v", 1, [](Inputs& i) { i.v = host::row({0.03, 0.05}); return i.list(); },
         "v must be a column vector."},
        {"complex v", 1, [](Inputs& i) { i.v = host::numeric(6, 1, mxDOUBLE_CLASS, true); return i.list(); },
         "v must be a real double column vector."},
        {"R longer than v", 1, [](Inputs& i) { i.R = host::int32_row({0, 1, 2, 3, 4, 5, 0}); return i.list(); },
         "The number of elements in R cannot exceed the number of elements in v."},
        {"R holding Inf", 1, [](Inputs& i) { i.R = host::row({INFINITY}); return i.list(); },
         "Every element of R must be a whole number."},
        {"2 x 2 T", 1, [](Inputs& i) { i.T = host::int32s(2, 2, {0, 1, 2, 3}); return i.list(); },
         "T can not be a matrix."},
        {"negative T element", 1, [](Inputs& i) { i.T = host::int32_row({0, -1}); return i.list(); },
         "Every element of T must not be negative."},
        {"D longer than v", 1, [](Inputs& i) { i.D = host::row({3, 4, 5, 3, 4, 5, 3}); return i.list(); },
         "The number of elements in D cannot exceed the number of elements in v."},
        {"D element = n_x after R and T passed", 1, [](Inputs& i) { i.D = host::int32_row({3, 4, 6}); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"bad D before a scalar K", 1,
         [](Inputs& i) { i.D = host::int32_row({6}); i.K = host::scalar(0.5); return i.list(); },
         "Every element of D must be smaller than the number of display in v."},
        {"sigma_t0 not numeric", 1, [](Inputs& i) { i.sigma = host::numeric(1, 1, mxCELL_CLASS); return i.list(); },
         "sigma_t0 must be a real number."},
        {"nDenc = -2", 1, [](Inputs& i) { i.nDenc = host::scalar(-2); return i.list(); },
         "nDenc must be a non-negative number."},
        {"bad nDenc before a bad xd", 1,
         [](Inputs& i) { i.nDenc = host::numeric(1, 1, mxCHAR_CLASS); i.xd = host::scalar(-1); return i.list(); },
         "nDenc must be a real number."},
        {"xd = -1", 1, [](Inputs& i) { i.xd = host::scalar(-1); return i.list(); },
         "xd must be a non-negative number."},
        {"NaN xd", 1, [](Inputs& i) { i.xd = host::scalar(NAN); return i.list(); },
         "xd must be a non-negative number."},
        {"empty xd", 1, [](Inputs& i) { i.xd = host::doubles(0, 0, {}); return i.list(); },
         "xd must be a real number."},
        {"bad xd before a scalar K", 1,
         [](Inputs& i) { i.xd = host::scalar(-7); i.K = host::scalar(0.5); return i.list(); },
         "xd must be a non-negative number."},
        {"scalar K", 1, [](Inputs& i) { i.K = host::scalar(0.5); return i.list(); }, "K must be a vector."},
        {"2 x 2 K", 1, [](Inputs& i) { i.K = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4}); return i.list(); },
         "K must be a vector."},
        {"int32 K", 1, [](Inputs& i) { i.K = host::int32_row({0, 0, 0, 1}); return i.list(); },
         "K must be a real double vector."},
        {"scalar K with an empty D", 1,
         [](Inputs& i) { i.D = host::int32s(0, 0, {}); i.K = host::scalar(0.5); return i.list(); },
         "K must be a vector."},
        {"R plus nDenc above n_x", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 1, 2, 3, 4}); i.nDenc = host::scalar(2); return i.list(); },
         "The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v."},
        {"every element reported and no distractor stored", 1,
         [](Inputs& i) {
             // Six reported elements plus max(0, 1) make 7, one more than the 6 in v. The max
             // matters here: with nDenc alone the sum would be 6 and would pass.
             i.R = host::int32_row({0, 1, 2, 3, 4, 5});
             i.nDenc = host::scalar(0);
             // An empty K is too short as well, since 6 + 0 + 1 = 7 entries are needed; the
             // expected text shows that the sum is checked before the length of K.
             i.K = host::doubles(0, 0, {});
             return i.list();
         },
         "The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v."},
        {"K shorter than nR + nDenc + 1", 1, [](Inputs& i) { i.K = host::column({0.05, 0.15, 0.35}); return i.list(); },
         "K must have at least 4 elements."},
        {"nDenc = 0, K shorter than nR + 1", 1,
         [](Inputs& i) { i.nDenc = host::scalar(0); i.K = host::doubles(1, 0, {}); return i.list(); },
         "K must have at least 3 elements."},
        {"empty D", 1, [](Inputs& i) { i.D = host::int32s(1, 0, {}); return i.list(); },
         "libqel core returned an error."},
        {"empty D with xd = 5 and an empty K", 1,
         [](Inputs& i) {
             // Three faults at once: an empty D, an xd past its end and a K with no entries. The
             // core's message has to win, so the length of K must not be tested ahead of the other
             // two.
             i.D = host::doubles(0, 0, {});
             i.xd = host::scalar(5);
             i.K = host::doubles(0, 0, {});
             return i.list();
         },
         "libqel core returned an error."},
        {"nDenc = nD + 1", 1, [](Inputs& i) { i.nDenc = host::scalar(4); return i.list(); },
         "libqel core returned an error."},
        {"huge nDenc, short K", 1,
         [](Inputs& i) { i.nDenc = host::scalar(1e15); i.K = host::row({0.1, 0.2}); return i.list(); },
         "libqel core returned an error."},
        {"xd = nD", 1, [](Inputs& i) { i.xd = host::scalar(3); return i.list(); }, "libqel core returned an error."},
        {"huge xd, short K", 1,
         [](Inputs& i) { i.xd = host::scalar(1e300); i.K = host::row({0.1, 0.2}); return i.list(); },
         "libqel core returned an error."},
        {"infinite xd", 1, [](Inputs& i) { i.xd = host::scalar(INFINITY); return i.list(); },
         "libqel core returned an error."},
    };
    qeltest::check_messages(mexFunction, cases);
}

// Inputs outside the model, refused after every check above.
TEST(Qelcorexrdpenc, InputsOutsideTheModelAreRefused) {
    const char* rates_message = qelplugins::kRatesMessage;
    const char* core = "libqel core returned an error.";
    // The shared rows are instantiated for this file's Inputs. The size message is the one text
    // that has to be passed in, and it comes from the plug-in's own description so that it is not
    // repeated here.
    std::vector<qeltest::MessageCase<Inputs>> cases =
        qeltest::shared_outside_model_cases<Inputs>(qelplugins::qelcorexrdpenc().size_message);
    // In the first row element 0 of xd would be valid, so the shape alone is at fault. The next
    // two use xd = 3 with three entries in D, where 2 is the last valid value: a reported element
    // outside T still ends in the core's message, whereas a negative rate is reported ahead of it.
    // In the last row nDenc is 3 against two entries in D.
    const std::vector<qeltest::MessageCase<Inputs>> own = {
        {"1 x 2 xd", 1, [](Inputs& i) { i.xd = host::row({0, 1}); return i.list(); }, "xd must be a scalar."},
        {"R outside T, and xd = nD", 1,
         [](Inputs& i) { i.R = host::int32_row({0, 3}); i.xd = host::scalar(3); return i.list(); }, core},
        {"negative rate, and xd = nD", 1,
         [](Inputs& i) { i.v = host::column({0.03, 0.05, 0.02, -1, 0.01, 0.06}); i.xd = host::scalar(3); return i.list(); },
         rates_message},
        {"D repeated, and nDenc above nD", 1,
         [](Inputs& i) { i.D = host::int32_row({3, 3}); i.nDenc = host::scalar(3); return i.list(); }, core},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    qeltest::check_messages(mexFunction, cases);
}

TEST(Qelcorexrdpenc, InputsAtTheEdgesOfTheModelAreComputed) { qeltest::check_inputs_at_the_edges<Inputs>(mexFunction); }

// Half a unit in the sixth significant digit of a reference value.
double six_digits(double x) { return 0.51 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 5); }

TEST(Qelcorexrdpenc, ReferenceValues) {
    struct Reference {
        double sigma;
        std::vector<double> out;  // p, p_notfull, p_full
    };
    // The first value of a row is the sum of the other two: 0.00527064 + 0.0186490 = 0.0239196 to
    // six digits. For that value six_digits finds floor(log10) = -2, takes 10 to the power -7 and
    // allows 0.51e-7, just over half a unit of the last printed digit.
    const std::vector<Reference> cases = {
        {0, {0.0239196, 0.00527064, 0.0186490}},
        {10, {0.0238799, 0.00587063, 0.0180093}},
    };
    for (const Reference& c : cases) {
        Inputs in;
        in.sigma = host::scalar(c.sigma);
        std::vector<double> out = outputs(in);
        // Fatal, because the loop below would otherwise read past the end of a shorter result.
        ASSERT_EQ(out.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.out[k], six_digits(c.out[k])) << "sigma_t0 " << c.sigma << ", value " << k;
    }
}

// Each stored distractor of a set is counted once for every member, so with
// one distractor stored the results over xd add up to the probability of the
// same event with any distractor (0.0741278).
TEST(Qelcorexrdpenc, ResultsOverXdAddUpToAnyDistractor) {
    double total = 0;
    // D has three entries, so xd runs over 0, 1 and 2; the core already refuses 3.
    for (int xd = 0; xd < 3; ++xd) {
        Inputs in;
        in.xd = host::scalar(xd);
        std::vector<double> out = outputs(in);
        // A call that gave no values adds NaN, which carries through the sum and fails
        // EXPECT_NEAR, instead of indexing an empty vector.
        total += out.empty() ? NAN : out[0];
    }
    EXPECT_NEAR(total, 0.0741278, six_digits(0.0741278));
}

// Fractions are dropped towards zero, neither rounded nor floored. The outputs are compared
// exactly, because both calls of a pair must come down to the same whole number.
TEST(Qelcorexrdpenc, CountsAreTruncated) {
    Inputs first;
    // -0.5 becomes 0 and is accepted, although -1 is refused as negative; flooring would give -1
    // and the error. The default xd is 0, so an untouched Inputs serves as the reference.
    Inputs minus_half;
    minus_half.xd = host::scalar(-0.5);
    EXPECT_EQ(outputs(minus_half), outputs(first));

    Inputs two;
    two.nDenc = host::scalar(2);
    // Rounding would give 3, which passes the size checks too (2 + 3 = 5 of 6 elements, and K
    // needs 6 of its 7 entries). A change from truncation to rounding would therefore show up as
    // different values, not as a message.
    Inputs two_point_nine;
    two_point_nine.nDenc = host::scalar(2.9);
    EXPECT_EQ(outputs(two_point_nine), outputs(two));

    Inputs zero;
    zero.nDenc = host::scalar(0);
    Inputs minus_half_denc;
    minus_half_denc.nDenc = host::scalar(-0.5);
    EXPECT_EQ(outputs(minus_half_denc), outputs(zero));
}

// The default sigma of 0 keeps the onset fixed. The comparison has no tolerance, so a tiny
// remainder fails, and comparing with a vector of three zeros also fails when the call gives no
// values.
TEST(Qelcorexrdpenc, FixedOnsetAtZeroGivesZeros) {
    for (double n : {0.0, 1.0}) {
        Inputs in;
        in.tau = host::scalar(0);
        in.nDenc = host::scalar(n);
        EXPECT_EQ(outputs(in), std::vector<double>(3, 0.0)) << "nDenc " << n;
    }
}

// sigma_t0 is 10 here rather than the default 0, so the forms are compared with a variable onset.
// The lists are taken by value and moved into a fresh Inputs, which owns them for the length of
// the call.
TEST(Qelcorexrdpenc, ListFormsGiveBitIdenticalOutputs) {
    auto with_lists = [](Array R, Array T, Array D) {
        Inputs in;
        in.sigma = host::scalar(10);
        in.R = std::move(R);
        in.T = std::move(T);
        in.D = std::move(D);
        return outputs(in);
    };
    qeltest::check_list_forms(with_lists, 3u);
}

TEST(Qelcorexrdpenc, StoresOnlyRequestedScalars) {
    Inputs in;
    // The outputs are three scalars, hence the ones in both shape lists.
    qeltest::check_output_shapes(mexFunction, in.list(), {1, 1, 1}, {1, 1, 1});
}

// This plug-in creates no matrix, and targets array interface 0.
TEST(Qelcorexrdpenc, TargetsArrayInterfaceZero) {
    // api starts at 1 so that a function that leaves it unwritten fails the test. release is there
    // because the function takes two pointers; its value is not checked.
    unsigned int release = 0, api = 1;
    mexfilerequiredapiversion(&release, &api);
    EXPECT_EQ(api, 0u);
}

}  // namespace
