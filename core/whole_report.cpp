// Placeholder until this family is built.
#include "tqel.h"

double tQEL::prob_WR_tau_I(int*, int, double, double*) { return 0; }
void tQEL::callback_prob_WRp1(int*, int) {}
void tQEL::callback_prob_WRp2(int*, int) {}
