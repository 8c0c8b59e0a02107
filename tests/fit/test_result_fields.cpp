// The list of a fit result's fields: every member of FitResult is in it
// (the header's compile-time count), each host names it or says why not,
// and no host gives two fields one name.
#include "result_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <set>
#include <string>

namespace {

using qelfit::DerivedField;
using qelfit::ResultField;

const char* host_name(const ResultField& f, const std::string& host) {
    return host == "octave" ? f.octave : host == "python" ? f.python : f.r;
}

TEST(ResultFields, EachHostNamesEveryFieldOnceOrSaysWhyNot) {
    for (const std::string host : {"octave", "python", "r"}) {
        std::set<std::string> names;
        for (const ResultField& f : qelfit::kFitResultFields) {
            const std::string name = host_name(f, host);
            if (name.empty())
                EXPECT_FALSE(std::string(f.not_carried).empty()) << host << " leaves out " << f.name << " unexplained";
            else
                EXPECT_TRUE(names.insert(name).second) << host << " names two fields " << name;
        }
        for (const DerivedField& d : qelfit::kFitResultDerivedFields)
            if (d.host == host) {
                EXPECT_TRUE(names.insert(d.name).second) << host << " names two fields " << d.name;
            }
    }
}

TEST(ResultFields, MembersFollowTheListInOrder) {
    // Each member pointer reads the member the list names: a fit whose
    // members are told apart by value shows them in the list's order.
    qelfit::FitResult fit;
    fit.participant = "p7";
    fit.log_likelihood = -12.5;
    fit.options = "kmax=4";
    fit.n_trials = 30;
    std::map<std::string, std::string> seen;
    qelfit::for_each_fit_result_field([&](const ResultField& f, auto member) {
        using T = std::decay_t<decltype(fit.*member)>;
        if constexpr (std::is_same_v<T, std::string>) seen[f.name] = fit.*member;
        else if constexpr (std::is_arithmetic_v<T>) seen[f.name] = std::to_string(fit.*member);
    });
    EXPECT_EQ(seen["participant"], "p7");
    EXPECT_EQ(seen["options"], "kmax=4");
    EXPECT_EQ(std::stod(seen["log_likelihood"]), -12.5);
    EXPECT_EQ(seen["n_trials"], "30");
    EXPECT_EQ(seen.size(), 14u);  // the text and number members
}

}  // namespace
