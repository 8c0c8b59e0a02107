// The race sums of the whole and the partial report (fast_path_race_integrals.h)
// for the capacity distribution K, which the fast paths integrate where their
// pools cancel; shared by the single-report fast paths and the report
// distribution (report_distribution.cpp).
#ifndef QEL_CORE_FAST_PATH_REPORT_RACES_H
#define QEL_CORE_FAST_PATH_REPORT_RACES_H

#include "fast_path_lists.h"
#include "fast_path_pool_classes.h"
#include "fast_path_race_integrals.h"

#include <cstddef>

// Where the pools cancel: the unreported elements unfinished and every
// reported one finished, with room to spare or the last of them filling the
// store.
inline tRaceSum whole_report_race(int n, const int* listed, const int* R, int nR, const tWholeReportWeights& w) {
    tRaceSum r;
    for (int y = 0; y < n; ++y)
        if (listed[y] != LIST_REPORTED) r.unfinished.push_back(y);
    r.finished.assign(R, R + nR);
    r.w_not_filled = {w.spare ? w.w_spare : 0};
    r.w_filled_finished = {w.full ? w.w_full : 0};
    return r;
}

// Where the pools cancel: the unreported targets unfinished, the reported
// ones finished, and i of the distractors, with room to spare or the store
// filled by the last reported target or distractor.
inline tRaceSum partial_report_race(const int* listed, const int* T, int nT, const int* R, int nR, const int* D,
                                    int nD, const double* K) {
    const std::size_t sizes = static_cast<std::size_t>(nD) + 1;
    tRaceSum r;
    for (int j = 0; j < nT; ++j)
        if (listed[T[j]] == LIST_TARGET) r.unfinished.push_back(T[j]);
    r.finished.assign(R, R + nR);
    r.counted.assign(D, D + nD);
    r.w_not_filled.assign(sizes, 0.0);
    r.w_filled_finished.assign(sizes, 0.0);
    r.w_filled_counted.assign(sizes, 0.0);
    for (int i = 0; i <= nD; ++i) {
        if (K[nR] < 1) r.w_not_filled[i] = 1 - K[nR + i];
        if (nR >= 1) r.w_filled_finished[i] = K[nR + i] - K[nR + i - 1];
        if (i < nD) r.w_filled_counted[i] = K[nR + i + 1] - K[nR + i];
    }
    return r;
}

#endif
