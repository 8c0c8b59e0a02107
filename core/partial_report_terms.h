// The pieces that the two forms of the partial-report probability share: the
// checks of the lists with the membership of the reported targets and the two
// fixed rate sums, and the target-filled and distractor-filled terms with the
// callback family of modes 16, 17 and 18. Defined in partial_report.cpp.
#ifndef QEL_CORE_PARTIAL_REPORT_TERMS_H
#define QEL_CORE_PARTIAL_REPORT_TERMS_H

#include "tqel.h"

#include <optional>
#include <vector>

// The opening of both forms. Returns the answer when the call ends here: -1
// when more elements are reported than there are targets, -2 when the targets
// and the distractors are not the whole display, and, the results cleared,
// under the fixed onset with no time to process 1 for the empty report and 0
// for any other. Otherwise sets q.tau = tau, reported[y] = 1 for every element
// listed in R, else 0 (n_x entries), nu_a = v(U), the rates of the unreported
// targets, and nu_d = v(D).
std::optional<double> pr_prepare(tQEL& q, const int* R, int nR, const int* T, int nT, const int* D, int nD,
                                 double tau, std::vector<int>& reported);

// The terms of a store that fills: F_R with a reported target r finishing
// last after the rest of R and a distractor subset S (at capacity nR + |S|),
// F_D with a distractor d finishing last after all of R and a subset S of the
// other distractors (at capacity nR + |S| + 1). Their derivatives are added
// to the result buffers; leaves callback_mode at 17 and R as the prefix of
// subset_b.
struct tFilledTerms {
    double by_target, by_distractor;  // F_R, F_D
};
tFilledTerms pr_filled(tQEL& q, int* R, int nR, const int* T, int nT, int* D, int nD,
                       const std::vector<int>& reported, const double* K);

#endif
