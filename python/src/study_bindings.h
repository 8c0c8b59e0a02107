// The simulation studies' part of the extension module.
#ifndef QEL_PYTHON_STUDY_BINDINGS_H
#define QEL_PYTHON_STUDY_BINDINGS_H

#include <pybind11/pybind11.h>

void bind_study(pybind11::module_& module);

#endif
