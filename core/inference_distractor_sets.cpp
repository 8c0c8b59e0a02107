// Placeholder until this family is built.
#include "tqel.h"

double tQEL::infer_XR_ddist(int*, int, int*, int, int*, int, double, double*, int, double*, double*) { return 0; }
void tQEL::callback_infer_XR_ddistp1(int*, int) {}
void tQEL::callback_infer_XR_ddistp2(int*, int) {}
