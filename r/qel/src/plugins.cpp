// The five plug-ins' own entry points, called through the project's host
// layer exactly as a MATLAB or Octave session calls them, so that every
// argument check, message and number is the plug-ins' own. One call
// evaluates a whole vector of exposure durations.
#include "host_layer.h"
#include "r_host.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
void qel_entry_qelcorepenc(int, mxArray*[], int, const mxArray*[]);
void qel_entry_qelcorepwho(int, mxArray*[], int, const mxArray*[]);
void qel_entry_qelcoreppar(int, mxArray*[], int, const mxArray*[]);
void qel_entry_qelcorexrddist(int, mxArray*[], int, const mxArray*[]);
void qel_entry_qelcorexrdpenc(int, mxArray*[], int, const mxArray*[]);
}

namespace {

host::Entry entry_of(const std::string& plugin) {
    if (plugin == "qelcorepenc") return qel_entry_qelcorepenc;
    if (plugin == "qelcorepwho") return qel_entry_qelcorepwho;
    if (plugin == "qelcoreppar") return qel_entry_qelcoreppar;
    if (plugin == "qelcorexrddist") return qel_entry_qelcorexrddist;
    if (plugin == "qelcorexrdpenc") return qel_entry_qelcorexrdpenc;
    throw std::invalid_argument("unknown plug-in " + plugin);
}

// One input as the R side describes it: list(kind, rows, columns, values).
// "double" holds rows * columns doubles in column-major order; "complex",
// "logical" and "other" stand for inputs of no real numeric type, which
// reach the entry point as arrays of that class with no readable values.
host::Array make_input(const Rcpp::List& argument) {
    const std::string kind = Rcpp::as<std::string>(argument[0]);
    const std::size_t m = static_cast<std::size_t>(Rcpp::as<double>(argument[1]));
    const std::size_t n = static_cast<std::size_t>(Rcpp::as<double>(argument[2]));
    if (kind == "double") {
        Rcpp::NumericVector values(argument[3]);
        if (static_cast<std::size_t>(values.size()) != m * n)
            throw std::invalid_argument("an input's values do not match its shape");
        host::Array a(mxCreateDoubleMatrix(m, n, mxREAL));
        if (m * n > 0) std::memcpy(mxGetPr(a.get()), values.begin(), m * n * sizeof(double));
        return a;
    }
    if (kind == "complex") return host::numeric(m, n, mxDOUBLE_CLASS, true);
    if (kind == "logical") return host::numeric(m, n, mxLOGICAL_CLASS);
    if (kind == "other") return host::numeric(m, n, mxCELL_CLASS);
    throw std::invalid_argument("unknown input kind " + kind);
}

}  // namespace

// Calls the plug-in once per exposure duration in `taus` (written into
// input 1, a 1 x 1 double), or once with the inputs as given when `taus`
// is NULL. Returns list(error = message) for the first message the plug-in
// raises, otherwise list(outputs = ...), one entry per output of
// max(nlhs, 1): list(rows, columns, values), the values of every call one
// after the other, each call's column-major.
extern "C" SEXP qel_call_plugin(SEXP plugin_, SEXP nlhs_, SEXP arguments_, SEXP taus_) {
    QEL_BEGIN
    const host::Entry entry = entry_of(Rcpp::as<std::string>(plugin_));
    const int nlhs = Rcpp::as<int>(nlhs_);
    Rcpp::List arguments(arguments_);
    std::vector<host::Array> owned;
    std::vector<const mxArray*> inputs;
    for (R_xlen_t i = 0; i < arguments.size(); ++i) {
        owned.push_back(make_input(Rcpp::List(arguments[i])));
        inputs.push_back(owned.back().get());
    }
    const bool sweeping = !Rf_isNull(taus_);
    std::vector<double> sweep;
    if (sweeping) {
        sweep = Rcpp::as<std::vector<double>>(taus_);
        if (inputs.empty() || mxGetNumberOfElements(inputs[0]) != 1 || !mxIsDouble(inputs[0]) ||
            mxIsComplex(inputs[0]))
            throw std::invalid_argument("the exposure sweep needs a 1 x 1 double first input");
    }
    const std::size_t calls = sweeping ? sweep.size() : 1;
    const std::size_t slots = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);

    std::vector<std::vector<double>> collected(slots);
    std::vector<std::pair<std::size_t, std::size_t>> shapes(slots);
    std::string error;
    bool malformed = false;
    rqel::stoppable([&] {
        for (std::size_t t = 0; t < calls && error.empty() && !malformed; ++t) {
            if (sweeping) *mxGetPr(owned[0].get()) = sweep[t];
            host::CallResult result = host::call(entry, nlhs, inputs);
            if (!result.ok) {
                error = result.error;
                break;
            }
            for (std::size_t j = 0; j < slots; ++j) {
                const mxArray* out = result.outputs[j].get();
                if (!out || !mxIsDouble(out)) {
                    malformed = true;
                    break;
                }
                std::pair<std::size_t, std::size_t> shape{mxGetM(out), mxGetN(out)};
                if (t == 0) {
                    shapes[j] = shape;
                    collected[j].reserve(calls * shape.first * shape.second);
                } else if (shape != shapes[j]) {
                    malformed = true;
                    break;
                }
                std::vector<double> values = host::values(out);
                collected[j].insert(collected[j].end(), values.begin(), values.end());
            }
        }
        return 0;
    });
    if (!error.empty()) return Rcpp::List::create(Rcpp::Named("error") = error);
    if (malformed) throw std::runtime_error("the plug-in returned outputs of an unexpected form");
    Rcpp::List outputs(slots);
    for (std::size_t j = 0; j < slots; ++j)
        outputs[j] = Rcpp::List::create(static_cast<double>(shapes[j].first), static_cast<double>(shapes[j].second),
                                        Rcpp::wrap(collected[j]));
    return Rcpp::List::create(Rcpp::Named("outputs") = outputs);
    QEL_END
}
