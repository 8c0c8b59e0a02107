// Placeholder until this family is built.
#include "tqel.h"

double tQEL::outer_accu() { return 0; }
double tQEL::outer_accu_x(int) { return 0; }
