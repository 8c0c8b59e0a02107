// UTF-8 text read as characters (code points) and written back, for the
// readers of trials and of typed responses: their letters, labels and
// displays are counted and named as characters, never as bytes.
#ifndef QEL_FIT_UTF8_TEXT_H
#define QEL_FIT_UTF8_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qelfit::utf8 {

// The length of the UTF-8 sequence at text[i] and its code point; 0 when
// the bytes there are not UTF-8 (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, beyond U+10FFFF).
inline std::size_t at(std::string_view text, std::size_t i, unsigned long& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) {
        code = b;
        return 1;
    }
    const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    code = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return n;
}

// The UTF-8 bytes of one code point.
inline std::string encode(char32_t code) {
    std::string out;
    const unsigned long u = code;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// "U+00C4": a code point as it is named in messages.
inline std::string code_name(unsigned long code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04lX", code);
    return name;
}

// "0xCE": a byte as it is named in messages.
inline std::string byte_name(unsigned char b) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", b);
    return name;
}

}  // namespace qelfit::utf8

#endif
