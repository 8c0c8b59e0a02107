// Scoring typed responses: the letters a participant typed turned into the
// target positions reported, as the model needs them. The model explains
// which targets reach the store; a typed letter that was not shown
// (an intrusion), a distractor's letter, or a letter typed again adds nothing
// to that, so they are counted and set aside, never guessed into a position.
// Letters are characters of UTF-8 text (Ä, Ö, Greek letters count one
// position each), never bytes.
#include "cancellation.h"
#include "trials.h"
#include "utf8_text.h"

#include <charconv>

namespace qelfit {
namespace {

constexpr std::size_t kMaxPositions = kMaxDisplayPositions;
constexpr char32_t kEmpty = '.';     // a position that shows nothing
constexpr char32_t kNoLetter = '-';  // typed for "no letter"

using Letters = std::u32string;

// Letter case is folded for a to z alone; every other letter matches only
// itself, so that no language's rule is guessed.
char32_t upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Text as it appears in a message: quoted, with control characters and
// bytes that are not UTF-8 escaped, so that every host can show it.
std::string in_quotes(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        unsigned long code = 0;
        const std::size_t n = utf8::at(s, i, code);
        const unsigned char u = static_cast<unsigned char>(s[i]);
        if (n == 0 || u < 0x20 || u == 0x7f) {
            out += "\\x" + utf8::byte_name(u).substr(2);
            ++i;
        } else {
            out += s.substr(i, n);
            i += n;
        }
    }
    return out + "\"";
}

std::string letter_text(char32_t c) { return "'" + utf8::encode(c) + "'"; }

// Marks that combine with the letter before them (the diaeresis of a
// decomposed Ä): such a letter would count as two positions.
bool is_combining_mark(unsigned long c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The letters of `text`, one per character; `what` names the text in
// messages ("shown", "typed").
Letters letters_of(const std::string& text, const char* what) {
    Letters out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned long code = 0;
        const std::size_t n = utf8::at(text, i, code);
        if (n == 0)
            throw DataError(std::string(what) + " " + in_quotes(text) + ": byte " + std::to_string(i + 1) + " (" +
                            utf8::byte_name(static_cast<unsigned char>(text[i])) +
                            ") is not UTF-8 text; letters are given as UTF-8 text");
        if (is_combining_mark(code))
            throw DataError(std::string(what) + " " + in_quotes(text) + ": character " +
                            std::to_string(out.size() + 1) + " is a combining mark (" + utf8::code_name(code) +
                            ") that belongs to the letter before it; give each letter as one character (its "
                            "composed form, NFC)");
        out.push_back(static_cast<char32_t>(code));
        i += n;
    }
    return out;
}

// Takes indices from 0 and prints positions from 1, so {0, 2, 4} becomes "1, 3 and 5" and a single
// index has no separator.
std::string position_words(const std::vector<std::size_t>& at) {
    std::string out;
    for (std::size_t i = 0; i < at.size(); ++i)
        out += (i == 0 ? "" : i + 1 == at.size() ? " and " : ", ") + std::to_string(at[i] + 1);
    return out;
}

// Which positions hold a target, from a code or a list of positions.
std::vector<bool> target_positions(const std::string& shown, std::size_t positions, const std::string& targets,
                                   char32_t target_code) {
    std::vector<bool> is_target(positions, false);
    const Letters code = letters_of(targets, "targets");
    if (target_code != 0) {
        if (code.size() != positions)
            throw DataError("targets " + in_quotes(targets) + " has " + std::to_string(code.size()) +
                            " positions, but shown " + in_quotes(shown) + " has " + std::to_string(positions));
        for (std::size_t p = 0; p < positions; ++p) is_target[p] = code[p] == target_code;
        return is_target;
    }
    std::size_t i = 0;
    while (i < targets.size()) {
        if (targets[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = targets.find(' ', i);
        if (j == std::string::npos) j = targets.size();
        long long p = 0;
        auto [end, error] = std::from_chars(targets.data() + i, targets.data() + j, p);
        if (end != targets.data() + j || error != std::errc())
            throw DataError("targets " + in_quotes(targets) + ": " + in_quotes(targets.substr(i, j - i)) +
                            " is not a position number (positions are whole numbers separated by spaces)");
        if (p < 1 || p > static_cast<long long>(positions))
            throw DataError("targets " + in_quotes(targets) + ": position " + std::to_string(p) +
                            " is outside the display (1.." + std::to_string(positions) + ")");
        is_target[static_cast<std::size_t>(p - 1)] = true;
        i = j;
    }
    return is_target;
}

}  // namespace

char32_t typed_target_code(const std::string& code) {
    unsigned long letter = 0;
    const std::size_t n = code.empty() ? 0 : utf8::at(code, 0, letter);
    if (!code.empty() && n == 0) throw std::invalid_argument("target_code " + in_quotes(code) + " is not UTF-8 text");
    if (n != code.size()) throw std::invalid_argument("target_code " + code + " must be one character");
    return static_cast<char32_t>(letter);
}

TypedScore score_typed(const std::string& shown_text, const std::string& targets, char32_t target_code,
                       const std::string& typed_text) {
    const Letters shown = letters_of(shown_text, "shown");
    if (shown.empty() || shown.size() > kMaxPositions)
        throw DataError("shown " + in_quotes(shown_text) + " has " + std::to_string(shown.size()) +
                        " positions; a display has 1 to " + std::to_string(kMaxPositions));
    const std::vector<bool> is_target = target_positions(shown_text, shown.size(), targets, target_code);
    const Letters typed = letters_of(typed_text, "typed");
    TypedScore score{std::string(shown.size(), '.'), 0, 0, 0, 0};
    for (std::size_t p = 0; p < shown.size(); ++p) {
        if (shown[p] == kEmpty) {
            if (is_target[p])
                throw DataError("targets: position " + std::to_string(p + 1) + " is a target, but shown " +
                                in_quotes(shown_text) + " has nothing there");
            continue;
        }
        score.display[p] = is_target[p] ? 'T' : 'D';
    }
    Letters typed_before;
    for (char32_t raw : typed) {
        if (raw == ' ' || raw == kNoLetter) continue;
        const char32_t letter = upper(raw);
        if (typed_before.find(letter) != Letters::npos) {
            ++score.repeats;
            continue;
        }
        typed_before += letter;
        std::vector<std::size_t> at;
        for (std::size_t p = 0; p < shown.size(); ++p)
            if (shown[p] != kEmpty && upper(shown[p]) == letter) at.push_back(p);
        std::size_t n_targets = 0;
        for (std::size_t p : at) n_targets += is_target[p];
        if (at.empty()) {
            ++score.intrusions;
        } else if (n_targets > 0 && at.size() > 1) {
            // A distractor's letter at several positions is a distractor
            // report wherever it came from; a target's is not.
            throw DataError("typed " + in_quotes(typed_text) + ": " + letter_text(raw) + " is shown at positions " +
                            position_words(at) + " (" +
                            (n_targets == at.size() ? "targets" : "a target and a distractor") +
                            "); which of them was reported cannot be told");
        } else if (n_targets == 1) {
            score.reported |= 1u << at[0];
        } else {
            ++score.distractors;
        }
    }
    return score;
}

std::vector<TypedScore> score_typed(const std::vector<std::string>& shown, const std::vector<std::string>& targets,
                                    char32_t target_code, const std::vector<std::string>& typed) {
    if (targets.size() != shown.size() || typed.size() != shown.size())
        throw DataError("typed reports: " + std::to_string(shown.size()) + " shown, " +
                        std::to_string(targets.size()) + " targets, " + std::to_string(typed.size()) +
                        " typed; every trial needs one of each");
    std::vector<TypedScore> out;
    out.reserve(shown.size());
    qel::CheckEvery stop_point(1024);
    for (std::size_t t = 0; t < shown.size(); ++t) {
        stop_point.tick();
        try {
            out.push_back(score_typed(shown[t], targets[t], target_code, typed[t]));
        } catch (const DataError& e) {
            throw DataError("trial " + std::to_string(t + 1) + ": " + e.what());
        }
        const std::size_t positions = out.back().display.size();
        if (positions != out.front().display.size())
            throw DataError("trial " + std::to_string(t + 1) + ": shown " + in_quotes(shown[t]) + " has " +
                            std::to_string(positions) + " positions; the other trials have " +
                            std::to_string(out.front().display.size()));
    }
    return out;
}

}  // namespace qelfit
