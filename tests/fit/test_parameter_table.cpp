// The parameter table and the capacity models' names: what a name stands
// for, the layout the table gives, and the names parsed and printed in
// one place.
#include "capacity_models.h"
#include "cells.h"
#include "option_checks.h"
#include "parameter_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qelfit::parse_parameter_name;

// A weight's number counts from 1 while its member counts from 0, so "w12" gives member 11; a
// capacity's number is K itself, so "pK3[cue]" gives member 3. "w0", "w01" and "w99999999" must
// all be refused.
TEST(ParameterTable, NamesStandForTheirKindMemberAndCondition) {
    const struct {
        const char* name;
        const char* kind;  // nullptr: no parameter
        int member;
        const char* condition;
    } cases[] = {
        {"C", "C", 0, ""},          {"w1", "w", 0, ""},           {"w12", "w", 11, ""},
        {"pK0", "capacity", 0, ""}, {"pK3[cue]", "capacity", 3, "cue"}, {"t0[a b]", "t0", 0, "a b"},
        {"sigma", "sigma", 0, ""},  {"mu[x[1]]", "mu", 0, "x[1]"},
        {"meanK", nullptr, 0, ""},  {"w0", nullptr, 0, ""},       {"w", nullptr, 0, ""},
        {"pK", nullptr, 0, ""},     {"w01", nullptr, 0, ""},      {"wx", nullptr, 0, ""},
        {"Cx", nullptr, 0, ""},     {"alpha[cue", nullptr, 0, ""}, {"w99999999", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        // The condition runs from the first bracket to the closing one at the end, so "mu[x[1]]"
        // yields "x[1]", inner brackets kept.
        const qelfit::ParameterName n = parse_parameter_name(c.name);
        if (!c.kind) {
            EXPECT_EQ(n.kind, nullptr) << c.name;
            continue;
        }
        // An assertion, since the next lines go through the pointer.
        ASSERT_NE(n.kind, nullptr) << c.name;
        EXPECT_STREQ(n.kind->kind, c.kind) << c.name;
        EXPECT_EQ(n.member, c.member) << c.name;
        EXPECT_EQ(n.condition, c.condition) << c.name;
    }
}

TEST(ParameterTable, EveryNameOfTheLayoutIsItsKindsMemberAtItsPlace) {
    for (int positions : {1, 4})
        for (int kmax : {0, 3}) {
            const std::vector<std::string> names = qelfit::parameter_names(positions, kmax);
            // The names and the layout are built separately from the same two sizes, and this loop
            // holds them to one order. One position with kmax 0 is the smallest case.
            const qelfit::detail::Layout L(positions, kmax);
            ASSERT_EQ(static_cast<int>(names.size()), L.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                const qelfit::ParameterName n = parse_parameter_name(names[i]);
                ASSERT_NE(n.kind, nullptr) << names[i];
                EXPECT_EQ(L.at(n.kind->id, n.member), static_cast<int>(i)) << names[i];
            }
        }
}

TEST(ParameterTable, EveryKindHasItsFixedValueOptionWithItsRule) {
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        const qelfit::OptionRule* rule = qelfit::find_fit_option(k.kind);
        ASSERT_NE(rule, nullptr) << k.kind;
        EXPECT_EQ(rule->kind, k.option_kind()) << k.kind;
        // A block kind's sign is left out of the comparison; its option kind is still checked
        // above.
        if (!k.block()) EXPECT_EQ(rule->sign, k.sign) << k.kind;
        // Addresses are compared, so the lookup by id must return the table's own entry and not an
        // equal copy.
        EXPECT_EQ(&qelfit::parameter_kind(k.id), &k);
    }
}

TEST(CapacityModels, NamesParseAndPrintInOnePlace) {
    for (const std::string& name : qelfit::capacity_model_names()) {
        const auto m = qelfit::parse_capacity_model(name);
        ASSERT_TRUE(m.has_value()) << name;
        EXPECT_EQ(qelfit::capacity_model_name(*m), name);
    }
    // Case matters: "free" is a model's name, "Free" is not.
    EXPECT_FALSE(qelfit::parse_capacity_model("Free").has_value());
    EXPECT_EQ(qelfit::capacity_model_choices(), "'free', 'one' or 'mean'");
}

}  // namespace
