// The core's constants: the literals of the model's formulas, and the
// largest lists the exact sums of the fast paths take subset by subset.
// Host-free and dependency-free, so that the closed forms and the plug-ins'
// argument checks can include it alone.
#ifndef QEL_CORE_CONSTANTS_H
#define QEL_CORE_CONSTANTS_H

// The literals the model core uses for sqrt(2) and sqrt(2*pi) (the onset
// density and its standardisation); every result depends on them as they
// stand here.
constexpr double QEL_SQRT2 = 1.414213562373095;
constexpr double QEL_SQRT2PI = 2.506628274631;

// 2 / sqrt(pi), to the last digit a double holds (the partial moments of
// the processing time).
constexpr double QEL_TWO_OVER_SQRT_PI = 1.1283791670955125739;

// The fast paths evaluate one pool per subset of the elements a report or a
// distractor set can hold (one bit each of the pool index). With every
// derivative a pool carries up to seven derivative terms, 2^22 pools about
// 235 MB; for the probability alone it is one rate sum. At either limit the
// largest call takes about 2 s. Longer lists are left to the reference
// operations, whose sums grow about 3.7-fold per element.
constexpr int MOST_SET_ELEMENTS_DERIVATIVES = 22;
constexpr int MOST_SET_ELEMENTS = 26;
constexpr int most_set_elements(bool derivatives) {
    return derivatives ? MOST_SET_ELEMENTS_DERIVATIVES : MOST_SET_ELEMENTS;
}

#endif
