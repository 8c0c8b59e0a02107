// Calling a plug-in's mexFunction through the host layer in tests: the
// message of a failing call, and the six outputs of a probability plug-in in
// the form the shared derivative checker takes.
#ifndef QEL_TESTS_GATEWAY_CALL_H
#define QEL_TESTS_GATEWAY_CALL_H

#include "derivative_check.h"
#include "host_layer.h"
#include "plugin_descriptions.h"

#include <cmath>
#include <string>
#include <vector>

namespace qeltest {

inline std::string error_of(host::Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    host::CallResult r = host::call(entry, nlhs, inputs);
    return r.ok ? std::string("(no error)") : r.error;
}

inline Derivatives derivatives_of(const host::CallResult& r) {
    Derivatives d;
    if (!r.ok || r.outputs.size() != 6) return d;
    d.p = host::values(r.outputs[0].get())[0];
    d.d_v = host::values(r.outputs[1].get());
    d.dd_v_v = host::values(r.outputs[2].get());
    d.d_t0 = host::values(r.outputs[3].get())[0];
    d.dd_v_t0 = host::values(r.outputs[4].get());
    d.dd_t0_t0 = host::values(r.outputs[5].get())[0];
    return d;
}

// A call expected to succeed; a failure is reported with its message.
inline host::CallResult expect_call(host::Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    host::CallResult r = host::call(entry, nlhs, inputs);
    EXPECT_TRUE(r.ok) << r.error;
    return r;
}

// Every output of a successful call, concatenated in order (empty on error).
inline std::vector<double> flat_outputs(host::Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    host::CallResult r = expect_call(entry, nlhs, inputs);
    std::vector<double> out;
    if (!r.ok) return out;
    for (const host::Array& a : r.outputs)
        for (double x : host::values(a.get())) out.push_back(x);
    return out;
}

// One row of a gateway's message table: how to spoil the good inputs, how
// many outputs to ask for, and the message that must come back.
template <typename Inputs>
struct MessageCase {
    const char* what;
    int nlhs;
    std::vector<const mxArray*> (*inputs)(Inputs&);
    const char* message;
};

// Runs every row on fresh good inputs: the exact message comes back and no
// array the gateway created outlives the call.
template <typename Inputs>
void check_messages(host::Entry entry, const std::vector<MessageCase<Inputs>>& cases) {
    for (const MessageCase<Inputs>& c : cases) {
        Inputs in;
        std::vector<const mxArray*> list = c.inputs(in);
        long before = host::live_arrays();
        EXPECT_EQ(error_of(entry, c.nlhs, list), c.message) << c.what;
        EXPECT_EQ(host::live_arrays(), before) << c.what;
    }
}

// The outputs of the good inputs with an onset spread sigma_t0 of 10 and
// input `position` (0-based) replaced by `array`.
template <typename Inputs>
std::vector<double> spread_outputs_with(host::Entry entry, int nlhs, int position, const mxArray* array) {
    Inputs in;
    in.sigma = host::scalar(10);
    std::vector<const mxArray*> l = in.list();
    l[static_cast<size_t>(position)] = array;
    return flat_outputs(entry, nlhs, l);
}

// A NaN at each of `positions` (the onset parameters), with an onset spread
// of 10 elsewhere, gives a NaN probability.
template <typename Inputs>
void check_nan_onsets(host::Entry entry, const std::vector<int>& positions) {
    for (int position : positions) {
        host::Array nan = host::scalar(NAN);
        const std::vector<double> p = spread_outputs_with<Inputs>(entry, 1, position, nan.get());
        ASSERT_EQ(p.size(), 1u) << "NaN at input " << position + 1;
        EXPECT_TRUE(std::isnan(p[0])) << "NaN at input " << position + 1;
    }
}

// For every nlhs from 0 to the plug-in's maximum: exactly max(nlhs, 1)
// outputs come back, output k with rows[k] x cols[k].
inline void check_output_shapes(host::Entry entry, const std::vector<const mxArray*>& inputs,
                                const std::vector<size_t>& rows, const std::vector<size_t>& cols) {
    const int most = static_cast<int>(rows.size());
    for (int nlhs = 0; nlhs <= most; ++nlhs) {
        host::CallResult r = expect_call(entry, nlhs, inputs);
        ASSERT_EQ(r.outputs.size(), static_cast<size_t>(nlhs < 1 ? 1 : nlhs));
        for (size_t k = 0; k < r.outputs.size(); ++k) {
            ASSERT_NE(r.outputs[k], nullptr) << "nlhs " << nlhs << ", output " << k;
            EXPECT_EQ(mxGetM(r.outputs[k].get()), rows[k]) << "output " << k;
            EXPECT_EQ(mxGetN(r.outputs[k].get()), cols[k]) << "output " << k;
        }
    }
}

// The lists R = (1, 0), T = (0, 1, 2), D = (5, 3, 4) as int32 rows, int32
// columns, double rows and double columns give bit-identical outputs, and an
// empty R of either form (0 x 0 int32, 1 x 0 double) gives one answer.
// `with_lists` runs the plug-in on the three lists and returns its outputs.
template <typename Run>
void check_list_forms(Run with_lists, size_t n_outputs) {
    auto reference = with_lists(host::int32_row({1, 0}), host::int32_row({0, 1, 2}), host::int32_row({5, 3, 4}));
    ASSERT_EQ(reference.size(), n_outputs);
    EXPECT_GT(reference[0], 0.0);
    EXPECT_EQ(with_lists(host::int32s(2, 1, {1, 0}), host::int32s(3, 1, {0, 1, 2}), host::int32s(3, 1, {5, 3, 4})),
              reference)
        << "int32 columns";
    EXPECT_EQ(with_lists(host::row({1, 0}), host::row({0, 1, 2}), host::row({5, 3, 4})), reference)
        << "double rows";
    EXPECT_EQ(with_lists(host::column({1, 0}), host::column({0, 1, 2}), host::column({5, 3, 4})), reference)
        << "double columns";
    auto none = with_lists(host::int32s(0, 0, {}), host::int32_row({0, 1, 2}), host::int32_row({5, 3, 4}));
    EXPECT_EQ(with_lists(host::doubles(1, 0, {}), host::int32_row({0, 1, 2}), host::int32_row({5, 3, 4})), none);
}

// Inputs of a given size for the size limits: n rates between 0.01 and
// 0.05, a cumulative capacity distribution of n entries rising below 1, and
// the indices from, from + 1, ..., from + count - 1.
inline std::vector<double> many_rates(int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 0.01 + 0.01 * (i % 5);
    return v;
}
inline std::vector<double> rising_capacity(int n) {
    std::vector<double> K(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) K[static_cast<size_t>(i)] = (i + 1.0) / (n + 1.0);
    return K;
}
inline std::vector<int> indices(int from, int count) {
    std::vector<int> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = from + i;
    return list;
}

// The entries of a capacity vector that lies within rounding of another
// are taken as that one, and the caller's array is left as it was.
template <typename Run>
void check_clamped_capacity(Run with_K, const std::vector<double>& exact, const std::vector<double>& rounded) {
    host::Array K = host::row(rounded);
    const std::vector<double> got = with_K(K.get());
    host::Array reference = host::row(exact);
    EXPECT_EQ(got, with_K(reference.get()));
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(host::values(K.get()), rounded) << "the caller's K was written";
}

}  // namespace qeltest

#endif
