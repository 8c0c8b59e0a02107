// The fitting library's part of the extension module.
#ifndef QEL_PYTHON_FIT_BINDINGS_H
#define QEL_PYTHON_FIT_BINDINGS_H

#include "cancellation.h"
#include "model_fit.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <utility>

void bind_fit(pybind11::module_& module);

namespace qelpython {

// Whether Python has a signal to handle (Ctrl-C, or SIGINT from another
// process): asked on the calling thread, with the interpreter lock.
inline bool python_interrupt(void*) {
    pybind11::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

// Runs `f` with the interpreter lock released and stoppable: on Ctrl-C the
// fitting library unwinds, and the KeyboardInterrupt that the signal
// raised reaches the caller.
template <class F>
auto stoppable(F&& f) -> decltype(f()) {
    std::optional<decltype(f())> out;
    bool stopped = false;
    {
        pybind11::gil_scoped_release release;
        qel::HostWatch watch(&python_interrupt, nullptr);
        try {
            out.emplace(f());
        } catch (const qel::Stopped&) {
            stopped = true;
        }
    }
    if (stopped) {
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw pybind11::error_already_set();
    }
    return std::move(*out);
}

// A likelihood-ratio test as a dict of its fields.
pybind11::dict test_dict(const qelfit::LikelihoodRatioTest& t);

}  // namespace qelpython

#endif
