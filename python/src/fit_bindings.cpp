// The fitting library as the Python package sees it: trials, parameters,
// the log-likelihood, fits, predictions and the sampler, with every long
// computation run with the interpreter lock released.
#include "fit_bindings.h"

#include "model_fit.h"
#include "trials.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using qelfit::Trials;

py::array_t<double> doubles(const std::vector<double>& values) {
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

py::array_t<double> matrix(const std::vector<double>& row_major, std::size_t n) {
    py::array_t<double> out({n, n});
    std::copy(row_major.begin(), row_major.end(), out.mutable_data());
    return out;
}

}  // namespace

void bind_fit(py::module_& m) {
    // Bad trial data: a ValueError whose message names the line and field
    // of a file or the trial.
    py::register_exception<qelfit::DataError>(m, "DataError", PyExc_ValueError);

    py::class_<Trials>(m, "Trials")
        .def_readonly("positions", &Trials::positions)
        .def_readonly("participant", &Trials::participant)
        .def_property_readonly("exposure", [](const Trials& t) { return doubles(t.exposure); })
        .def_property_readonly("masked", [](const Trials& t) {
            py::array_t<bool> out(static_cast<py::ssize_t>(t.masked.size()));
            for (std::size_t i = 0; i < t.masked.size(); ++i) out.mutable_data()[i] = t.masked[i] != 0;
            return out;
        })
        .def_readonly("display", &Trials::display)
        .def_property_readonly("reported", [](const Trials& t) {
            // Each set as its positions, 1-based, in increasing order.
            py::list out;
            for (std::uint32_t set : t.reported) {
                py::list positions;
                for (int p = 1; p <= 32; ++p)
                    if (set >> (p - 1) & 1u) positions.append(p);
                out.append(py::tuple(positions));
            }
            return out;
        })
        .def("__len__", &Trials::size);

    m.def("read_trials_csv", &qelfit::read_trials_csv, py::arg("path"), py::call_guard<py::gil_scoped_release>());
    m.def("parse_trials_csv", &qelfit::parse_trials_csv, py::arg("text"), py::arg("source"),
          py::call_guard<py::gil_scoped_release>());
    m.def("participants", &qelfit::participants, py::arg("trials"));
    m.def("trials_of", &qelfit::trials_of, py::arg("trials"), py::arg("participant"));
    m.def("parameter_names", &qelfit::parameter_names, py::arg("positions"), py::arg("kmax"));

    py::class_<qelfit::Parameters>(m, "Parameters")
        .def(py::init<>())
        .def_readwrite("C", &qelfit::Parameters::C)
        .def_readwrite("w", &qelfit::Parameters::w)
        .def_readwrite("alpha", &qelfit::Parameters::alpha)
        .def_readwrite("capacity", &qelfit::Parameters::capacity)
        .def_readwrite("t0", &qelfit::Parameters::t0)
        .def_readwrite("sigma", &qelfit::Parameters::sigma)
        .def_readwrite("mu", &qelfit::Parameters::mu);

    m.def(
        "log_likelihood",
        [](const Trials& trials, const qelfit::Parameters& p, int kmax, bool derivatives) {
            qelfit::LogLikelihood result;
            {
                py::gil_scoped_release release;
                result = qelfit::log_likelihood(trials, p, kmax, derivatives);
            }
            py::dict out;
            out["value"] = result.value;
            out["gradient"] = doubles(result.gradient);
            out["information"] = matrix(result.information, result.gradient.size());
            out["impossible_trials"] = result.impossible_trials;
            out["problem"] = result.problem;
            return out;
        },
        py::arg("trials"), py::arg("parameters"), py::arg("kmax"), py::arg("derivatives"));
}
