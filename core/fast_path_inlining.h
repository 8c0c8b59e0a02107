// Compiler hints of the fast paths' inner loops.
#ifndef QEL_CORE_FAST_PATH_INLINING_H
#define QEL_CORE_FAST_PATH_INLINING_H

// A loop over the pools asks for every call in it to be inlined, the closed
// forms included, whatever their size.
#if defined(__GNUC__)
#define QEL_FLATTEN __attribute__((flatten))
#else
#define QEL_FLATTEN
#endif

// A loop over a group of four pools asks to be unrolled into four
// independent chains.
#if defined(__GNUC__)
#define QEL_UNROLL4 _Pragma("GCC unroll 4")
#else
#define QEL_UNROLL4
#endif

#endif
