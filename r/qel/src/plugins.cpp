// The five probabilities through the library's probabilities' API, whose
// checks and messages are the plug-ins' own. One call evaluates a whole
// vector of exposure durations.
#include "probabilities.h"
#include "r_host.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// One input as the R side describes it: list(kind, rows, columns, values);
// a "double"'s values are kept alive in `held` (qelapi::described_value).
qelapi::Value make_input(const Rcpp::List& argument, std::vector<Rcpp::NumericVector>& held) {
    const std::string kind = Rcpp::as<std::string>(argument[0]);
    const double* values = nullptr;
    std::size_t count = 0;
    if (kind == "double") {
        held.emplace_back(argument[3]);
        values = held.back().begin();
        count = static_cast<std::size_t>(held.back().size());
    }
    return qelapi::described_value(kind, static_cast<std::size_t>(Rcpp::as<double>(argument[1])),
                                   static_cast<std::size_t>(Rcpp::as<double>(argument[2])), values, count);
}

}  // namespace

// Evaluates the plug-in's probability once per exposure duration in `taus`,
// or once at the given tau when `taus` is NULL. Returns list(error =
// message) for the first refused argument, otherwise list(outputs = ...),
// one entry per output of max(nlhs, 1): list(rows, columns, values), the
// values of every call one after the other, each call's column-major.
extern "C" SEXP qel_call_plugin(SEXP plugin_, SEXP nlhs_, SEXP arguments_, SEXP taus_) {
    QEL_BEGIN
    const std::string plugin = Rcpp::as<std::string>(plugin_);
    const qelapi::Probability kind = qelapi::probability_of(plugin);
    const int nlhs = Rcpp::as<int>(nlhs_);
    Rcpp::List arguments(arguments_);
    const auto& order = qelapi::argument_order(kind);
    if (static_cast<std::size_t>(arguments.size()) != order.size())
        throw std::invalid_argument(plugin + " takes " + std::to_string(order.size()) + " inputs");
    std::vector<Rcpp::NumericVector> held;
    held.reserve(order.size());
    qelapi::Arguments in;
    for (std::size_t i = 0; i < order.size(); ++i)
        in.*order[i] = make_input(Rcpp::List(arguments[static_cast<R_xlen_t>(i)]), held);
    const bool sweeping = !Rf_isNull(taus_);
    std::vector<double> sweep;
    if (sweeping) {
        sweep = Rcpp::as<std::vector<double>>(taus_);
        if (in.tau.kind != qelapi::ValueClass::real_double || in.tau.count() != 1)
            throw std::invalid_argument("the exposure sweep needs a 1 x 1 double first input");
    }
    const std::size_t slots = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);

    std::unique_ptr<qelapi::CheckedCall> call;
    try {
        call.reset(new qelapi::CheckedCall(kind, in, nlhs > 1));
    } catch (const qelapi::Refusal& refusal) {
        return Rcpp::List::create(Rcpp::Named("error") = std::string(refusal.what()));
    }
    const std::vector<qelapi::Shape> shapes = qelapi::output_shapes(kind, call->display_size());
    if (slots > shapes.size())
        throw std::invalid_argument(plugin + " has " + std::to_string(shapes.size()) + " outputs");
    const std::size_t calls = sweeping ? sweep.size() : 1;
    std::vector<Rcpp::NumericVector> collected;
    for (std::size_t j = 0; j < slots; ++j)
        collected.emplace_back(static_cast<R_xlen_t>(calls * shapes[j].rows * shapes[j].columns));

    std::string error;
    rqel::stoppable([&] {
        std::vector<double*> at(slots);
        try {
            for (std::size_t t = 0; t < calls; ++t) {
                for (std::size_t j = 0; j < slots; ++j)
                    at[j] = collected[j].begin() + t * shapes[j].rows * shapes[j].columns;
                call->evaluate(sweeping ? sweep[t] : call->tau(), qelapi::outputs_into(kind, at.data(), slots));
            }
        } catch (const qelapi::Refusal& refusal) {
            error = refusal.what();
        }
        return 0;
    });
    if (!error.empty()) return Rcpp::List::create(Rcpp::Named("error") = error);
    Rcpp::List outputs(slots);
    for (std::size_t j = 0; j < slots; ++j)
        outputs[j] = Rcpp::List::create(static_cast<double>(shapes[j].rows), static_cast<double>(shapes[j].columns),
                                        collected[j]);
    return Rcpp::List::create(Rcpp::Named("outputs") = outputs);
    QEL_END
}
