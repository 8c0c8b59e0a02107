// A display for tests of the model core: the rates of its elements, linked
// into one model object of one location, so that every call on the object
// reads them where they live; and the state every operation must leave.
#ifndef QEL_TESTS_DISPLAY_H
#define QEL_TESTS_DISPLAY_H

#include "tqel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qeltest {

struct Display {
    std::vector<double> v;
    tQEL q;
    Display(std::vector<double> rates, double sigma)
        : v(std::move(rates)), q(static_cast<int>(v.size()), 1, 1, sigma) {
        for (size_t x = 0; x < v.size(); ++x) q.link_v_x_i(static_cast<int>(x), 0, &v[x]);
    }
    // The links point into v.
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
};

// After an operation the recursion is back at depth 0 and every element is
// unmasked.
inline void expect_rest_state(const tQEL& q, const std::string& label) {
    EXPECT_EQ(q.depth, 0) << label;
    for (int i = 0; i < q.n_x; ++i) EXPECT_EQ(q.mask[i], 1) << label << " mask[" << i << "]";
}

}  // namespace qeltest

#endif
