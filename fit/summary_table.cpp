// The summary table of a fit, its one rounding rule and its notes, and the
// fit's summary as text.
#include "summary_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace qelfit {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Significant digits of an estimate without a standard error.
constexpr int kSignificantDigits = 4;

// "C[cue]" as "C" and "cue"; a plain name has no label.
void split_name(const std::string& name, std::string& base, std::string& label) {
    // The label runs from the first '[' to a closing ']' that must be the last character, so
    // "C[a[b]]" gives "C" and "a[b]". An empty name has no '[', so the test stops before back() is
    // reached.
    const std::size_t open = name.find('[');
    if (open == std::string::npos || name.back() != ']') {
        base = name;
        label.clear();
        return;
    }
    base = name.substr(0, open);
    label = name.substr(open + 1, name.size() - open - 2);
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The estimate's decimals, or the interval's when it has no standard
// error; false when neither gives any.
bool decimals_of(const SummaryRow& r, int& decimals) {
    // The fallback treats a quarter of the interval's width as the standard error, since an
    // interval of about two standard errors each side is four wide. An interval from 2.0 to 2.4
    // gives 0.1, hence two decimals.
    if (rounding_decimals(r.standard_error, decimals)) return true;
    return std::isfinite(r.lower) && std::isfinite(r.upper) && rounding_decimals((r.upper - r.lower) / 4, decimals);
}

std::string interval_text(const SummaryRow& r) {
    int d;
    // An interval of zero width on a row without a standard error also gives an empty text,
    // because no decimals can be derived from it.
    if (!(std::isfinite(r.lower) && std::isfinite(r.upper)) || !decimals_of(r, d)) return "";
    return "[" + (r.lower == 0 ? std::string("0") : at_decimals(r.lower, d)) + ", " + at_decimals(r.upper, d) + "]";
}

}  // namespace

bool rounding_decimals(double se, int& decimals) {
    // On false, decimals is left as it was; callers declare it uninitialised, so they must test
    // the result before reading it.
    if (!(std::isfinite(se) && se > 0)) return false;
    // Keeps two significant digits of the error: 0.0234 has floor(log10) = -2, so 3 decimals and
    // "0.023"; 234 has 2, so -1, which means rounding to tens.
    decimals = 1 - static_cast<int>(std::floor(std::log10(se)));
    if (std::round(se * std::pow(10.0, decimals)) >= 100) --decimals;  // 0.0999 rounds to 0.10
    return true;
}

std::string significant(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    char buf[64];
    // %g drops trailing zeros and turns to an exponent for large values: 0.5 stays "0.5", 123456
    // becomes "1.235e+05".
    std::snprintf(buf, sizeof buf, "%.*g", kSignificantDigits, value);
    return buf;
}

std::string at_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return significant(value);
    char buf[64];
    if (decimals >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    } else {
        // With decimals = -1 the unit is 10, so 1234 becomes 123 units and prints as "1230".
        const double unit = std::pow(10.0, -decimals);
        std::snprintf(buf, sizeof buf, "%.0f", std::round(value / unit) * unit);
    }
    // No "-0" for an estimate that rounds to zero from below.
    std::string s = buf;
    // "-0.00" holds nothing but '-', '0' and '.', so it loses its sign; "-0.01" keeps it.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string rounded(double value, double se) {
    int d;
    return rounding_decimals(se, d) ? at_decimals(value, d) : significant(value);
}

std::string rounded_with_error(double value, double se) {
    int d;
    if (!rounding_decimals(se, d)) return significant(value);
    // The two escaped bytes are the plus-minus sign in UTF-8. Value and error share the error's
    // decimals, as in 0.513 with 0.023.
    return at_decimals(value, d) + " \xc2\xb1 " + at_decimals(se, d);
}

SummaryTable summary_table(const FitResult& fit, const ConfidenceIntervals* intervals) {
    SummaryTable t;
    t.participant = fit.participant;
    // A failed fit gives a table with the participant and no rows, and its estimates are not read.
    if (!fit.ok) return t;
    // The capacity probabilities: the names a capacity over 0..kmax adds
    // to the model.
    const int positions = static_cast<int>(fit.estimates.w.size());
    // An empty capacity vector makes this -1, the same argument as the list without capacities
    // below, so no name then counts as a capacity.
    const int kmax = static_cast<int>(fit.estimates.capacity.size()) - 1;
    std::vector<std::string> capacity_names;
    {
        const std::vector<std::string> without = parameter_names(positions, -1), with = parameter_names(positions, kmax);
        for (const std::string& n : with)
            if (!contains(without, n)) capacity_names.push_back(n);
    }
    const bool one_coordinate = fit.capacity_model != CapacityModel::free;
    auto add = [&](const std::string& name, double estimate, double se, const std::string& note) {
        SummaryRow r;
        r.name = name;
        r.estimate = estimate;
        // Fixed values, those at a bound and those not estimated have none.
        r.standard_error = note.empty() || note == "derived" ? se : kNaN;
        r.lower = r.upper = kNaN;
        // Intervals are matched by name, not by position. A name with no match keeps NaN limits
        // and so gets an empty interval text.
        if (intervals)
            for (std::size_t i = 0; i < intervals->names.size(); ++i)
                if (intervals->names[i] == name && i < intervals->lower.size() && i < intervals->upper.size()) {
                    r.lower = intervals->lower[i];
                    r.upper = intervals->upper[i];
                }
        r.note = note;
        int d;
        r.estimate_text = rounded(estimate, r.standard_error);
        if (rounding_decimals(r.standard_error, d)) r.standard_error_text = at_decimals(r.standard_error, d);
        r.interval_text = interval_text(r);
        t.rows.push_back(std::move(r));
    };
    // The capacity blocks held at a bound, by condition label ("" shared),
    // for the mean of the model mean, its one coordinate.
    std::vector<std::string> bound_blocks;
    for (std::size_t i = 0; i < fit.names.size(); ++i) {
        std::string base, label;
        split_name(fit.names[i], base, label);
        const bool capacity = contains(capacity_names, base);
        // Recorded even when the row itself will be noted "derived", because the mean capacity
        // rows below look up their label here.
        if (capacity && i < fit.at_bound.size() && fit.at_bound[i]) bound_blocks.push_back(label);
        // The first match wins, so a parameter both not estimated and fixed reads "not estimated".
        // The choice also decides the error: add keeps it only for an empty note or "derived".
        const char* note = contains(fit.not_estimated, fit.names[i]) ? "not estimated"
                           : capacity && one_coordinate               ? "derived"
                           : !fit.is_free[i]                          ? "fixed"
                           : fit.at_bound[i]                          ? "at bound"
                                                                      : "";
        add(fit.names[i], fit.estimate[i], fit.standard_error[i], note);
    }
    for (std::size_t i = 0; i < fit.mean_capacity.size(); ++i) {
        std::string base, label;
        split_name(fit.mean_capacity_names[i], base, label);
        // Only under the mean model is the mean itself the fitted coordinate, so only there can a
        // bound remove its standard error; otherwise it follows from the probabilities and keeps
        // the error it was given.
        const char* note = fit.capacity_model != CapacityModel::mean ? "derived"
                           : contains(bound_blocks, label)           ? "at bound"
                                                                     : "";
        add(fit.mean_capacity_names[i], fit.mean_capacity[i], fit.mean_capacity_se[i], note);
    }
    // K has no standard error, so its text comes from significant(): 3 prints as "3". A set of 2,
    // 3 and 4 ends the note as "2 3 4".
    if (fit.capacity_model == CapacityModel::one && fit.capacity_K >= 0) {
        std::string set;
        for (int K : fit.capacity_K_set) set += (set.empty() ? "" : " ") + std::to_string(K);
        add("K", fit.capacity_K, kNaN, "one capacity on every trial, by profile likelihood; within the cut: " + set);
    }
    return t;
}

std::string summary(const FitResult& f) {
    std::ostringstream s;
    if (!f.participant.empty()) s << "participant " << f.participant << "\n";
    if (!f.ok) {
        s << "fit failed: " << f.message << "\n";
        return s.str();
    }
    const SummaryTable table = summary_table(f);
    // The name column as wide as the longest name ("C[no cue]"), 8 at least.
    int width = 8;
    for (const SummaryRow& r : table.rows) width = std::max(width, static_cast<int>(r.name.size()));
    // The width is a minimum for %-*s, so a name longer than 40 characters is still printed whole
    // and only pushes its own row to the right.
    width = std::min(width, 40);
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %12s %12s\n", width, "", "estimate", "std.error");
    s << line;
    for (const SummaryRow& r : table.rows) {
        std::snprintf(line, sizeof line, "%-*s %12s %12s  %s", width, r.name.c_str(), r.estimate_text.c_str(),
                      r.standard_error_text.c_str(), r.note.c_str());
        std::string text = line;
        // Rows without an error or a note end in padding, which is cut here.
        text.erase(text.find_last_not_of(' ') + 1);
        s << text << "\n";
    }
    char scores[160];
    std::snprintf(scores, sizeof scores, "log-likelihood %.2f, %d free parameters, %zu trials; AIC %.2f, BIC %.2f\n",
                  f.log_likelihood, f.n_free, f.n_trials, f.aic, f.bic);
    s << scores;
    s << (f.converged ? "converged" : "not converged") << " after " << f.iterations << " iterations";
    if (!f.message.empty()) s << "; " << f.message;
    s << "\n";
    return s.str();
}

}  // namespace qelfit
