// Fuzzes the reader of saved fits: any text must give either fits that
// hold together (one fit per participant; every fit that was made with a
// finite log-likelihood of at most 0 and as many estimates, standard
// errors and flags as names), or a DataError whose message starts with the
// source and a line within the text. Anything else, another exception
// included, stops the fuzzer. Fits read are written again, and that text
// must read back as fits that write as the same text.
#include "model_fit.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kSource = "fuzz.txt";

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fit file reader finding: %s\n", what.c_str());
    std::abort();
}

// "fuzz.txt:<line>: " with a line from 1 to one past the last of the text.
bool located(const std::string& message, std::size_t lines) {
    const std::string prefix = std::string(kSource) + ":";
    if (message.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t i = prefix.size();
    unsigned long long line = 0;
    const std::size_t start = i;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9' && i - start < 12)
        line = line * 10 + static_cast<unsigned>(message[i++] - '0');
    if (i == start || line == 0 || line > lines + 1) return false;
    return i + 2 < message.size() && message[i] == ':' && message[i + 1] == ' ' && message[i + 2] != ' ';
}

void check(const std::vector<qelfit::FitResult>& fits) {
    std::set<std::string> seen;
    for (const qelfit::FitResult& f : fits) {
        if (!seen.insert(f.participant).second) finding("participant " + f.participant + " read twice");
        if (!f.ok) continue;
        const std::size_t k = f.names.size();
        if (f.estimate.size() != k || f.standard_error.size() != k || f.is_free.size() != k ||
            f.at_bound.size() != k || f.covariance.size() != k * k)
            finding("a fit whose estimates do not match its names");
        if (!(std::isfinite(f.log_likelihood) && f.log_likelihood <= 0))
            finding("a log-likelihood that is not the log of a probability");
        for (double x : f.estimate)
            if (!std::isfinite(x)) finding("an estimate that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    std::vector<qelfit::FitResult> fits;
    try {
        fits = qelfit::parse_fits(text, kSource);
    } catch (const qelfit::DataError& e) {
        if (!located(e.what(), lines)) finding(std::string("message without source:line: ") + e.what());
        return 0;
    } catch (const std::exception& e) {
        finding(std::string("exception other than DataError: ") + e.what());
    } catch (...) {
        finding("exception of no standard type");
    }
    check(fits);
    try {
        const std::string written = qelfit::format_fits(fits);
        if (qelfit::format_fits(qelfit::parse_fits(written, kSource)) != written)
            finding("fits written read back as other fits");
    } catch (const std::exception& e) {
        finding(std::string("fits read could not be written back: ") + e.what());
    }
    return 0;
}
