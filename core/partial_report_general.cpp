// Placeholder until this family is built.
#include "tqel.h"

double tQEL::prob_PR_tau_I(int*, int, int*, int, int*, int, double, double*) { return 0; }
void tQEL::callback_prob_PRf1(int*, int) {}
void tQEL::callback_prob_PRf2(int*, int) {}
