// The one virtual callback of the enumerator: runs the routine that the
// current operation selected through callback_mode.
#include "tqel.h"

void tQEL::callback(int* subset, int size) {
    switch (callback_mode) {
    case 11: callback_prob_x(subset, size); break;
    case 12: callback_prob_WRp1(subset, size); break;
    case 13: callback_prob_WRp2(subset, size); break;
    case 14: callback_prob_PRf1(subset, size); break;
    case 15: callback_prob_PRf2(subset, size); break;
    case 16: callback_prob_PRp2(subset, size); break;
    case 17: callback_prob_PRp3(subset, size); break;
    case 18: callback_prob_PRf1xf2(subset, size); break;
    case 19: callback_infer_XR_ddistp1(subset, size); break;
    case 20: callback_infer_XR_ddistp2(subset, size); break;
    case 21: callback_infer_XR_dpencp0(subset, size); break;
    case 22: callback_infer_XR_dpencp1(subset, size); break;
    default: break;  // 10 (after construction) and any other value: nothing
    }
}
