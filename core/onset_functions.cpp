// Placeholder until this family is built.
#include "tqel.h"

double tQEL::F_yes_x_tau(int, double) { return 0; }
double tQEL::F_no_x_tau(int, double) { return 0; }
double tQEL::F_yes_nu_tau(double, double) { return 0; }
double tQEL::F_no_nu_tau(double, double) { return 0; }
