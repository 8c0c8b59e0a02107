// The compiled part of the Python package: the five plug-ins' own entry
// points, called through the project's host layer exactly as a MATLAB or
// Octave session calls them, so that every argument check, message and
// number is the plug-ins' own. One call evaluates a whole array of exposure
// durations with the interpreter lock released.
#include "fit_bindings.h"
#include "study_bindings.h"
#include "host_layer.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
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

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

host::Entry entry_of(const std::string& plugin) {
    if (plugin == "qelcorepenc") return qel_entry_qelcorepenc;
    if (plugin == "qelcorepwho") return qel_entry_qelcorepwho;
    if (plugin == "qelcoreppar") return qel_entry_qelcoreppar;
    if (plugin == "qelcorexrddist") return qel_entry_qelcorexrddist;
    if (plugin == "qelcorexrdpenc") return qel_entry_qelcorexrdpenc;
    throw std::invalid_argument("unknown plug-in " + plugin);
}

// One input as the Python side describes it: (kind, rows, columns, values).
// "double" holds rows * columns doubles in column-major order; "complex",
// "logical" and "other" stand for inputs of no real numeric type, which
// reach the entry point as arrays of that class with no readable values.
host::Array make_input(const py::tuple& argument) {
    if (argument.size() != 4) throw std::invalid_argument("an input is (kind, rows, columns, values)");
    std::string kind = argument[0].cast<std::string>();
    std::size_t m = argument[1].cast<std::size_t>();
    std::size_t n = argument[2].cast<std::size_t>();
    if (m != 0 && n > SIZE_MAX / sizeof(double) / m) throw std::invalid_argument("input too large");
    if (kind == "double") {
        Doubles values = argument[3].cast<Doubles>();
        if (static_cast<std::size_t>(values.size()) != m * n)
            throw std::invalid_argument("an input's values do not match its shape");
        host::Array a(mxCreateDoubleMatrix(m, n, mxREAL));
        if (m * n > 0) std::memcpy(mxGetPr(a.get()), values.data(), m * n * sizeof(double));
        return a;
    }
    if (kind == "complex") return host::numeric(m, n, mxDOUBLE_CLASS, true);
    if (kind == "logical") return host::numeric(m, n, mxLOGICAL_CLASS);
    if (kind == "other") return host::numeric(m, n, mxCELL_CLASS);
    throw std::invalid_argument("unknown input kind " + kind);
}

// Calls the plug-in once per exposure duration in `taus` (written into
// input 0, which must be a 1 x 1 double), or once with the inputs as given
// when `taus` is None. Returns, for each of max(nlhs, 1) outputs, an array
// of shape (calls, rows, columns). The first message the plug-in raises
// ends the sweep and becomes a ValueError.
py::list call(const std::string& plugin, int nlhs, const py::list& arguments, const py::object& taus) {
    host::Entry entry = entry_of(plugin);
    std::vector<host::Array> owned;
    std::vector<const mxArray*> inputs;
    for (const py::handle& item : arguments) {
        owned.push_back(make_input(item.cast<py::tuple>()));
        inputs.push_back(owned.back().get());
    }
    std::vector<double> sweep;
    bool sweeping = !taus.is_none();
    if (sweeping) {
        Doubles values = taus.cast<Doubles>();
        sweep.assign(values.data(), values.data() + values.size());
        if (inputs.empty() || mxGetNumberOfElements(inputs[0]) != 1 || !mxIsDouble(inputs[0]) ||
            mxIsComplex(inputs[0]))
            throw std::invalid_argument("the exposure sweep needs a 1 x 1 double first input");
    }
    std::size_t calls = sweeping ? sweep.size() : 1;
    std::size_t slots = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);

    std::vector<std::vector<double>> collected(slots);
    std::vector<std::pair<std::size_t, std::size_t>> shapes(slots);
    std::string error;
    bool malformed = false;
    {
        py::gil_scoped_release release;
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
    }
    if (!error.empty()) throw py::value_error(error);
    if (malformed) throw std::runtime_error(plugin + " returned outputs of an unexpected form");

    py::list outputs;
    for (std::size_t j = 0; j < slots; ++j) {
        std::size_t m = shapes[j].first;
        std::size_t n = shapes[j].second;
        py::array_t<double> out({calls, m, n});
        auto view = out.mutable_unchecked<3>();
        const std::vector<double>& values = collected[j];
        // The host's arrays are column-major; numpy's row-major.
        for (std::size_t t = 0; t < calls; ++t)
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t k = 0; k < n; ++k)
                    view(static_cast<py::ssize_t>(t), static_cast<py::ssize_t>(i), static_cast<py::ssize_t>(k)) =
                        values[t * m * n + i + k * m];
        outputs.append(std::move(out));
    }
    return outputs;
}

}  // namespace

PYBIND11_MODULE(_qel, module) {
    module.doc() =
        "The five QEL plug-ins' entry points, called as a MATLAB or Octave session calls them. "
        "Use the functions of the qel package rather than this module.";
    module.def("call", &call, py::arg("plugin"), py::arg("nlhs"), py::arg("arguments"), py::arg("taus"),
               "call(plugin, nlhs, arguments, taus) -> list of (calls, rows, columns) arrays");
    bind_fit(module);
    bind_study(module);
}
