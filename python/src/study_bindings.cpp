// Simulation studies as the Python package sees them: the study's settings,
// studies run on local threads (each a line of JSON) with the checkpoint
// kept up to date as they finish, the checkpoint file, and the summary of
// any set of studies' lines. The package's executors call the same
// run_studies with one thread per batch of studies.
#include "study_bindings.h"

#include "fit_bindings.h"

#include "cancellation.h"
#include "simulation_study.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using qelpython::stoppable;

// Parses one line per study and keeps the order, so element i of the result comes from lines[i];
// an empty list gives an empty result. An exception from one line abandons the whole conversion,
// and no partial list is returned.
std::vector<qelfit::StudyResult> results_of(const std::vector<std::string>& lines) {
    std::vector<qelfit::StudyResult> out;
    out.reserve(lines.size());
    for (const std::string& l : lines) out.push_back(qelfit::parse_study_line(l));
    return out;
}

// The way back from results_of, again one line per study in the same order. Results cross to
// Python in this form, so no Python class for a single study's result is needed here.
std::vector<std::string> lines_of(const std::vector<qelfit::StudyResult>& results) {
    std::vector<std::string> out;
    out.reserve(results.size());
    for (const qelfit::StudyResult& r : results) out.push_back(qelfit::study_line(r));
    return out;
}

// Builds Python objects, so the caller must hold the interpreter lock. Parameters and tests become
// lists of dicts rather than dicts by name, which keeps the summary's order; the keys are what
// Python code reads, so renaming one breaks its readers.
py::dict summary_dict(const qelfit::StudySummary& s) {
    py::dict out;
    out["studies"] = s.studies;
    out["fits"] = s.fits;
    out["not_converged"] = s.not_converged;
    out["failed"] = s.failed;
    py::list parameters;
    for (const qelfit::ParameterSummary& p : s.parameters) {
        py::dict row;
        row["name"] = p.name;
        row["n"] = p.n;
        row["mean"] = p.mean;
        row["mean_se"] = p.mean_se;
        row["bias"] = p.bias;
        row["bias_se"] = p.bias_se;
        row["sd"] = p.sd;
        row["sd_se"] = p.sd_se;
        row["rmse"] = p.rmse;
        row["rmse_se"] = p.rmse_se;
        row["coverage"] = p.coverage;
        row["coverage_se"] = p.coverage_se;
        parameters.append(row);
    }
    out["parameters"] = parameters;
    py::list tests;
    for (const qelfit::TestSummary& t : s.tests) {
        py::dict row;
        row["test"] = t.test;
        row["studies"] = t.studies;
        row["rejected"] = t.rejected;
        row["rate"] = t.rate;
        row["lower"] = t.lower;
        row["upper"] = t.upper;
        tests.append(row);
    }
    out["tests"] = tests;
    return out;
}

}  // namespace

void bind_study(py::module_& m) {
    // The attributes are assigned one by one and nothing is checked at assignment; check_study is
    // a separate call on the finished plan. An attribute that pybind11/stl.h converts to a list is
    // read as a copy, so it has to be assigned whole: appending to the list read leaves the plan
    // unchanged.
    py::class_<qelfit::StudyPlan>(m, "StudyPlan")
        .def(py::init<>())
        .def_readwrite("design", &qelfit::StudyPlan::design)
        .def_readwrite("trials_per_cell", &qelfit::StudyPlan::trials_per_cell)
        .def_readwrite("participants", &qelfit::StudyPlan::participants)
        .def_readwrite("truth", &qelfit::StudyPlan::truth)
        .def_readwrite("spread", &qelfit::StudyPlan::spread)
        .def_readwrite("general", &qelfit::StudyPlan::general)
        .def_readwrite("restricted", &qelfit::StudyPlan::restricted)
        .def_readwrite("has_restricted", &qelfit::StudyPlan::has_restricted)
        .def_readwrite("effect", &qelfit::StudyPlan::effect)
        .def_readwrite("contrast", &qelfit::StudyPlan::contrast)
        .def_readwrite("studies", &qelfit::StudyPlan::studies)
        .def_readwrite("seed", &qelfit::StudyPlan::seed)
        .def_readwrite("alpha_level", &qelfit::StudyPlan::alpha_level)
        .def_readwrite("level", &qelfit::StudyPlan::level);
    m.def("check_study", &qelfit::check_study, py::arg("plan"));
    m.def("study_key", &qelfit::study_key, py::arg("plan"));
    // pybind11 tries overloads in the order of their definition: a Python str matches this one,
    // while a number fails the string conversion and goes on to the next. Digits as text keep
    // every figure, where a double cannot hold 9007199254740993 (2^53 + 1).
    m.def("checked_study_seed", py::overload_cast<const std::string&, const std::string&>(&qelfit::checked_study_seed),
          py::arg("label"), py::arg("digits"));
    m.def("checked_study_seed", py::overload_cast<const std::string&, double>(&qelfit::checked_study_seed),
          py::arg("label"), py::arg("seed"));
    // The library fills `truth` through the pointer, so the call must come before the tuple is
    // made. Python receives the pair (trials, truth).
    m.def("study_participant", [](const qelfit::StudyPlan& plan, std::uint64_t index, int who) {
        qelfit::ConditionParameters truth;
        qelfit::Trials t = qelfit::study_participant(plan, index, who, &truth);
        return py::make_tuple(t, truth);
    }, py::arg("plan"), py::arg("index"), py::arg("who"));
    // The studies of `indices` on `threads` threads, as lines in that
    // order. With a checkpoint path, the lines of `earlier` and every study
    // that finishes are written to it every few seconds and before a stop.
    // `progress` (if set) is called with the number of studies finished,
    // those of `earlier` included, at the same times.
    m.def("run_studies", [](const qelfit::StudyPlan& plan, const std::vector<std::uint64_t>& indices, int threads,
                            const std::string& checkpoint, const std::vector<std::string>& earlier, double every,
                            const std::function<void(std::size_t)>& progress) {
        // The earlier results go first into `kept`, because each checkpoint is written from the
        // whole of `kept` and not from the new batch alone.
        std::vector<qelfit::StudyResult> kept = results_of(earlier);
        const std::string key = checkpoint.empty() ? std::string() : qelfit::study_key(plan);
        // Counted apart from `kept`, which grows only when there is a checkpoint path. With 40
        // earlier lines and a batch of 8, progress is told 48 either way.
        std::size_t done = kept.size();
        std::function<void(const std::vector<qelfit::StudyResult>&)> finished;
        // With neither a path nor a progress function, `finished` stays empty and is passed on so.
        // The captures by reference hold because run_studies is called within this function's
        // scope.
        if (!checkpoint.empty() || progress)
            finished = [&](const std::vector<qelfit::StudyResult>& batch) {
                // Runs while stoppable has the interpreter lock released, so nothing before the
                // acquire below may touch a Python object.
                done += batch.size();
                // An empty batch adds nothing to save, so the file is not written again, but
                // progress is still called.
                if (!checkpoint.empty() && !batch.empty()) {
                    kept.insert(kept.end(), batch.begin(), batch.end());
                    qelfit::write_checkpoint(checkpoint, key, kept);
                }
                if (!progress) return;
                // Not after Ctrl-C, whose KeyboardInterrupt is pending.
                py::gil_scoped_acquire gil;
                // The pending exception has to stay set: stoppable looks for it after the
                // unwinding and throws it to the caller.
                if (PyErr_Occurred()) return;
                try {
                    progress(done);
                } catch (py::error_already_set& e) {
                    // An error in the progress function is reported as unraisable and the studies
                    // go on, rather than being lost to a display problem.
                    e.discard_as_unraisable("qel.simulation_study's progress");
                }
            };
        // Returns the lines of `indices` only; those of `earlier` are not repeated. After a stop
        // stoppable throws, so no lines are returned and the finished studies are found in the
        // checkpoint, if a path was given.
        return lines_of(stoppable([&] { return qelfit::run_studies(plan, indices, threads, finished, every); }));
    }, py::arg("plan"), py::arg("indices"), py::arg("threads"), py::arg("checkpoint") = "",
       py::arg("earlier") = std::vector<std::string>{}, py::arg("every") = 5.0,
       py::arg("progress") = std::function<void(std::size_t)>{});
    m.def("bootstrap_statistics", [](const qelfit::Trials& trials, const qelfit::FitOptions& restricted,
                                     const qelfit::FitOptions& full, unsigned seed, const std::vector<int>& sets,
                                     int threads) {
        // The arguments are already C++ values here and the result is converted after stoppable
        // has taken the lock back, so the work itself needs no Python.
        return stoppable([&] { return qelfit::bootstrap_statistics(trials, restricted, full, seed, sets, threads); });
    }, py::arg("trials"), py::arg("restricted"), py::arg("full"), py::arg("seed"), py::arg("sets"),
       py::arg("threads"));
    m.def("bootstrap_test", [](const qelfit::FitResult& restricted, const qelfit::FitResult& full,
                               const std::vector<double>& statistics) {
        return qelpython::test_dict(qelfit::bootstrap_test(restricted, full, statistics));
    }, py::arg("restricted"), py::arg("full"), py::arg("statistics"));
    // Takes the plan where write_checkpoint takes a key; run_studies writes its files under
    // study_key of the plan.
    m.def("read_checkpoint", [](const std::string& path, const qelfit::StudyPlan& plan) {
        return lines_of(qelfit::read_checkpoint(path, plan));
    }, py::arg("path"), py::arg("plan"));
    // The key is passed on as given. Each line is parsed and written anew, so the file holds the
    // library's form of it and not necessarily the caller's text.
    m.def("write_checkpoint", [](const std::string& path, const std::string& key,
                                 const std::vector<std::string>& lines) {
        qelfit::write_checkpoint(path, key, results_of(lines));
    }, py::arg("path"), py::arg("key"), py::arg("lines"));
    m.def("summarize_studies", [](const qelfit::StudyPlan& plan, const std::vector<std::string>& lines) {
        return summary_dict(qelfit::summarize(plan, results_of(lines)));
    }, py::arg("plan"), py::arg("lines"));
}
