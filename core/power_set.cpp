// Enumeration of the k-element subsets of a list of element indices.
#include "tqel.h"

void tPowerSet::sweepcore(int* list, int n, int* out, int k) { recur(list, n, k - 1, out, k); }

// Fills out[pos] down to out[0]: out[k-1] holds the element at the smallest
// list position, so subsets come in lexicographic order of their positions.
void tPowerSet::recur(int* list, int n, int pos, int* out, int k) {
    if (pos < 0) {
        callback(out, k);
        return;
    }
    for (int i = 0; i < n - pos; ++i) {
        out[pos] = list[i];
        recur(list + i + 1, n - i - 1, pos - 1, out, k);
    }
}
