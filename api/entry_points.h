// The library's entry points, listed once. The build (CMakeLists.txt and
// gateways/front_end.cmake), the Octave and MATLAB build function
// (toolbox/build_plugins.m) and the probabilities' API that Python's module
// and R's registration call read their names from the lines below, so each
// line keeps its form: one entry per line, the name first.
//
// QEL_PROBABILITY(name, probability, interface): a probability plug-in, the
// qelapi::Probability it computes, and the MATLAB array interface it is
// built for (large: -largeArrayDims; compatible: -compatibleArrayDims, the
// 32-bit one).
//
// QEL_FITTING(name): an Octave and MATLAB function over the fitting
// library, with its gateway gateways/<name>.cpp and its help
// toolbox/<name>.m.
#ifndef QEL_API_ENTRY_POINTS_H
#define QEL_API_ENTRY_POINTS_H

#define QEL_PROBABILITY_ENTRY_POINTS(QEL_PROBABILITY)            \
    QEL_PROBABILITY(qelcorepenc, encoding, large)                \
    QEL_PROBABILITY(qelcorepwho, whole_report, large)            \
    QEL_PROBABILITY(qelcoreppar, partial_report, large)          \
    QEL_PROBABILITY(qelcorexrddist, distractor_sets, large)      \
    QEL_PROBABILITY(qelcorexrdpenc, distractor_encoding, compatible)

#define QEL_FITTING_ENTRY_POINTS(QEL_FITTING) \
    QEL_FITTING(qelreadtrials)                \
    QEL_FITTING(qelwritetrials)               \
    QEL_FITTING(qelscoretyped)                \
    QEL_FITTING(qelfit)                       \
    QEL_FITTING(qelloglik)                    \
    QEL_FITTING(qelsimulate)                  \
    QEL_FITTING(qelpredict)                   \
    QEL_FITTING(qellrt)                       \
    QEL_FITTING(qelconfint)                   \
    QEL_FITTING(qelfitfile)                   \
    QEL_FITTING(qelstudies)

#endif
