// qelfitfile: fits saved to a text file with what they rest on (the
// library's version, each fit's trials digest and options), and read back
// as qelfit returns them; the entry point of qelsavefit and qelloadfit.
#include "front_end_args.h"
#include "summary_table.h"
#include "refits.h"

#include <algorithm>
#include <string>

namespace {
enum Input { IN_ACTION, IN_FIRST };
enum Output { OUT_FITS, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, 2, 4, "Expected 'save', FITS and FILE, or 'load' and FILE.", nlhs, N_OUTPUTS,
                 "Max 1 output argument.");
    const std::vector<std::string> action = read_texts(prhs[IN_ACTION], "action");
    if (action.size() == 1 && action[0] == "save" && nrhs == 3) {
        if (nlhs > 0) throw ArgumentError("Saving returns nothing.");
        const std::vector<qelfit::FitResult> fits = read_whole_fits(prhs[IN_FIRST], "fits");
        qelfit::write_fits(fits, read_file_name(prhs[IN_FIRST + 1], "file"));
        return;
    }
    if (action.size() == 1 && action[0] == "load" && nrhs == 2) {
        const std::vector<qelfit::FitResult> fits = qelfit::read_fits(read_file_name(prhs[IN_FIRST], "file"));
        int positions = 0;
        for (const qelfit::FitResult& f : fits) {
            if (!f.ok) continue;
            const int own = static_cast<int>(f.estimates.w.size());
            if (positions > 0 && own != positions)
                throw ArgumentError("the fits in the file are of displays of " + std::to_string(positions) + " and " +
                                    std::to_string(own) + " positions; one struct array holds fits of one size.");
            positions = own;
        }
        plhs[OUT_FITS] = fit_struct(fits, positions).release();
        return;
    }
    // The digest of one participant's trials, for qelgof's check.
    if (action.size() == 1 && action[0] == "digest" && nrhs == 3) {
        const qelfit::Trials trials = read_trials(prhs[IN_FIRST], "trials");
        const std::vector<std::string> who = read_texts(prhs[IN_FIRST + 1], "participant");
        const std::vector<std::string> all = qelfit::participants(trials);
        const bool own = who.size() == 1 && std::find(all.begin(), all.end(), who[0]) != all.end();
        const std::string digest = qelfit::trials_digest(own ? qelfit::trials_of(trials, who[0]) : trials);
        plhs[OUT_FITS] = mxCreateString(digest.c_str());
        return;
    }
    // One fit per participant, for the functions that take several fits.
    if (action.size() == 1 && action[0] == "participants" && nrhs == 2) {
        if (nlhs > 0) throw ArgumentError("Checking returns nothing.");
        qelfit::check_one_fit_per_participant(read_texts(prhs[IN_FIRST], "participants"));
        return;
    }
    // The goodness of fit of one fit on its participant's trials, for qelgof.
    if (action.size() == 1 && action[0] == "gof" && nrhs == 3) {
        const std::vector<qelfit::FitResult> fits = read_whole_fits(prhs[IN_FIRST], "fit");
        if (fits.size() != 1) throw ArgumentError("fit must be one fit.");
        const qelfit::GoodnessOfFit g = qelfit::goodness_of_fit(read_trials(prhs[IN_FIRST + 1], "trials"), fits[0]);
        const char* fields[] = {"g2", "df", "p_value", "approximate", "note", "conditions"};
        mxArray* out = mxCreateStructMatrix(1, 1, 6, fields);
        mxSetField(out, 0, "g2", mxCreateDoubleScalar(g.g2));
        mxSetField(out, 0, "df", mxCreateDoubleScalar(g.df));
        mxSetField(out, 0, "conditions", mxCreateDoubleScalar(g.conditions));
        mxSetField(out, 0, "p_value", mxCreateDoubleScalar(g.p_value));
        mxSetField(out, 0, "approximate", mxCreateLogicalScalar(g.approximate));
        mxSetField(out, 0, "note", mxCreateString(g.note.c_str()));
        plhs[OUT_FITS] = out;
        return;
    }
    // The summary table of one fit, for qelestimates: a struct array with
    // one element per row, its texts as the library rounds and notes them.
    if (action.size() == 1 && action[0] == "summary" && nrhs == 2) {
        const std::vector<qelfit::FitResult> fits = read_whole_fits(prhs[IN_FIRST], "fit");
        if (fits.size() != 1) throw ArgumentError("fit must be one fit.");
        const std::vector<qelfit::SummaryRow> rows = qelfit::summary_table(fits[0]).rows;
        const char* fields[] = {"name", "estimate", "standard_error", "note"};
        mxArray* out = mxCreateStructMatrix(rows.size(), 1, 4, fields);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            mxSetField(out, i, "name", mxCreateString(rows[i].name.c_str()));
            mxSetField(out, i, "estimate", mxCreateString(rows[i].estimate_text.c_str()));
            mxSetField(out, i, "standard_error", mxCreateString(rows[i].standard_error_text.c_str()));
            mxSetField(out, i, "note", mxCreateString(rows[i].note.c_str()));
        }
        plhs[OUT_FITS] = out;
        return;
    }
    // "54.6 \u00b1 6.8": values beside their standard errors as the library
    // rounds them, for the figures' titles; one text per element.
    if (action.size() == 1 && action[0] == "rounded" && nrhs == 3) {
        const mxArray* value = prhs[IN_FIRST];
        const mxArray* se = prhs[IN_FIRST + 1];
        if (!mxIsDouble(value) || mxIsComplex(value) || !mxIsDouble(se) || mxIsComplex(se) ||
            mxGetNumberOfElements(value) != mxGetNumberOfElements(se))
            throw ArgumentError("value and se must be real double arrays of one size.");
        const std::size_t n = mxGetNumberOfElements(value);
        mxArray* out = mxCreateCellMatrix(1, n);
        for (std::size_t i = 0; i < n; ++i)
            mxSetCell(out, i, mxCreateString(qelfit::rounded_with_error(mxGetPr(value)[i], mxGetPr(se)[i]).c_str()));
        plhs[OUT_FITS] = out;
        return;
    }
    // The bootstrap's G2 of one fit on its participant's trials under the
    // fit's own model ([sets, seed]), for qelgof.
    if (action.size() == 1 && action[0] == "bootstrap" && nrhs == 4) {
        const std::vector<qelfit::FitResult> fits = read_whole_fits(prhs[IN_FIRST], "fit");
        if (fits.size() != 1) throw ArgumentError("fit must be one fit.");
        const mxArray* how = prhs[IN_FIRST + 2];
        if (!mxIsDouble(how) || mxGetNumberOfElements(how) != 2) throw ArgumentError("Expected [sets, seed].");
        const double* v = mxGetPr(how);
        // Trials of one participant are the fit's, whatever their label.
        qelfit::Trials trials = read_trials(prhs[IN_FIRST + 1], "trials");
        if (qelfit::participants(trials).size() == 1) trials.participant.assign(trials.size(), fits[0].participant);
        const std::vector<double> g2 = qelfit::bootstrap_fit_statistics(trials, fits[0], static_cast<int>(v[0]),
                                                                        static_cast<unsigned>(v[1]));
        mxArray* out = mxCreateDoubleMatrix(1, g2.size(), mxREAL);
        std::copy(g2.begin(), g2.end(), mxGetPr(out));
        plhs[OUT_FITS] = out;
        return;
    }
    // The group table of the fitting library, for qelgrouptable.
    if (action.size() == 1 && action[0] == "table" && nrhs == 2) {
        plhs[OUT_FITS] = group_table_struct(qelfit::group_table(read_whole_fits(prhs[IN_FIRST], "fits"))).release();
        return;
    }
    // Text written whole to a file, by the library's writer.
    if (action.size() == 1 && action[0] == "write" && nrhs == 3) {
        if (nlhs > 0) throw ArgumentError("Writing returns nothing.");
        const std::vector<std::string> text = read_texts(prhs[IN_FIRST], "text");
        if (text.size() != 1) throw ArgumentError("text must be one string.");
        qelfit::write_file_whole(text[0], read_file_name(prhs[IN_FIRST + 1], "file"));
        return;
    }
    throw ArgumentError("Expected 'save', FITS and FILE, or 'load' and FILE.");
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
