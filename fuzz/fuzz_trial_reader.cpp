// Fuzzes the CSV reader of trials: any text must give either trials that
// pass the array check and hold together (one entry of each column per
// trial, displays of one length with an element shown, reported positions
// on targets, exposures finite and >= 0), or a DataError whose message
// starts with the source and a line:column position. Anything else, another
// exception included, stops the fuzzer. Trials read are written, and the
// text written must read back as the same trials and write as the same text.
#include "trials.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

const char* const kSource = "fuzz.csv";

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "trial reader finding: %s\n", what.c_str());
    std::abort();
}

// "fuzz.csv:<line>:<column>: " with line and column from 1 on, the line
// at most one past the last of the text.
bool located(const std::string& message, std::size_t lines) {
    const std::string prefix = std::string(kSource) + ":";
    if (message.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t i = prefix.size();
    unsigned long long numbers[2] = {0, 0};
    for (unsigned long long& n : numbers) {
        const std::size_t start = i;
        while (i < message.size() && message[i] >= '0' && message[i] <= '9' && i - start < 12)
            n = n * 10 + static_cast<unsigned>(message[i++] - '0');
        if (i == start || n == 0 || i >= message.size() || message[i] != ':') return false;
        ++i;
    }
    if (numbers[0] > lines + 1) return false;
    return i + 1 < message.size() && message[i] == ' ' && message[i + 1] != ' ';
}

void check(const qelfit::Trials& t) {
    try {
        qelfit::check_trials(t);
    } catch (const std::exception& e) {
        finding(std::string("trials read from text fail the array check: ") + e.what());
    }
    const std::size_t n = t.size();
    if (n == 0) finding("trials read with no trial");
    if (t.participant.size() != n || t.masked.size() != n || t.display.size() != n || t.reported.size() != n)
        finding("columns of different lengths");
    if (t.positions < 1 || t.positions > 32) finding("positions out of 1..32: " + std::to_string(t.positions));
    for (std::size_t i = 0; i < n; ++i) {
        const std::string where = "trial " + std::to_string(i + 1) + ": ";
        if (t.participant[i].empty()) finding(where + "empty participant");
        if (!std::isfinite(t.exposure[i]) || t.exposure[i] < 0 || std::signbit(t.exposure[i]))
            finding(where + "exposure not finite and >= 0");
        if (t.masked[i] != 0 && t.masked[i] != 1) finding(where + "masked flag not 0 or 1");
        const std::string& d = t.display[i];
        if (d.size() != static_cast<std::size_t>(t.positions)) finding(where + "display of another length");
        bool shown = false;
        for (char c : d) {
            if (c != 'T' && c != 'D' && c != '.') finding(where + "display character outside T, D, .");
            shown = shown || c != '.';
        }
        if (!shown) finding(where + "display shows no element");
        for (int p = 0; p < 32; ++p)
            if (t.reported[i] >> p & 1u)
                if (p >= t.positions || d[static_cast<std::size_t>(p)] != 'T')
                    finding(where + "reported position " + std::to_string(p + 1) + " holds no target");
    }
}

bool same_trials(const qelfit::Trials& a, const qelfit::Trials& b) {
    return a.positions == b.positions && a.participant == b.participant && a.condition == b.condition &&
           a.exposure == b.exposure && a.masked == b.masked && a.display == b.display && a.reported == b.reported &&
           a.extra_names == b.extra_names && a.extra == b.extra;
}

// Whatever the reader gives, the writer writes, and its text reads back as
// the same trials and writes as the same text.
void check_written_back(const qelfit::Trials& trials) {
    std::string written;
    try {
        written = qelfit::format_trials_csv(trials);
        const qelfit::Trials again = qelfit::parse_trials_csv(written, kSource);
        if (!same_trials(trials, again)) finding("written trials read back as other trials");
        if (qelfit::format_trials_csv(again) != written) finding("written trials write back as other text");
    } catch (const std::exception& e) {
        finding(std::string("trials read could not be written back: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    qelfit::Trials trials;
    try {
        trials = qelfit::parse_trials_csv(text, kSource);
    } catch (const qelfit::DataError& e) {
        if (!located(e.what(), lines)) finding(std::string("message without source:line:column: ") + e.what());
        return 0;
    } catch (const std::exception& e) {
        finding(std::string("exception other than DataError: ") + e.what());
    } catch (...) {
        finding("exception of no standard type");
    }
    check(trials);
    check_written_back(trials);
    return 0;
}
