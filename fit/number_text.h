// Numbers as the options text, the model's text and the trials' digest
// write them: 17 significant digits, so that every double reads back as
// itself; a list comma-separated.
#ifndef QEL_FIT_NUMBER_TEXT_H
#define QEL_FIT_NUMBER_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

namespace qelfit {
namespace detail {

inline std::string shortest(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

inline std::string list(const std::vector<double>& x) {
    std::string out;
    for (double v : x) out += (out.empty() ? "" : ",") + shortest(v);
    return out;
}

}  // namespace detail
}  // namespace qelfit

#endif
