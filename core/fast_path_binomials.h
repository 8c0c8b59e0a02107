// Binomial coefficients for the capacity weights of the fast paths.
#ifndef QEL_CORE_FAST_PATH_BINOMIALS_H
#define QEL_CORE_FAST_PATH_BINOMIALS_H

namespace qel_binomials {

// Pascal's triangle up to n = 32, every entry exact in a double.
constexpr int TABLE_N = 32;
struct tTable {
    double c[TABLE_N + 1][TABLE_N + 1];
};
constexpr tTable make_table() {
    tTable t{};
    for (int n = 0; n <= TABLE_N; ++n) {
        t.c[n][0] = t.c[n][n] = 1;
        for (int k = 1; k < n; ++k) t.c[n][k] = t.c[n - 1][k - 1] + t.c[n - 1][k];
    }
    return t;
}
inline constexpr tTable TABLE = make_table();

}  // namespace qel_binomials

// C(n, k), 0 outside 0 <= k <= n.
inline double binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    if (n <= qel_binomials::TABLE_N) return qel_binomials::TABLE.c[n][k];
    double r = 1;
    for (int i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

#endif
