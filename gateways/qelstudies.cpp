// qelstudies: the fitting library's simulation studies for qelstudy and
// qelpowercurve. Each simulated study is a line of JSON computed from the
// seed and its index alone, so the studies may run here on threads or in
// other Octave processes (the parallel package) with the same numbers.
//   lines = qelstudies('run', design, params, settings, checkpoint)
//       every study not in the checkpoint, on threads; the checkpoint kept
//       up to date; all the studies' lines in index order.
//   lines = qelstudies('batch', design, params, settings, indices)
//       the studies of the 0-based indices, on one thread.
//   indices = qelstudies('todo', design, params, settings, checkpoint)
//       the 0-based indices the checkpoint lacks.
//   lines = qelstudies('merge', design, params, settings, checkpoint, lines)
//       the checkpoint's lines and the given ones, written to it, in index order.
//   summary = qelstudies('summarize', design, params, settings, lines)
// and the bootstrap of the likelihood-ratio test on the same machinery
// (see bootstrap below).
#include "front_end_args.h"
#include "simulation_study.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
enum Input { IN_MODE, IN_DESIGN, IN_PARAMS, IN_SETTINGS, IN_EXTRA, IN_LINES };
enum Output { OUT_RESULT, N_OUTPUTS };

using front_end::ArgumentError;
using front_end::Owned;

// Reads one row of characters, and '' passes as an empty string. The null check matters because
// mxGetField and mxGetCell return null for an absent field or an unset cell.
std::string text(const mxArray* a, const std::string& label) {
    if (!a || !mxIsChar(a) || mxGetM(a) > 1) throw ArgumentError(label + " must be a string.");
    // mxArrayToString allocates a new buffer, so the text is copied into a std::string before the
    // buffer is freed.
    char* s = mxArrayToString(a);
    std::string out = s ? s : "";
    mxFree(s);
    return out;
}

// Fit options as one struct or as a cell array of name/value pairs.
qelfit::FitOptions options_of(const mxArray* a, const std::string& label, int positions) {
    if (mxIsStruct(a)) return front_end::read_fit_options(1, &a, positions);
    if (!mxIsCell(a))
        throw ArgumentError(label + " must be a struct of qelfit options or a cell array of name/value pairs.");
    // Names and values are passed on in cell order as borrowed pointers, just as if they had been
    // separate arguments of the call.
    std::vector<const mxArray*> pairs;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) pairs.push_back(mxGetCell(a, i));
    return front_end::read_fit_options(static_cast<int>(pairs.size()), pairs.data(), positions);
}

// Accepts a 1-by-1 real double only. An absent settings field arrives as null and gets the same
// message, with its label, instead of a crash.
double scalar(const mxArray* a, const std::string& label) {
    if (!a || !mxIsDouble(a) || mxIsComplex(a) || mxGetNumberOfElements(a) != 1)
        throw ArgumentError(label + " must be a real number.");
    return mxGetPr(a)[0];
}

// The study from the design, the parameters and qelstudy's settings struct.
qelfit::StudyPlan study_of(const mxArray* const prhs[]) {
    // Builds the plan in the order its parts depend on each other: the design comes first, because
    // its number of positions is needed to read the parameters and both sets of fit options.
    qelfit::StudyPlan s;
    s.design = front_end::read_trials(prhs[IN_DESIGN], "design", false);
    // The studies simulate their own outcomes, so whatever the design reported is replaced by one
    // zero per trial, which keeps the array as long as the design.
    s.design.reported.assign(s.design.size(), 0);
    const front_end::ParameterSets p = front_end::read_parameter_sets(prhs[IN_PARAMS], s.design.positions);
    // Parameters without conditions are wrapped as a set with a single entry, so the plan carries
    // one form of truth in both cases.
    if (p.by_condition) s.truth = p.conditions;
    else s.truth = qelfit::ConditionParameters{{""}, {p.plain}};
    const mxArray* settings = prhs[IN_SETTINGS];
    if (!mxIsStruct(settings) || mxGetNumberOfElements(settings) != 1)
        throw ArgumentError("settings must be a 1-by-1 struct.");
    // Gives null when the settings lack the field. Each use below has to handle that, either by
    // refusing it or by treating the field as not set.
    auto field = [&](const char* name) { return mxGetField(settings, 0, name); };
    auto whole = [&](const char* name, double low, double high) {
        return front_end::read_whole_number(field(name), name, low, high);
    };
    s.participants = static_cast<int>(whole("participants", 2, 1e6));
    s.trials_per_cell = static_cast<int>(whole("trials_per_cell", 0, 1e6));
    // The lower limit of 1 matters beyond this line: by_index reads a count of 0 as no limit. The
    // upper limit fits an int.
    s.studies = static_cast<int>(whole("studies", 1, 1e8));
    // A double up to 2^53, or any uint64 exactly.
    const mxArray* seed = field("seed");
    // A uint64 is read directly, since passing through a double would lose low bits above 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (seed && mxIsUint64(seed) && mxGetNumberOfElements(seed) == 1)
        s.seed = *static_cast<const std::uint64_t*>(mxGetData(seed));
    else
        s.seed = qelfit::checked_study_seed("seed", scalar(seed, "seed"));
    s.alpha_level = scalar(field("alpha_level"), "alpha_level");
    s.level = scalar(field("level"), "level");
    s.general = options_of(field("general"), "general", s.design.positions);
    const mxArray* restricted = field("restricted");
    // Only an absent field or an empty double, [], means there is no restricted model. An empty
    // cell, {}, is a restricted model with no options set.
    s.has_restricted = restricted && !(mxIsDouble(restricted) && mxIsEmpty(restricted));
    if (s.has_restricted) s.restricted = options_of(restricted, "restricted", s.design.positions);
    const mxArray* spread = field("spread");
    if (spread && !(mxIsDouble(spread) && mxIsEmpty(spread))) {
        if (!mxIsStruct(spread) || mxGetNumberOfElements(spread) != 1)
            throw ArgumentError("spread must be a struct of standard deviations by parameter, e.g. "
                                "struct('C', 0.2, 't0', 3).");
        // The field names serve as the parameter names, so struct('C', 0.2, 't0', 3) fills
        // spread["C"] and spread["t0"]. The label makes an error name the field, as in spread.C.
        for (int f = 0; f < mxGetNumberOfFields(spread); ++f) {
            const std::string name = mxGetFieldNameByNumber(spread, f);
            s.spread[name] = scalar(mxGetFieldByNumber(spread, 0, f), "spread." + name);
        }
    }
    // Here an empty value of any type counts as not given, unlike for restricted, where only an
    // empty double does.
    const mxArray* effect = field("effect");
    if (effect && !mxIsEmpty(effect)) s.effect = text(effect, "effect");
    const mxArray* contrast = field("contrast");
    if (contrast && !mxIsEmpty(contrast)) s.contrast = front_end::read_texts(contrast, "contrast");
    // Comes last because it checks the plan as a whole, after the optional parts are filled in.
    qelfit::check_study(s);
    return s;
}

// Takes a cell array only; a single line has to be wrapped in a cell too. Each element must be a
// string, and an unset cell is refused by text.
std::vector<std::string> lines_in(const mxArray* a) {
    if (!mxIsCell(a)) throw ArgumentError("lines must be a cell array of the studies' lines.");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) out.push_back(text(mxGetCell(a, i), "lines"));
    return out;
}

// Parses the lines in the order given and keeps duplicates. Callers that need one result per index
// pass the outcome through by_index.
std::vector<qelfit::StudyResult> results_of(const std::vector<std::string>& lines) {
    std::vector<qelfit::StudyResult> out;
    for (const std::string& l : lines) out.push_back(qelfit::parse_study_line(l));
    return out;
}

// The results by index (below `studies`, unless it is 0), the later of two
// with one index kept.
std::vector<qelfit::StudyResult> by_index(std::vector<qelfit::StudyResult> all, int studies) {
    // The map does two jobs at once: assigning to an existing key drops the earlier result, and
    // iterating gives ascending indices. Results with indices 5, 2, 5 come out as 2 and the second
    // 5.
    std::map<std::uint64_t, qelfit::StudyResult> kept;
    // The elements are moved out of the function's own copy, so a caller's vector, such as kept in
    // 'run', stays usable afterwards.
    for (qelfit::StudyResult& r : all)
        if (studies == 0 || r.index < static_cast<std::uint64_t>(studies)) kept[r.index] = std::move(r);
    std::vector<qelfit::StudyResult> out;
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

// Each line is written anew from the parsed result, so lines read from a checkpoint or passed in
// come back in the form study_line gives them.
Owned lines_out(const std::vector<qelfit::StudyResult>& results) {
    std::vector<std::string> lines;
    for (const qelfit::StudyResult& r : results) lines.push_back(qelfit::study_line(r));
    return front_end::texts(lines);
}

// Builds a 1-by-1 struct holding two struct arrays, one row per parameter and one per test.
// mxSetField makes the parent the owner of the value, which is why each Owned is released as it is
// stored.
Owned summary_struct(const qelfit::StudySummary& s) {
    const char* top[] = {"studies", "fits", "not_converged", "failed", "parameters", "tests"};
    Owned out(mxCreateStructMatrix(1, 1, 6, top));
    mxSetField(out.get(), 0, "studies", front_end::number(s.studies).release());
    mxSetField(out.get(), 0, "fits", front_end::number(s.fits).release());
    mxSetField(out.get(), 0, "not_converged", front_end::number(s.not_converged).release());
    mxSetField(out.get(), 0, "failed", front_end::number(s.failed).release());
    const char* pf[] = {"name", "n", "mean", "mean_se", "bias", "bias_se", "sd", "sd_se", "rmse", "rmse_se",
                        "coverage", "coverage_se"};
    // With no parameters this is a 0-by-1 struct array that still has its twelve fields, so a
    // caller can read the field names either way.
    Owned ps(mxCreateStructMatrix(s.parameters.size(), 1, 12, pf));
    for (std::size_t i = 0; i < s.parameters.size(); ++i) {
        const qelfit::ParameterSummary& p = s.parameters[i];
        mxSetField(ps.get(), i, "name", mxCreateString(p.name.c_str()));
        // The order must follow pf from its second name on, because the loop pairs values[k] with
        // pf[k + 1]: k = 0 is "n" and k = 10 is "coverage_se". A new statistic has to be added at
        // the same place in both lists, and the sizes 11 and 12 raised.
        const double values[] = {p.n, p.mean, p.mean_se, p.bias, p.bias_se, p.sd, p.sd_se, p.rmse, p.rmse_se,
                                 p.coverage, p.coverage_se};
        for (int k = 0; k < 11; ++k) mxSetField(ps.get(), i, pf[k + 1], front_end::number(values[k]).release());
    }
    mxSetField(out.get(), 0, "parameters", ps.release());
    const char* tf[] = {"test", "studies", "rejected", "rate", "lower", "upper"};
    Owned ts(mxCreateStructMatrix(s.tests.size(), 1, 6, tf));
    for (std::size_t i = 0; i < s.tests.size(); ++i) {
        const qelfit::TestSummary& t = s.tests[i];
        mxSetField(ts.get(), i, "test", mxCreateString(t.test.c_str()));
        mxSetField(ts.get(), i, "studies", front_end::number(t.studies).release());
        mxSetField(ts.get(), i, "rejected", front_end::number(t.rejected).release());
        mxSetField(ts.get(), i, "rate", front_end::number(t.rate).release());
        mxSetField(ts.get(), i, "lower", front_end::number(t.lower).release());
        mxSetField(ts.get(), i, "upper", front_end::number(t.upper).release());
    }
    mxSetField(out.get(), 0, "tests", ts.release());
    return out;
}

// The bootstrap of the likelihood-ratio test on every participant's
// trials: qelstudies('bootstrap', trials, restricted, full, seed, sets,
// threads) gives one test per participant (qellrt's bootstrap tests, its
// participant i seeded with seed + i - 1), with `sets` the number of sets;
// 'bootstrap_sets' with `sets` a vector of 0-based set numbers and a last
// input, the participant's number from 1, gives those sets' statistics
// (NaN where a fit did not converge); 'bootstrap_tests' with `sets` a cell
// of each participant's statistics gives the tests.
enum BootstrapInput { IN_TRIALS = 1, IN_RESTRICTED, IN_FULL, IN_SEED, IN_SETS, IN_THREADS, N_BOOTSTRAP };

// Serves three modes that split one job. 'bootstrap' does everything here; 'bootstrap_sets'
// computes some sets of one participant; 'bootstrap_tests' turns collected statistics into tests.
// The pieces belong together only if trials, options and seed are the same in each call.
void bootstrap(const std::string& mode, int nrhs, mxArray* plhs[], const mxArray* prhs[]) {
    using namespace front_end;
    // body lets five arguments through, but the sets are the sixth, so the count is checked again
    // before they are read.
    if (nrhs < IN_SETS + 1) throw ArgumentError("qelstudies('" + mode + "', trials, restricted, full, seed, sets, ...)");
    const qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    const qelfit::FitOptions r = options_of(prhs[IN_RESTRICTED], "restricted", trials.positions);
    const qelfit::FitOptions f = options_of(prhs[IN_FULL], "full", trials.positions);
    const double seed = read_whole_number(prhs[IN_SEED], "seed", 0, 4294967295.0);
    const std::vector<std::string> who = qelfit::participants(trials);
    // Participant i, counted from 0, gets seed + i, wrapped to 32 bits: seed 4294967295 gives
    // 4294967295 for the first and 0 for the second. All modes that draw sets use this one rule,
    // so a participant has the same seed whether the sets are computed together or in parts.
    auto own_seed = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned long long>(seed + static_cast<double>(i)) & 0xffffffffull);
    };
    auto numbers = [](const mxArray* a, const char* label) {
        if (!mxIsDouble(a) || mxIsComplex(a)) throw ArgumentError(std::string(label) + " must be real numbers.");
        return std::vector<double>(mxGetPr(a), mxGetPr(a) + mxGetNumberOfElements(a));
    };
    if (mode == "bootstrap_sets") {
        if (nrhs != N_BOOTSTRAP) throw ArgumentError("bootstrap_sets needs the participant's number last.");
        // In this mode the seventh argument is the participant's number, not a thread count. It
        // counts from 1, hence the subtraction for who and own_seed.
        const std::size_t i = static_cast<std::size_t>(read_whole_number(prhs[IN_THREADS], "participant", 1,
                                                                         static_cast<double>(who.size()))) - 1;
        std::vector<int> sets;
        for (double x : numbers(prhs[IN_SETS], "sets")) {
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. The largest set number is 999999, the same as in a 'bootstrap' call with the
            // full 1e6 sets.
            if (!(x >= 0 && x < 1e6) || x != std::floor(x)) throw ArgumentError("sets are whole numbers from 0.");
            sets.push_back(static_cast<int>(x));
        }
        plhs[OUT_RESULT] =
            column(qelfit::bootstrap_statistics(qelfit::trials_of(trials, who[i]), r, f, own_seed(i), sets, 1))
                .release();
        return;
    }
    std::vector<qelfit::LikelihoodRatioTest> tests;
    if (mode == "bootstrap_tests") {
        const mxArray* cell = prhs[IN_SETS];
        // The statistics are matched to participants by position alone, so the cell must follow
        // the order of participants(trials).
        if (!mxIsCell(cell) || mxGetNumberOfElements(cell) != who.size())
            throw ArgumentError("bootstrap_tests needs a cell of each participant's statistics.");
        for (std::size_t i = 0; i < who.size(); ++i) {
            const qelfit::Trials own = qelfit::trials_of(trials, who[i]);
            // The two fits of the data are made again here, while the statistics of the simulated
            // sets are taken as given.
            tests.push_back(qelfit::bootstrap_test(qelfit::fit(own, r), qelfit::fit(own, f),
                                                   numbers(mxGetCell(cell, i), "statistics")));
        }
    } else {
        const int sets = static_cast<int>(read_whole_number(prhs[IN_SETS], "sets", 1, 1e6));
        const int threads =
            nrhs > IN_THREADS ? static_cast<int>(read_whole_number(prhs[IN_THREADS], "threads", 0, 4096)) : 0;
        // The full run asks for set numbers 0 to sets - 1, the same numbering a caller of
        // 'bootstrap_sets' uses to divide the work.
        std::vector<int> all(static_cast<std::size_t>(sets));
        for (int s = 0; s < sets; ++s) all[static_cast<std::size_t>(s)] = s;
        for (std::size_t i = 0; i < who.size(); ++i) {
            const qelfit::Trials own = qelfit::trials_of(trials, who[i]);
            // The data are fitted before the sets, so a participant whose fit fails stops the call
            // before the long computation for that participant starts.
            const qelfit::FitResult fr = qelfit::fit(own, r), ff = qelfit::fit(own, f);
            for (const qelfit::FitResult* x : {&fr, &ff})
                if (!x->ok)
                    throw ArgumentError("participant " + who[i] + ": the " + (x == &fr ? "restricted" : "full") +
                                        " fit failed: " + x->message);
            tests.push_back(qelfit::bootstrap_test(fr, ff, qelfit::bootstrap_statistics(own, r, f, own_seed(i), all,
                                                                                        threads)));
        }
    }
    plhs[OUT_RESULT] = test_struct(tests).release();
}

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, IN_EXTRA + 1, N_BOOTSTRAP,
                 "qelstudies(mode, design, params, settings, ...): see qelstudy.", nlhs, N_OUTPUTS,
                 "Max 1 output argument.");
    const std::string mode = text(prhs[IN_MODE], "mode");
    // Decided before study_of, because in these modes the same positions hold trials and options,
    // not a design and settings. rfind with start 0 matches the word at the beginning only.
    if (mode.rfind("bootstrap", 0) == 0) return bootstrap(mode, nrhs, plhs, prhs);
    // Every study mode reads and checks the whole plan first, so a bad setting is reported even by
    // modes that compute nothing.
    const qelfit::StudyPlan plan = study_of(prhs);
    const std::string key = qelfit::study_key(plan);
    Owned out;
    if (mode == "run") {
        const std::string path = mxIsEmpty(prhs[IN_EXTRA]) ? std::string() : text(prhs[IN_EXTRA], "checkpoint");
        // Every study of the file stays in it, those beyond `studies` too.
        std::vector<qelfit::StudyResult> kept = path.empty() ? std::vector<qelfit::StudyResult>{}
                                                             : by_index(qelfit::read_checkpoint(path, plan), 0);
        std::vector<std::uint64_t> todo;
        std::vector<char> have(static_cast<std::size_t>(plan.studies), 0);
        for (const qelfit::StudyResult& r : kept)
            if (r.index < have.size()) have[r.index] = 1;
        for (int i = 0; i < plan.studies; ++i)
            if (!have[static_cast<std::size_t>(i)]) todo.push_back(static_cast<std::uint64_t>(i));
        const mxArray* threads_field = mxGetField(prhs[IN_SETTINGS], 0, "threads");
        const int threads = threads_field ? static_cast<int>(read_whole_number(threads_field, "threads", 0, 4096)) : 0;
        const mxArray* progress_field = mxGetField(prhs[IN_SETTINGS], 0, "progress");
        // Progress is shown when the field is absent. A field that is not a single nonzero value,
        // including an empty one, turns it off.
        const bool progress = !progress_field || (mxGetNumberOfElements(progress_field) == 1 &&
                                                  mxGetScalar(progress_field) != 0);
        // A study that runs longer than 3 s reports every 2 s.
        const auto started = std::chrono::steady_clock::now();
        std::size_t done = kept.size();
        std::function<void(const std::vector<qelfit::StudyResult>&)> finished =
            [&](const std::vector<qelfit::StudyResult>& batch) {
                done += batch.size();
                // The checkpoint is written again from all of kept, not appended to, so results
                // from earlier calls must stay in kept. An empty batch leaves the file alone but
                // may still print progress.
                if (!path.empty() && !batch.empty()) {
                    kept.insert(kept.end(), batch.begin(), batch.end());
                    qelfit::write_checkpoint(path, key, kept);
                }
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (progress && seconds >= 3)
                    mexPrintf("qelstudy: %zu of %d studies, %.0f s\n", done, plan.studies, seconds);
            };
        // The callback is passed even when progress is off, since it also writes the checkpoint.
        // It refers to local variables, so it must not be used after this function ends.
        const std::vector<qelfit::StudyResult> fresh =
            qelfit::run_studies(plan, todo, threads, finished, progress ? 2.0 : 5.0);
        // With a checkpoint, the callback has already added its batches to kept; without one it
        // adds nothing, so the results are taken from the return value.
        if (path.empty()) kept.insert(kept.end(), fresh.begin(), fresh.end());
        // The file may hold studies beyond the plan's count, but the returned lines are cut to it
        // and sorted by index.
        out = lines_out(by_index(kept, plan.studies));
    } else if (mode == "batch") {
        const mxArray* a = prhs[IN_EXTRA];
        if (!mxIsDouble(a) || mxIsComplex(a)) throw ArgumentError("indices must be whole numbers from 0.");
        std::vector<std::uint64_t> indices;
        for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
            const double x = mxGetPr(a)[i];
            // The negated test also refuses NaN, and the comparison with floor refuses fractions,
            // so the conversion below is exact.
            if (!(x >= 0 && x < plan.studies) || x != std::floor(x))
                throw ArgumentError("indices must be whole numbers from 0 to studies - 1.");
            indices.push_back(static_cast<std::uint64_t>(x));
        }
        // The indices go on as given, repeats included; putting results together and dropping
        // duplicates is left to 'merge'.
        out = lines_out(qelfit::run_studies(plan, indices, 1));
    } else if (mode == "todo") {
        const std::string path = text(prhs[IN_EXTRA], "checkpoint");
        std::vector<char> have(static_cast<std::size_t>(plan.studies), 0);
        // by_index has already dropped indices at or above the number of studies, so have can be
        // indexed without the bounds check that 'run' needs.
        for (const qelfit::StudyResult& r : by_index(qelfit::read_checkpoint(path, plan), plan.studies))
            have[r.index] = 1;
        // Doubles, because the indices go back as a numeric column that can be cut up and passed
        // to 'batch'; whole numbers of this size are exact.
        std::vector<double> todo;
        for (int i = 0; i < plan.studies; ++i)
            if (!have[static_cast<std::size_t>(i)]) todo.push_back(i);
        out = column(todo);
    } else if (mode == "merge") {
        // The general count check is satisfied with five arguments, but the lines are the sixth.
        if (nrhs <= IN_LINES) throw ArgumentError("merge needs the checkpoint and the lines.");
        const std::string path = mxIsEmpty(prhs[IN_EXTRA]) ? std::string() : text(prhs[IN_EXTRA], "checkpoint");
        std::vector<qelfit::StudyResult> all = path.empty() ? std::vector<qelfit::StudyResult>{}
                                                            : qelfit::read_checkpoint(path, plan);
        const std::vector<qelfit::StudyResult> given = results_of(lines_in(prhs[IN_LINES]));
        // The order decides which result survives: by_index keeps the later one, so a given line
        // replaces the checkpoint's result with the same index.
        all.insert(all.end(), given.begin(), given.end());
        all = by_index(all, 0);
        // Written before the cut to plan.studies, so a call with fewer studies does not remove the
        // others from the file.
        if (!path.empty()) qelfit::write_checkpoint(path, key, all);
        out = lines_out(by_index(all, plan.studies));
    } else if (mode == "summarize") {
        // The lines go in without by_index, so the caller should pass each study once, as 'run'
        // and 'merge' return them.
        out = summary_struct(qelfit::summarize(plan, results_of(lines_in(prhs[IN_EXTRA]))));
    } else if (mode == "key") {
        // Returns the plan's key, the same string that 'run' and 'merge' hand to write_checkpoint.
        // The fifth argument must be present for the count check but is not read.
        out = Owned(mxCreateString(key.c_str()));
    } else {
        throw ArgumentError("mode must be 'run', 'batch', 'todo', 'merge', 'summarize', 'key', 'bootstrap', "
                            "'bootstrap_sets' or 'bootstrap_tests'.");
    }
    // The only place where a study mode sets its output; a branch that throws never gets here.
    plhs[OUT_RESULT] = out.release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
