// Placeholder until this family is built.
#include "tqel.h"

double tQEL::samp_t_x_i(int, int) { return 0; }
int tQEL::samp_vstm_K_tau(int, double, int*) { return 0; }
