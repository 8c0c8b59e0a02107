// The fitting library's part of the extension module.
#ifndef QEL_PYTHON_FIT_BINDINGS_H
#define QEL_PYTHON_FIT_BINDINGS_H

#include <pybind11/pybind11.h>

void bind_fit(pybind11::module_& module);

#endif
