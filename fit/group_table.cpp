// The group table: one row per participant, the estimates and their
// standard errors side by side, then the mean capacity and the fit's
// log-likelihood, free parameters, AIC, BIC and trials.
#include "model_fit.h"

#include <algorithm>
#include <limits>

namespace qelfit {

namespace {

// Fills every cell for which a fit has no value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds each name not seen yet, in order.
void add_new(const std::vector<std::string>& names, std::vector<std::string>& into) {
    for (const std::string& n : names)
        if (std::find(into.begin(), into.end(), n) == into.end()) into.push_back(n);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : "; ") + p;
    return s;
}

}  // namespace

// Works in two passes, since the columns must be known before any row is laid out. The first
// gathers the names of all successful fits; the second fills the rows. Fits named {a, b} and {b,
// c} share the columns a, b and c, each followed by its _se, and the first fit's c cells stay NaN.
GroupTable group_table(const std::vector<FitResult>& fits) {
    std::vector<std::string> names, means;
    for (const FitResult& f : fits) {
        if (!f.ok) continue;
        add_new(f.names, names);
        add_new(f.mean_capacity_names, means);
    }
    GroupTable t;
    for (const std::string& n : names) {
        t.columns.push_back(n);
        t.columns.push_back(n + "_se");
    }
    for (const std::string& n : means) {
        t.columns.push_back(n);
        t.columns.push_back(n + "_se");
    }
    // The rows below address these five from the right-hand end, so their order and number must
    // agree with the width - 5 to width - 1 offsets.
    for (const char* c : {"logL", "n_free", "AIC", "BIC", "n_trials"}) t.columns.emplace_back(c);
    const std::size_t width = t.columns.size();
    // Stored row by row, so a cell is at r * width + column.
    t.values.assign(fits.size() * width, kNaN);
    for (std::size_t r = 0; r < fits.size(); ++r) {
        const FitResult& f = fits[r];
        double* row = t.values.data() + r * width;
        t.participants.push_back(f.participant);
        // Set before the test for failure, so a failed fit still shows its trials; its other cells
        // stay NaN.
        row[width - 1] = static_cast<double>(f.n_trials);
        if (!f.ok) {
            t.status.emplace_back("failed");
            t.message.push_back(f.message);
            continue;
        }
        t.status.emplace_back(f.converged ? "converged" : "not converged");
        t.message.push_back(joined(f.warnings));
        for (std::size_t i = 0; i < f.names.size(); ++i) {
            // Always found, because the first pass added the names of every successful fit. Name
            // number at owns columns 2 * at and 2 * at + 1.
            const std::size_t at = std::find(names.begin(), names.end(), f.names[i]) - names.begin();
            if (i < f.estimate.size()) row[2 * at] = f.estimate[i];
            if (i < f.standard_error.size()) row[2 * at + 1] = f.standard_error[i];
        }
        for (std::size_t i = 0; i < f.mean_capacity_names.size(); ++i) {
            // The mean capacities start after the two columns of each parameter name.
            const std::size_t at =
                2 * names.size() + 2 * (std::find(means.begin(), means.end(), f.mean_capacity_names[i]) - means.begin());
            if (i < f.mean_capacity.size()) row[at] = f.mean_capacity[i];
            if (i < f.mean_capacity_se.size()) row[at + 1] = f.mean_capacity_se[i];
        }
        row[width - 5] = f.log_likelihood;
        row[width - 4] = f.n_free;
        row[width - 3] = f.aic;
        row[width - 2] = f.bic;
    }
    return t;
}

}  // namespace qelfit
