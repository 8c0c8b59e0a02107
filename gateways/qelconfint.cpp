// qelconfint: confidence intervals of fits' parameters inside their
// ranges, from the fit's log and logit scales, or with refits of the
// fitted trials: the default intervals, or by profile likelihood.
#include "front_end_args.h"
#include "refits.h"
#include "parameter_table.h"

#include <limits>
#include <string>
#include <vector>

namespace {
enum Input { IN_FITS, IN_LEVEL, IN_TRIALS, IN_OPTIONS };
enum Output { OUT_INTERVALS, N_OUTPUTS };

// The capacity distribution of a fit read back (pK0.. by name), which a
// profile of capacity model 'one' holds (shared by the conditions).
std::vector<double> capacity_of(const qelfit::FitResult& f) {
    std::vector<double> out;
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        const qelfit::ParameterName n = qelfit::parse_parameter_name(f.names[i]);
        if (n.kind && n.kind->shape == qelfit::ParameterShape::per_capacity && n.condition.empty())
            out.push_back(f.estimate[i]);
    }
    return out;
}

// The mean capacities of fit i of qelfit's struct (meanK, meanK_se; one
// per condition when the capacity is), which the default intervals give
// after the parameters; none when the struct lacks them.
void read_mean_capacities(const mxArray* fits, std::size_t i, qelfit::FitResult& f) {
    const mxArray* m = mxGetField(fits, i, "meanK");
    const mxArray* se = mxGetField(fits, i, "meanK_se");
    if (!m || !se || !mxIsDouble(m) || !mxIsDouble(se) || mxGetNumberOfElements(m) != mxGetNumberOfElements(se))
        return;
    const std::size_t n = mxGetNumberOfElements(m);
    // Per condition, the conditions as the capacity's names give them (pK0[label]).
    std::vector<std::string> labels;
    for (const std::string& name : f.names) {
        const qelfit::ParameterName n = qelfit::parse_parameter_name(name);
        if (n.kind && n.kind->shape == qelfit::ParameterShape::per_capacity && n.member == 0 && !n.condition.empty())
            labels.push_back(n.condition);
    }
    f.mean_capacity.assign(mxGetPr(m), mxGetPr(m) + n);
    f.mean_capacity_se.assign(mxGetPr(se), mxGetPr(se) + n);
    f.mean_capacity_names.clear();
    for (std::size_t k = 0; k < n; ++k)
        f.mean_capacity_names.push_back(labels.size() == n ? "meanK[" + labels[k] + "]" : "meanK");
}

// A string argument's text ("" for anything else).
std::string string_of(const mxArray* a) {
    if (!a || !mxIsChar(a) || mxGetM(a) > 1) return "";
    std::vector<char> buffer(4 * mxGetNumberOfElements(a) + 1);
    mxGetString(a, buffer.data(), buffer.size());
    return buffer.data();
}

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, 1, std::numeric_limits<int>::max(),
                 "At least one input argument required: the fits (as qelfit returns them).", nlhs, N_OUTPUTS,
                 "Max 1 output argument.");
    std::vector<qelfit::FitResult> fits = read_fit_results(prhs[IN_FITS], "fits");
    double level = 0.95;
    if (nrhs > IN_LEVEL && !mxIsEmpty(prhs[IN_LEVEL])) {
        const mxArray* l = prhs[IN_LEVEL];
        if (!mxIsDouble(l) || mxIsComplex(l) || mxGetNumberOfElements(l) != 1 || !(mxGetScalar(l) > 0) ||
            !(mxGetScalar(l) < 1))
            throw ArgumentError("level must be a number between 0 and 1, e.g. 0.95.");
        level = mxGetScalar(l);
    }
    std::vector<qelfit::ConfidenceIntervals> out;
    std::vector<std::string> who;
    if (nrhs <= IN_TRIALS) {
        for (const qelfit::FitResult& f : fits) {
            out.push_back(qelfit::confidence_intervals(f, level));
            who.push_back(f.participant);
        }
    } else {
        // The default or the profile intervals: the trials, then
        // 'method', 'parameters' and qelfit's options ('threads'; the
        // model's, when given, as the fits were made with). Parameters
        // named without a method are profiled.
        const qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
        std::vector<const mxArray*> options;
        std::vector<std::string> names;
        std::string method;
        const int count = nrhs - IN_OPTIONS;
        const mxArray* const* args = prhs + IN_OPTIONS;
        for (int i = 0; i < count; ++i) {
            if (i + 1 < count && string_of(args[i]) == "parameters") {
                names = read_texts(args[i + 1], "Option parameters");
                ++i;
                continue;
            }
            if (i + 1 < count && string_of(args[i]) == "method") {
                method = string_of(args[i + 1]);
                if (method != "default" && method != "profile")
                    throw ArgumentError("Option method must be 'default' or 'profile'.");
                ++i;
                continue;
            }
            options.push_back(args[i]);
        }
        if (method.empty()) method = names.empty() ? "default" : "profile";
        if (method == "default" && !names.empty())
            throw ArgumentError("Option parameters names the parameters to profile; give it with method 'profile'.");
        const qelfit::FitOptions o =
            read_fit_options(static_cast<int>(options.size()), options.data(), trials.positions);
        // The refits take each fit's own model; options of qelfit that give
        // a model must be that model, and those of the search give its threads.
        const bool model_given = qelfit::model_text(o) != qelfit::model_text(qelfit::Model());
        for (std::size_t i = 0; i < fits.size(); ++i) {
            qelfit::FitResult& f = fits[i];
            if (!f.ok)
                throw ArgumentError("fits(" + std::to_string(i + 1) + ") is a fit that failed (participant " +
                                    f.participant + "); it has no intervals.");
            if (method == "default" && f.mean_capacity_names.empty()) read_mean_capacities(prhs[IN_FITS], i, f);
            if (string_of(mxGetField(prhs[IN_FITS], i, "capacity_model")) == "one") {
                f.capacity_model = qelfit::CapacityModel::one;
                f.estimates.capacity = capacity_of(f);
            }
            if (model_given)
                out.push_back(method == "default" ? qelfit::intervals(trials, f, o, level)
                                                  : qelfit::profile_intervals(trials, f, o, names, level));
            else
                out.push_back(method == "default" ? qelfit::intervals(trials, f, level, o.threads)
                                                  : qelfit::profile_intervals(trials, f, names, level, o.threads));
            who.push_back(f.participant);
        }
    }
    plhs[OUT_INTERVALS] = intervals_struct(out, who).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
