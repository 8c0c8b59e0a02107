// The compiled part of the Python package: the five probabilities through
// the library's probabilities' API, whose checks and messages are the
// plug-ins' own. One call evaluates a whole array of exposure durations
// with the interpreter lock released.
#include "fit_bindings.h"
#include "study_bindings.h"
#include "probabilities.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// One input as the Python side describes it: (kind, rows, columns, values);
// a "double"'s values are kept alive in `held` (qelapi::described_value).
qelapi::Value make_input(const py::tuple& argument, std::vector<Doubles>& held) {
    if (argument.size() != 4) throw std::invalid_argument("an input is (kind, rows, columns, values)");
    const std::string kind = argument[0].cast<std::string>();
    const double* values = nullptr;
    std::size_t count = 0;
    if (kind == "double") {
        held.push_back(argument[3].cast<Doubles>());
        values = held.back().data();
        count = static_cast<std::size_t>(held.back().size());
    }
    return qelapi::described_value(kind, argument[1].cast<std::size_t>(), argument[2].cast<std::size_t>(), values,
                                   count);
}

// Swaps each calls x n x n block from column-major to row-major.
void transpose_blocks(py::array_t<double>& out, std::size_t calls, std::size_t n) {
    double* data = out.mutable_data();
    for (std::size_t t = 0; t < calls; ++t) {
        double* block = data + t * n * n;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = i + 1; k < n; ++k) std::swap(block[i + k * n], block[k + i * n]);
    }
}

// The inputs in the plug-in's order as the API's arguments.
qelapi::Arguments read_arguments(qelapi::Probability kind, const std::string& plugin, const py::list& arguments,
                                 std::vector<Doubles>& held) {
    const auto& order = qelapi::argument_order(kind);
    if (arguments.size() != order.size())
        throw std::invalid_argument(plugin + " takes " + std::to_string(order.size()) + " inputs");
    held.reserve(order.size());
    qelapi::Arguments in;
    for (std::size_t i = 0; i < order.size(); ++i) in.*order[i] = make_input(arguments[i].cast<py::tuple>(), held);
    return in;
}

// Evaluates the plug-in's probability once per exposure duration in `taus`,
// or once at the given tau when `taus` is None. Returns, for each of
// max(nlhs, 1) outputs, an array of shape (calls, rows, columns). A refused
// argument is a ValueError with the plug-in's message.
py::list probability(const std::string& plugin, int nlhs, const py::list& arguments, const py::object& taus) {
    const qelapi::Probability kind = qelapi::probability_of(plugin);
    std::vector<Doubles> held;
    const qelapi::Arguments in = read_arguments(kind, plugin, arguments, held);
    std::vector<double> sweep;
    const bool sweeping = !taus.is_none();
    if (sweeping) {
        Doubles values = taus.cast<Doubles>();
        sweep.assign(values.data(), values.data() + values.size());
        if (in.tau.kind != qelapi::ValueClass::real_double || in.tau.count() != 1)
            throw std::invalid_argument("the exposure sweep needs a 1 x 1 double first input");
    }
    const std::size_t slots = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);
    const bool derivatives = nlhs > 1;

    std::unique_ptr<qelapi::CheckedCall> call;
    try {
        call.reset(new qelapi::CheckedCall(kind, in, derivatives));
    } catch (const qelapi::Refusal& refusal) {
        throw py::value_error(refusal.what());
    }
    const std::vector<qelapi::Shape> shapes = qelapi::output_shapes(kind, call->display_size());
    if (slots > shapes.size()) throw std::invalid_argument(plugin + " has " + std::to_string(shapes.size()) +
                                                           " outputs");
    const std::size_t calls = sweeping ? sweep.size() : 1;
    std::vector<py::array_t<double>> outputs;
    std::vector<double*> starts;
    for (std::size_t j = 0; j < slots; ++j) {
        outputs.emplace_back(std::vector<py::ssize_t>{static_cast<py::ssize_t>(calls),
                                                      static_cast<py::ssize_t>(shapes[j].rows),
                                                      static_cast<py::ssize_t>(shapes[j].columns)});
        double* data = outputs.back().mutable_data();
        std::fill(data, data + calls * shapes[j].rows * shapes[j].columns, 0.0);
        starts.push_back(data);
    }

    std::string error;
    {
        py::gil_scoped_release release;
        std::vector<double*> at(slots);
        try {
            for (std::size_t t = 0; t < calls; ++t) {
                for (std::size_t j = 0; j < slots; ++j) at[j] = starts[j] + t * shapes[j].rows * shapes[j].columns;
                call->evaluate(sweeping ? sweep[t] : call->tau(), qelapi::outputs_into(kind, at.data(), slots));
            }
        } catch (const qelapi::Refusal& refusal) {
            error = refusal.what();
        }
    }
    if (!error.empty()) throw py::value_error(error);

    py::list result;
    for (std::size_t j = 0; j < slots; ++j) {
        // The library's tables are column-major; numpy's row-major.
        if (shapes[j].rows > 1 && shapes[j].columns > 1) transpose_blocks(outputs[j], calls, shapes[j].rows);
        result.append(std::move(outputs[j]));
    }
    return result;
}

}  // namespace

PYBIND11_MODULE(_qel, module) {
    module.doc() =
        "The five probabilities of the race model with the QEL plug-ins' checks, and the fitting library. "
        "Use the functions of the qel package rather than this module.";
    module.def("probability", &probability, py::arg("plugin"), py::arg("nlhs"), py::arg("arguments"),
               py::arg("taus"), "probability(plugin, nlhs, arguments, taus) -> list of (calls, rows, columns) arrays");
    bind_fit(module);
    bind_study(module);
}
