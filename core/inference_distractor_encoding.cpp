// Placeholder until this family is built.
#include "tqel.h"

double tQEL::infer_XR_dpenc_xd(int*, int, int*, int, int*, int, double, double*, int, int, double*, double*) { return 0; }
void tQEL::callback_infer_XR_dpencp0(int*, int) {}
void tQEL::callback_infer_XR_dpencp1(int*, int) {}
