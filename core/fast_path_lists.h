// The report lists as the fast paths take them: the role of every display
// element. A fast path evaluates only lists that the model describes (every
// entry on the display and named once, no element both a reported element
// and a distractor, reported elements among the targets); any other lists
// are left to the reference operations, which define what they give.
#ifndef QEL_CORE_FAST_PATH_LISTS_H
#define QEL_CORE_FAST_PATH_LISTS_H

// What a display element is to the report lists. A target is an unreported
// one; an element no list names keeps LIST_NONE.
enum tListRole { LIST_NONE = 0, LIST_REPORTED, LIST_TARGET, LIST_DISTRACTOR };

// Gives every element that L names (n entries) the role `to`, where it held
// `from`. False, with the roles partly written, when n is negative or an
// entry is off the display or holds another role: named twice, named by an
// earlier list it must not share an element with, or (from = LIST_TARGET)
// not named by the list of targets.
inline bool assign_roles(int n_x, const int* L, int n, tListRole from, tListRole to, int* roles) {
    if (n < 0) return false;
    for (int j = 0; j < n; ++j) {
        if (L[j] < 0 || L[j] >= n_x || roles[L[j]] != from) return false;
        roles[L[j]] = to;
    }
    return true;
}

#endif
