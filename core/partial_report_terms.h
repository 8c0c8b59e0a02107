// The pieces that the two forms of the partial-report probability share: the
// membership of the reported targets with the two fixed rate sums, the
// target-filled and distractor-filled terms, and the two levels of the
// callback family of modes 16, 17 and 18. Defined in partial_report.cpp.
#ifndef QEL_CORE_PARTIAL_REPORT_TERMS_H
#define QEL_CORE_PARTIAL_REPORT_TERMS_H

#include "tqel.h"

#include <vector>

// reported[y] = 1 for every element listed in R, else 0; nu_a = v(U), the
// rates of the unreported targets; nu_d = v(D).
void pr_prepare(tQEL& q, const int* R, int nR, const int* T, int nT, const int* D, int nD,
                std::vector<int>& reported);

// F_R: the store fills, at capacity nR + |S|, with a reported target r
// finishing last after the rest of R and a distractor subset S.
// Leaves callback_mode at 17 and R as the prefix of subset_b.
double pr_target_filled(tQEL& q, int* R, int nR, const int* T, int nT, int* D, int nD,
                        const std::vector<int>& reported, const double* K);

// F_D: the store fills, at capacity nR + |S| + 1, with a distractor d
// finishing last after all of R and a subset S of the other distractors.
// Expects callback_mode 17 and R as the prefix of subset_b.
double pr_distractor_filled(tQEL& q, int nR, int* D, int nD, const std::vector<int>& reported,
                            const double* K);

#endif
