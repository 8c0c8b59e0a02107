// The digest that saved fits and checkpoint lines carry of their content,
// and that keys a simulation study's plan: the 64-bit FNV-1a hash of the
// text, as 16 hexadecimal digits. It finds an edited or damaged file; it
// is no defence against one forged on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qelfit {
namespace detail {

inline std::string content_digest(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace detail
}  // namespace qelfit
