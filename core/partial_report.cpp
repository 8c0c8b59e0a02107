// Placeholder until this family is built.
#include "tqel.h"

double tQEL::prob_PR_tau_I_f1xf2(int*, int, int*, int, int*, int, double, double*) { return 0; }
void tQEL::callback_prob_PRf1xf2(int*, int) {}
void tQEL::callback_prob_PRp2(int*, int) {}
void tQEL::callback_prob_PRp3(int*, int) {}
