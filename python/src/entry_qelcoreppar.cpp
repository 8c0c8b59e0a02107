// The qelcoreppar plug-in's own entry point, compiled under a name of its own so
// that all five live side by side in one Python extension.
#define mexFunction qel_entry_qelcoreppar
#include "qelcoreppar.cpp"
