// The summary table: one rounding rule, to the standard error's second
// significant digit, and one note per parameter, on saved fits that every
// host's summary is checked against.
#include "summary_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qelfit::SummaryRow;

TEST(SummaryTable, RoundsToTheStandardErrorsSecondSignificantDigit) {
    const struct {
        double value, se;
        const char *value_text, *se_text;
    } cases[] = {
        {0.5208, 0.0999, "0.52", "0.10"},     // the error rounds up to a new digit
        {0.5208, 0.0949, "0.521", "0.095"},
        {49.652388, 4.493378, "49.7", "4.5"},
        {4567.8, 123.4, "4570", "120"},       // to tens
        {-0.0004, 0.012, "0.000", "0.012"},   // no "-0.000"
        {3.14159, std::nan(""), "3.142", ""}, // without an error: four significant digits
        {1234.5678, 0, "1235", ""},
        {2.5e-7, INFINITY, "2.5e-07", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qelfit::rounded(c.value, c.se), c.value_text) << c.value << " " << c.se;
        int d;
        const bool has = qelfit::rounding_decimals(c.se, d);
        EXPECT_EQ(has ? qelfit::at_decimals(c.se, d) : "", c.se_text) << c.se;
        EXPECT_EQ(qelfit::rounded_with_error(c.value, c.se),
                  has ? std::string(c.value_text) + " \u00b1 " + c.se_text : std::string(c.value_text));
    }
}

// A free capacity distribution with sigma fixed and mu not estimated (all
// trials masked), and the capacity model mean of another participant.
TEST(SummaryTable, SavedFitsGiveTheirRoundedValuesAndNotes) {
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("tests/fit/"));
    const std::vector<qelfit::FitResult> fits = qelfit::read_fits(root + "tests/fit/data/summary_cases.txt");
    ASSERT_EQ(fits.size(), 2u);
    const struct {
        std::size_t fit;
        const char *name, *estimate, *se, *note;
    } cases[] = {
        {0, "C", "49.7", "4.5", ""},          {0, "w1", "0.267", "0.023", ""},
        {0, "pK0", "0", "", "at bound"},      {0, "pK4", "0.41", "0.11", ""},
        {0, "sigma", "0", "", "fixed"},       {0, "mu", "0", "", "not estimated"},
        {0, "meanK", "3.33", "0.19", "derived"},
        {1, "C", "25.6", "2.0", ""},          {1, "pK4", "0.70", "0.28", "derived"},
        {1, "mu", "0", "", "not estimated"},  {1, "meanK", "4.30", "0.28", ""},
    };
    for (const auto& c : cases) {
        const qelfit::SummaryTable t = qelfit::summary_table(fits[c.fit]);
        const SummaryRow* row = nullptr;
        for (const SummaryRow& r : t.rows)
            if (r.name == c.name) row = &r;
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->estimate_text, c.estimate) << t.participant << " " << c.name;
        EXPECT_EQ(row->standard_error_text, c.se) << t.participant << " " << c.name;
        EXPECT_EQ(row->note, c.note) << t.participant << " " << c.name;
    }
    // The library's text shows the same.
    EXPECT_NE(qelfit::summary(fits[0]).find("3.33         0.19  derived\n"), std::string::npos)
        << qelfit::summary(fits[0]);
}

// An interval at the estimate's decimals, an end at 0 as 0; without a
// standard error at a quarter of its width's.
TEST(SummaryTable, IntervalsAtTheEstimatesDecimals) {
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("tests/fit/"));
    const qelfit::FitResult f = qelfit::read_fits(root + "tests/fit/data/summary_cases.txt")[0];
    qelfit::ConfidenceIntervals ci;
    ci.names = {"C", "pK0", "pK1"};
    ci.lower = {41.3012, 0, 0};
    ci.upper = {58.9321, 0.015123, 0.1181};
    const qelfit::SummaryTable t = qelfit::summary_table(f, &ci);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"C", "[41.3, 58.9]"}, {"pK0", "[0, 0.0151]"}, {"pK1", "[0, 0.118]"}, {"w1", ""}};
    for (const auto& e : expected)
        for (const SummaryRow& r : t.rows)
            if (r.name == e.first) {
                EXPECT_EQ(r.interval_text, e.second) << r.name;
            }
}

}  // namespace
