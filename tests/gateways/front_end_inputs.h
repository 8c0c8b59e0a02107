// Inputs of the fitting entry points built through the host layer: a trials
// struct field by field, a parameter struct, the same small trials and
// parameters as the library takes them, and the checks every entry
// point shares (its messages leave no array behind; an array creation that
// fails at any point of a good call leaves none either).
#ifndef QEL_TESTS_FRONT_END_INPUTS_H
#define QEL_TESTS_FRONT_END_INPUTS_H

#include "host_layer.h"
#include "model_fit.h"
#include "trials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fronttest {

using host::Array;

// Fields of a struct input, set and removed by name, built into one array.
struct Fields {
    std::vector<std::pair<std::string, Array>> items;
    Fields& set(const std::string& name, Array value) {
        for (auto& item : items)
            if (item.first == name) {
                item.second = std::move(value);
                return *this;
            }
        items.emplace_back(name, std::move(value));
        return *this;
    }
    Fields& remove(const std::string& name) {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->first == name) {
                items.erase(it);
                break;
            }
        return *this;
    }
    Array build() { return host::structure(std::move(items)); }
};

// A 1-by-N struct array, element i holding elements[i]'s fields (the
// fields of all elements; one an element lacks is left empty).
inline Array struct_array(std::vector<Fields> elements) {
    std::vector<std::string> names;
    for (const Fields& e : elements)
        for (const auto& item : e.items)
            if (std::find(names.begin(), names.end(), item.first) == names.end()) names.push_back(item.first);
    std::vector<const char*> c_names;
    for (const std::string& n : names) c_names.push_back(n.c_str());
    Array a(mxCreateStructMatrix(1, elements.size(), static_cast<int>(c_names.size()), c_names.data()));
    for (size_t i = 0; i < elements.size(); ++i)
        for (auto& item : elements[i].items) mxSetField(a.get(), i, item.first.c_str(), item.second.release());
    return a;
}

// Four trials over three positions: participants a, a, b, b; the second
// unmasked; targets and a distractor; reports of targets only.
inline Fields small_trials() {
    Fields f;
    f.set("participant", host::texts({"a", "a", "b", "b"}));
    f.set("exposure", host::column({10, 40, 80, 150}));
    f.set("masked", host::logicals(4, 1, {1, 0, 1, 1}));
    f.set("display", host::texts({"TDT", "TDT", "TT.", "TTT"}));
    // Column-major 4 x 3: trial 1 reports 1 and 3, trial 3 reports 2, trial 4 reports 1, 2 and 3.
    f.set("reported", host::logicals(4, 3, {1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1}));
    return f;
}

// Parameters for three positions and kmax = 3.
inline Fields small_parameters() {
    Fields f;
    f.set("C", host::scalar(40));
    f.set("w", host::row({0.5, 0.3, 0.2}));
    f.set("alpha", host::scalar(0.6));
    f.set("capacity", host::row({0.1, 0.2, 0.4, 0.3}));
    f.set("t0", host::scalar(10));
    f.set("sigma", host::scalar(5));
    f.set("mu", host::scalar(30));
    return f;
}

// The trials of small_trials() as the library takes them.
inline qelfit::Trials small_library_trials() {
    qelfit::Trials t;
    t.positions = 3;
    t.participant = {"a", "a", "b", "b"};
    t.exposure = {10, 40, 80, 150};
    t.masked = {1, 0, 1, 1};
    t.display = {"TDT", "TDT", "TT.", "TTT"};
    t.reported = {0b101, 0, 0b010, 0b111};
    return t;
}

// The parameters of small_parameters() as the library takes them.
inline qelfit::Parameters small_library_parameters() {
    qelfit::Parameters p;
    p.C = 40;
    p.w = {0.5, 0.3, 0.2};
    p.alpha = 0.6;
    p.capacity = {0.1, 0.2, 0.4, 0.3};
    p.t0 = 10;
    p.sigma = 5;
    p.mu = 30;
    return p;
}

// small_trials() in two experimental conditions, cue (the first two trials)
// and none, and parameters for them: small_parameters() under the cue, C 60
// and t0 20 without.
inline qelfit::Trials small_condition_trials() {
    qelfit::Trials t = small_library_trials();
    t.condition = {"cue", "cue", "none", "none"};
    return t;
}
inline qelfit::ConditionParameters small_condition_parameters() {
    qelfit::ConditionParameters p{{"cue", "none"}, {small_library_parameters(), small_library_parameters()}};
    p.values[1].C = 60;
    p.values[1].t0 = 20;
    return p;
}
// The same as a struct array with a field condition.
inline Array condition_parameters_array() {
    std::vector<Fields> sets;
    sets.push_back(small_parameters());
    sets.back().set("condition", host::text("cue"));
    sets.push_back(small_parameters());
    sets.back().set("condition", host::text("none")).set("C", host::scalar(60)).set("t0", host::scalar(20));
    return struct_array(std::move(sets));
}

// Library trials as a host struct: cells of strings, a logical matrix of
// reported positions; `with_reported` false leaves that field out.
inline Array trials_array(const qelfit::Trials& t, bool with_reported = true) {
    const size_t n = t.size(), P = static_cast<size_t>(t.positions);
    Fields f;
    f.set("participant", host::texts(t.participant));
    if (!t.condition.empty()) f.set("condition", host::texts(t.condition));
    f.set("exposure", host::column(t.exposure));
    std::vector<int> masked(t.masked.begin(), t.masked.end());
    f.set("masked", host::logicals(n, 1, masked));
    f.set("display", host::texts(t.display));
    if (with_reported) {
        std::vector<int> reported(n * P);
        for (size_t i = 0; i < n; ++i)
            for (size_t p = 0; p < P; ++p) reported[i + p * n] = t.reported[i] >> p & 1u;
        f.set("reported", host::logicals(n, P, reported));
    }
    return f.build();
}

// The arrays of one call, kept alive for its length.
struct Call {
    std::vector<Array> in;
    std::vector<const mxArray*> list() const {
        std::vector<const mxArray*> out;
        for (const Array& a : in) out.push_back(a.get());
        return out;
    }
};

struct MessageCase {
    const char* what;
    int nlhs;
    std::function<Call()> inputs;
    std::string message;
};

// Every row: the exact message, no outputs, and no array left alive.
inline void check_messages(host::Entry entry, const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) {
        Call call = c.inputs();
        const long before = host::live_arrays();
        {
            host::CallResult r = host::call(entry, c.nlhs, call.list());
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error, c.message) << c.what;
            EXPECT_TRUE(r.outputs.empty()) << c.what;
        }
        EXPECT_EQ(host::live_arrays(), before) << c.what;
    }
}

// Fails the first, second, ... array creation of a good call in turn until
// the call gets through: each failure comes back as "Out of memory." with
// every array the call had created released. Returns the number of
// creations the call makes.
inline int check_failed_creations(host::Entry entry, int nlhs, const Call& call) {
    int n = 1;
    for (;; ++n) {
        const long before = host::live_arrays();
        host::fail_creation(n);
        host::CallResult r = host::call(entry, nlhs, call.list());
        host::fail_creation(0);
        if (r.ok) break;
        EXPECT_EQ(r.error, "Out of memory.") << "creation " << n;
        EXPECT_TRUE(r.outputs.empty());
        r.outputs.clear();
        EXPECT_EQ(host::live_arrays(), before) << "creation " << n;
        if (n > 100000) {
            ADD_FAILURE() << "no end to the creations";
            break;
        }
    }
    return n - 1;
}

}  // namespace fronttest

#endif
