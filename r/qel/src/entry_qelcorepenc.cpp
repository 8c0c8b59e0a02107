// The qelcorepenc plug-in's own entry point, under a name of its own so that all
// five live side by side in the package's library.
#define mexFunction qel_entry_qelcorepenc
#include "qelcorepenc.cpp"
