// The summary of one fit as every host prints it: one row per parameter
// with its estimate, standard error, interval when one was computed, and
// one note, all rounded by one rule.
#ifndef QEL_FIT_SUMMARY_TABLE_H
#define QEL_FIT_SUMMARY_TABLE_H

#include "model_fit.h"

#include <string>
#include <vector>

namespace qelfit {

// The rounding of a printed estimate: to the decimal place of its standard
// error's second significant digit, the standard error rounded first
// (0.0999 rounds to 0.10, so 0.5208 prints as 0.52 beside it; a standard
// error of 123 rounds to 120, and the estimate to tens). Without a finite
// positive standard error, four significant digits.
//
// The decimal place of `se`'s second significant digit (negative: tens,
// hundreds); false without a finite positive `se`.
bool rounding_decimals(double se, int& decimals);
// `value` at `decimals` decimal places (negative: rounded to tens, ..).
std::string at_decimals(double value, int decimals);
// `value` rounded beside `se` by the rule above.
std::string rounded(double value, double se);
// "54.6 ± 6.8": `value` and `se` rounded by the rule above, as figures
// write them; `value` alone without a finite positive `se`.
std::string rounded_with_error(double value, double se);
// Four significant digits, the rule without a standard error; NaN and
// infinities as "NaN", "Inf", "-Inf".
std::string significant(double value);

// One row of the summary. The notes, one per row:
//   ""               estimated, with a standard error when it has one;
//   "fixed"          held at a value the options gave;
//   "at bound"       ran to the edge of its range (no standard error);
//   "not estimated"  left at its default because the trials cannot
//                    inform it (alpha without distractors, mu without
//                    unmasked trials: FitResult::not_estimated);
//   "derived"        a function of the estimated parameters: the mean
//                    capacity of a free capacity distribution, the
//                    capacity probabilities of the models one and mean
//                    (their one coordinate is the mean, or K);
// and the row "K" of the capacity model one, noted with the K within the
// profile's likelihood cut.
struct SummaryRow {
    std::string name;                // as in FitResult::names, then the mean capacities, then "K"
    double estimate = 0;
    double standard_error = 0;       // NaN where none is shown
    double lower = 0, upper = 0;     // the interval; NaN without one
    std::string note;
    std::string estimate_text;       // rounded as above
    std::string standard_error_text; // empty where none is shown
    std::string interval_text;       // "[lower, upper]" at the estimate's decimals (an end at 0 as "0"); or empty
};
struct SummaryTable {
    std::string participant;
    std::vector<SummaryRow> rows;
};
// The rows of an ok fit (a failed one has none), with the intervals of
// `intervals` by name where given (ConfidenceIntervals of any method; an
// interval without a standard error takes its decimals from a quarter of
// its width).
SummaryTable summary_table(const FitResult& fit, const ConfidenceIntervals* intervals = nullptr);

}  // namespace qelfit

#endif
