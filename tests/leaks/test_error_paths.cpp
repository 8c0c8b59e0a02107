// Every way out of a plug-in's entry point releases what the call created:
// each check's error (all of them before the model object is built, but
// the core-error test after it), an output creation that fails inside the host,
// and the normal return for every number of outputs. The host layer counts
// live arrays; in the sanitizer build LeakSanitizer catches a model object
// whose tables outlive an unwinding error call.
//
// Compiled once per plug-in, QEL_PLUGIN_<name> selecting its argument list.
#include "host_layer.h"
#include "plugin_descriptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using host::Array;

namespace {

// Drives one plug-in's entry point through refused calls, failed output creations and normal
// returns, and compares the host's count of live arrays before and after. The preprocessor selects
// one plugin() function, which joins the shared description with a valid call and that plug-in's
// own error cases. error_cases() adds the common ones at the right input positions. Every test
// round starts from a fresh valid call; the baseline is taken once its inputs are final, and the
// count is read again after the result has gone out of scope.
struct Args {
    std::vector<Array> in;
    std::vector<const mxArray*> list() const {
        // The pointers are borrowed from the owning arrays, so this object must outlive the call
        // that uses the list, and a list taken before an input is replaced would point at the old
        // array.
        std::vector<const mxArray*> out;
        for (const Array& a : in) out.push_back(a.get());
        return out;
    }
};

struct Case {
    std::string what;
    // Number of outputs requested, which some cases set above the permitted maximum on purpose.
    int nlhs;
    // Edits a valid call in place. It may touch several inputs when one change alone would trigger
    // a different check first.
    std::function<void(Args&)> change;
    std::string message;
};

// What differs between the plug-ins: a valid call, the input positions, the
// messages of the counts, and the errors only that plug-in raises.
struct Plugin {
    int max_outputs;
    std::string input_message, output_message;
    std::function<Args()> valid;          // a valid call over a display of n_x elements
    int n_x;
    int sigma_t0;                         // input position
    // Positions are zero-based indexes into the inputs, and the letter is the name used in the
    // messages. The common list errors are generated once for each entry.
    std::vector<std::pair<int, const char*>> lists;  // position and letter
    std::vector<double> short_k;          // one element fewer than the valid call reads
    std::string short_k_message;
    std::string large_v_message;          // of 2001 rates
    // Appended after the common cases.
    std::vector<Case> own;
};

Array ints(const std::vector<int>& v) { return host::int32_row(v); }

// The counts, their messages and the input positions from the plug-in's
// shared description.
Plugin described(const qelplugins::Description& d) {
    Plugin p;
    p.max_outputs = d.max_outputs;
    p.input_message = d.input_message;
    p.output_message = d.output_message;
    p.sigma_t0 = d.sigma_t0;
    // A negative position means the plug-in has no such input, so no list cases are generated for
    // it.
    if (d.r >= 0) p.lists.push_back({d.r, "R"});
    if (d.t >= 0) p.lists.push_back({d.t, "T"});
    if (d.d >= 0) p.lists.push_back({d.d, "D"});
    // The encoding probability is bounded by its display, the others by the
    // tables of second derivatives.
    p.large_v_message = d.x >= 0 ? d.size_message : qelplugins::kDisplayMessage;
    return p;
}

#if defined(QEL_PLUGIN_qelcorepenc)
// The valid call has tau, v, K, x and sigma_t0 in that order. With three display elements x may be
// 0, 1 or 2, which makes 3 the smallest value refused as too large.
Plugin plugin() {
    Plugin p = described(qelplugins::qelcorepenc());
    p.valid = [] {
        Args a;
        a.in.push_back(host::scalar(50));
        a.in.push_back(host::column({0.03, 0.05, 0.02}));
        a.in.push_back(host::row({0.1, 0.4, 0.8}));
        a.in.push_back(host::scalar(0));
        a.in.push_back(host::scalar(0));
        return a;
    };
    p.n_x = 3;
    // Two entries against the three required. Both are valid and increasing, so only the length
    // can be at fault.
    p.short_k = {0.1, 0.4};
    p.short_k_message = "K must have at least 3 elements.";
    p.own = {
        {"x = n_x", 1, [](Args& a) { a.in[3] = host::scalar(3); }, "x must be smaller than the number of display elements."},
        {"x negative", 1, [](Args& a) { a.in[3] = host::scalar(-1); }, "x must be a non-negative number."},
        {"x NaN", 1, [](Args& a) { a.in[3] = host::scalar(NAN); }, "x must be a non-negative number."},
        {"x text", 1, [](Args& a) { a.in[3] = host::numeric(1, 1, mxCHAR_CLASS); }, "x must be a real number."},
    };
    return p;
}
#elif defined(QEL_PLUGIN_qelcorepwho)
// Here the fourth input is the list R instead of a single element x, so this plug-in also gets the
// generated list cases. Its own case repeats element 1, which is within range, so that only the
// repetition is wrong.
Plugin plugin() {
    Plugin p = described(qelplugins::qelcorepwho());
    p.valid = [] {
        Args a;
        a.in.push_back(host::scalar(50));
        a.in.push_back(host::column({0.03, 0.05, 0.02}));
        a.in.push_back(host::row({0.1, 0.4, 0.8}));
        a.in.push_back(ints({0, 2}));
        a.in.push_back(host::scalar(0));
        return a;
    };
    p.n_x = 3;
    p.short_k = {0.1, 0.4};
    p.short_k_message = "K must have at least 3 elements.";
    p.own = {
        {"R repeated", 1, [](Args& a) { a.in[3] = ints({1, 1}); }, "R must not list an element twice."},
    };
    return p;
}
#else
// The three plug-ins over targets and distractors: display 0 .. 4, targets
// 0, 1, 2, distractors 3, 4, reported 0 and 2.
Args partial_report_call(int count) {
    // Inputs 0 to 6 are tau, v, K, R, T, D and sigma_t0, shared by the three plug-ins. The lists
    // are consistent: R lies within T, and T and D together cover the five elements without
    // overlap. K has six nondecreasing values within 0 .. 1, enough for each of the three.
    Args a;
    a.in.push_back(host::scalar(2));
    a.in.push_back(host::column({0.5, 0.25, 1.5, 0.75, 0.125}));
    a.in.push_back(host::row({0.0625, 0.25, 0.5, 0.75, 0.875, 0.9375}));
    a.in.push_back(ints({0, 2}));
    a.in.push_back(ints({0, 1, 2}));
    a.in.push_back(ints({3, 4}));
    a.in.push_back(host::scalar(0));
    // A count of 7 stops at sigma_t0, 8 adds nDenc, and 9 adds both. The positions 7 and 8 used by
    // the plug-ins' own cases depend on this order.
    if (count >= 8) a.in.push_back(host::scalar(1));  // nDenc
    if (count >= 9) a.in.push_back(host::scalar(0));  // xd
    return a;
}

Plugin partial_report_plugin(int count, const qelplugins::Description& d) {
    Plugin p = described(d);
    // The count is captured by value because the function is called after this one has returned.
    p.valid = [count] { return partial_report_call(count); };
    p.n_x = 5;
    return p;
}

// A capacity distribution far outside 0 .. 1, which would drive the result
// below -1.
const std::vector<double> kWildK = {1e8, 1e8, 1e8, 1e8, 1e8, 1e8};

// The list errors of the three plug-ins over targets and distractors.
std::vector<Case> list_structure_cases() {
    // Changes are balanced so that the intended check answers. For a repeat in D, T shrinks to two
    // elements and D grows to three, keeping the total at five, and R drops element 2, which has
    // left T. The repeat in T does leave R's element 2 outside T, so the expected message also
    // fixes that repeats are reported first. The decreasing K stays within 0 .. 1, leaving its
    // order as the only fault.
    return {
        {"R twice", 1, [](Args& a) { a.in[3] = ints({0, 0}); }, qelplugins::twice_message("R")},
        {"T twice", 1, [](Args& a) { a.in[4] = ints({0, 1, 1}); }, qelplugins::twice_message("T")},
        {"D twice", 1, [](Args& a) { a.in[4] = ints({0, 1}); a.in[5] = ints({2, 3, 3}); a.in[3] = ints({0}); },
         qelplugins::twice_message("D")},
        {"T and D sharing", 1, [](Args& a) { a.in[5] = ints({2, 4}); }, qelplugins::kSharedMessage},
        {"R outside T", 1, [](Args& a) { a.in[3] = ints({0, 3}); }, qelplugins::kOutsideTargetsMessage},
        {"K decreasing", 1, [](Args& a) { a.in[2] = host::row({0.9, 0.8, 0.7, 0.6, 0.5, 0.4}); },
         qelplugins::kCapacityCumulativeMessage},
    };
}

#if defined(QEL_PLUGIN_qelcoreppar)
Plugin plugin() {
    Plugin p = partial_report_plugin(7, qelplugins::qelcoreppar());
    // Four entries for a display of five, one below the required length.
    p.short_k = {0.0625, 0.25, 0.5, 0.75};
    p.short_k_message = "K must have at least 5 elements.";
    const char* core = qelplugins::qelcoreppar().core_message;
    // The first case reports two elements with one target; element 1 is also outside T, yet the
    // core's message is expected. In the second, three targets and one distractor account for only
    // four of the five elements.
    p.own = {
        {"more reported than targets", 1, [](Args& a) { a.in[3] = ints({0, 1}); a.in[4] = ints({0}); a.in[5] = ints({1, 2, 3, 4}); }, core},
        {"lists not covering the display", 1, [](Args& a) { a.in[5] = ints({3}); }, core},
    };
    for (const Case& c : list_structure_cases()) p.own.push_back(c);
    return p;
}
#elif defined(QEL_PLUGIN_qelcorexrddist)
Plugin plugin() {
    Plugin p = partial_report_plugin(8, qelplugins::qelcorexrddist());
    // Three entries where four are required; the valid call passes six, more than this plug-in
    // needs.
    p.short_k = {0.0625, 0.25, 0.5};
    p.short_k_message = "K must have at least 4 elements.";
    // In the size case, four reported elements plus an nDenc of 2 make 6, above the display's 5. R
    // also contains distractor 3, so the expected message shows that the size check comes before
    // the one for elements outside T.
    p.own = {
        {"nDenc negative", 1, [](Args& a) { a.in[7] = host::scalar(-1); }, "nDenc must be a non-negative number."},
        {"nDenc text", 1, [](Args& a) { a.in[7] = host::numeric(1, 1, mxCHAR_CLASS); }, "nDenc must be a real number."},
        {"R and nDenc past the display", 1, [](Args& a) { a.in[3] = ints({0, 1, 2, 3}); a.in[7] = host::scalar(2); },
         "The number of elements in R plus nDenc cannot exceed the number of elements in v."},
        {"K far outside 0 .. 1", 1, [](Args& a) { a.in[2] = host::row(kWildK); }, qelplugins::kCapacityRangeMessage},
    };
    for (const Case& c : list_structure_cases()) p.own.push_back(c);
    return p;
}
#elif defined(QEL_PLUGIN_qelcorexrdpenc)
Plugin plugin() {
    Plugin p = partial_report_plugin(9, qelplugins::qelcorexrdpenc());
    p.short_k = {0.0625, 0.25, 0.5};
    p.short_k_message = "K must have at least 4 elements.";
    const char* core = qelplugins::qelcorexrdpenc().core_message;
    // With five reported elements and nDenc at 0, max(nDenc, 1) still counts one, so 5 + 1 exceeds
    // 5. Setting nDenc to 3 gives 2 + 3 = 5, which passes that size check and reaches the core,
    // where it exceeds the two distractors. With two distractors xd may be 0 or 1, so 2 is the
    // first value refused.
    p.own = {
        {"nDenc negative", 1, [](Args& a) { a.in[7] = host::scalar(-1); }, "nDenc must be a non-negative number."},
        {"xd NaN", 1, [](Args& a) { a.in[8] = host::scalar(NAN); }, "xd must be a non-negative number."},
        {"xd text", 1, [](Args& a) { a.in[8] = host::numeric(1, 1, mxCHAR_CLASS); }, "xd must be a real number."},
        {"R and max(nDenc, 1) past the display", 1, [](Args& a) { a.in[3] = ints({0, 1, 2, 3, 4}); a.in[7] = host::scalar(0); },
         "The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v."},
        {"empty D", 1, [](Args& a) { a.in[5] = host::int32s(0, 0, {}); }, core},
        {"nDenc above nD", 1, [](Args& a) { a.in[7] = host::scalar(3); }, core},
        {"xd not below nD", 1, [](Args& a) { a.in[8] = host::scalar(2); }, core},
        {"K far outside 0 .. 1", 1, [](Args& a) { a.in[2] = host::row(kWildK); }, qelplugins::kCapacityRangeMessage},
    };
    for (const Case& c : list_structure_cases()) p.own.push_back(c);
    return p;
}
#endif
#endif

// The errors every plug-in raises, at its own positions, then its own.
std::vector<Case> error_cases(const Plugin& p) {
    const int sigma = p.sigma_t0;
    const int n_x = p.n_x;
    // The first case asks for too many outputs as well as dropping an input, and expects the input
    // message, so the input count must be checked first. An empty K is expected to fail for its
    // length, not its shape. The case with a short K holds a reference to the plug-in description,
    // so the returned cases must not outlive it; the others copy the positions and sizes they
    // need.
    std::vector<Case> cases = {
        {"one input too few, every output", p.max_outputs + 2, [](Args& a) { a.in.pop_back(); }, p.input_message},
        {"one input too many", 1, [](Args& a) { a.in.push_back(host::scalar(0)); }, p.input_message},
        {"no inputs", 0, [](Args& a) { a.in.clear(); }, p.input_message},
        {"one output too many", p.max_outputs + 1, [](Args&) {}, p.output_message},
        {"tau text", 1, [](Args& a) { a.in[0] = host::numeric(1, 3, mxCHAR_CLASS); }, "tau must be a real number."},
        {"tau empty", 1, [](Args& a) { a.in[0] = host::doubles(0, 0, {}); }, "tau must be a real number."},
        {"tau complex", 1, [](Args& a) { a.in[0] = host::numeric(1, 1, mxDOUBLE_CLASS, true); }, "tau must be a real number."},
        {"v row", 1, [n_x](Args& a) { a.in[1] = host::doubles(1, n_x, std::vector<double>(n_x, 0.1)); }, "v must be a column vector."},
        {"v empty", 1, [](Args& a) { a.in[1] = host::doubles(0, 1, {}); }, "v must be a column vector."},
        {"v int32", 1, [n_x](Args& a) { a.in[1] = host::int32s(n_x, 1, {}); }, "v must be a real double column vector."},
        {"v sparse", 1, [n_x](Args& a) { a.in[1] = host::sparse_doubles(n_x, 1); }, "v must be a real double column vector."},
        {"sigma_t0 logical", 1, [sigma](Args& a) { a.in[sigma] = host::numeric(1, 1, mxLOGICAL_CLASS); }, "sigma_t0 must be a real number."},
        {"sigma_t0 negative", 1, [sigma](Args& a) { a.in[sigma] = host::scalar(-0.5); }, "sigma_t0 must not be negative."},
        {"K 1x1", 1, [](Args& a) { a.in[2] = host::scalar(0.5); }, "K must be a vector."},
        {"K 2x2", 1, [](Args& a) { a.in[2] = host::doubles(2, 2, {0.1, 0.2, 0.3, 0.4}); }, "K must be a vector."},
        {"K single", 1, [](Args& a) { a.in[2] = host::numeric(1, 6, mxSINGLE_CLASS); }, "K must be a real double vector."},
        {"K short", 1, [&p](Args& a) { a.in[2] = host::row(p.short_k); }, p.short_k_message},
        {"K empty", 1, [](Args& a) { a.in[2] = host::doubles(0, 0, {}); }, p.short_k_message},
        {"tau 1x2", 1, [](Args& a) { a.in[0] = host::row({10, 50}); }, qelplugins::scalar_message("tau")},
        {"sigma_t0 2x1", 1, [sigma](Args& a) { a.in[sigma] = host::column({0, 10}); }, qelplugins::scalar_message("sigma_t0")},
        {"v negative", 1, [n_x](Args& a) { a.in[1] = host::column(std::vector<double>(n_x, -0.01)); },
         qelplugins::kRatesMessage},
        {"v 2001 rates", p.max_outputs, [](Args& a) { a.in[1] = host::column(std::vector<double>(2001, 0.01)); }, p.large_v_message},
        {"K above 1", 1, [](Args& a) { a.in[2] = host::row(std::vector<double>(6, 1.5)); },
         qelplugins::kCapacityRangeMessage},
    };
    for (const auto& list : p.lists) {
        // Copied out so that the functions below can hold the position by value after the loop has
        // moved on.
        const int at = list.first;
        const std::string L = list.second;
        // Lists may be int32 or double, so range errors are tried in both types. Elements count
        // from zero: for a display of five, 5 is the first index refused. NaN is expected to fail
        // as not being a whole number. The overlong list has n_x + 1 entries, one more than the
        // display.
        const std::vector<Case> list_cases = {
            {L + " 2x2", 1, [at](Args& a) { a.in[at] = host::int32s(2, 2, {0, 0, 0, 0}); }, L + " can not be a matrix."},
            {L + " too long", 1, [at, n_x](Args& a) { a.in[at] = host::int32s(1, n_x + 1, {}); },
             "The number of elements in " + L + " cannot exceed the number of elements in v."},
            {L + " single", 1, [at](Args& a) { a.in[at] = host::numeric(1, 1, mxSINGLE_CLASS); },
             L + " must be an int32 or a real double vector of element indices."},
            {L + " int32 = n_x", 1, [at, n_x](Args& a) { a.in[at] = ints({0, n_x}); },
             "Every element of " + L + " must be smaller than the number of display in v."},
            {L + " int32 negative", 1, [at](Args& a) { a.in[at] = ints({-1}); }, "Every element of " + L + " must not be negative."},
            {L + " double not whole", 1, [at](Args& a) { a.in[at] = host::row({0.5}); }, "Every element of " + L + " must be a whole number."},
            {L + " double NaN", 1, [at](Args& a) { a.in[at] = host::row({NAN}); }, "Every element of " + L + " must be a whole number."},
            {L + " double = n_x", 1, [at, n_x](Args& a) { a.in[at] = host::row({double(n_x)}); },
             "Every element of " + L + " must be smaller than the number of display in v."},
            {L + " double negative", 1, [at](Args& a) { a.in[at] = host::row({-2}); }, "Every element of " + L + " must not be negative."},
        };
        cases.insert(cases.end(), list_cases.begin(), list_cases.end());
    }
    cases.insert(cases.end(), p.own.begin(), p.own.end());
    return cases;
}

class ErrorPaths : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture for each test, so every test gets its own description,
    // and it lives as long as the cases that refer to it.
    Plugin p = plugin();
};

TEST_F(ErrorPaths, EveryCheckReleasesWhatTheCallCreated) {
    for (const Case& c : error_cases(p)) {
        Args args = p.valid();
        c.change(args);
        // Taken after the change, because replacing, adding or removing an input alters the count
        // itself.
        const long before = host::live_arrays();
        {
            // The inner block destroys the result before the count is compared; otherwise arrays
            // held by the result would be counted as leaks.
            host::CallResult r = host::call(mexFunction, c.nlhs, args.list());
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error, c.message) << c.what;
            // A failed call must not hand over outputs, even when it had asked for several.
            EXPECT_TRUE(r.outputs.empty()) << c.what;
        }
        EXPECT_EQ(host::live_arrays(), before) << c.what;
    }
}

TEST_F(ErrorPaths, FailedOutputCreationReleasesTheEarlierOutputs) {
    // Moves the failure through the outputs: at n = 1 none exists yet, and at n = 3 two earlier
    // ones would have to be released.
    for (int n = 1; n <= p.max_outputs; ++n) {
        Args args = p.valid();
        const long before = host::live_arrays();
        // Set only once the inputs exist, so that the failure falls inside the plug-in's call.
        host::fail_creation(n);
        {
            host::CallResult r = host::call(mexFunction, p.max_outputs, args.list());
            EXPECT_FALSE(r.ok) << "creation " << n;
            EXPECT_EQ(r.error, "Out of memory.") << "creation " << n;
        }
        // Zero switches the failure off before the next round builds its inputs.
        host::fail_creation(0);
        EXPECT_EQ(host::live_arrays(), before) << "creation " << n;
    }
}

TEST_F(ErrorPaths, NormalReturnHandsOverExactlyTheRequestedOutputs) {
    for (int nlhs = 0; nlhs <= p.max_outputs; ++nlhs) {
        Args args = p.valid();
        const long before = host::live_arrays();
        {
            host::CallResult r = host::call(mexFunction, nlhs, args.list());
            ASSERT_TRUE(r.ok) << r.error;
            // A call requesting no outputs still returns one, as MATLAB does for its default
            // answer, so 0 and 1 both expect a single array.
            ASSERT_EQ(r.outputs.size(), static_cast<size_t>(nlhs < 1 ? 1 : nlhs));
            for (const Array& a : r.outputs) EXPECT_NE(a, nullptr);
            // While the result is alive, the only new arrays may be the outputs: for three outputs
            // the count is exactly the baseline plus 3. A higher count would mean that a temporary
            // array survived the return.
            EXPECT_EQ(host::live_arrays(), before + static_cast<long>(r.outputs.size())) << nlhs << " outputs";
        }
        // With the result gone its outputs are released, so the count must be back at the baseline
        // before the next round.
        EXPECT_EQ(host::live_arrays(), before);
    }
}

}  // namespace
