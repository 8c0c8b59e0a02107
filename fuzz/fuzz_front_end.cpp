// Fuzzes one entry point over the fitting library (QEL_FRONT_END_qelloglik,
// _qelpredict or _qelfit) through the host layer: the bytes become a struct
// of trials, parameters (qelloglik, qelpredict) or fit options (qelfit), and
// the real mexFunction must end either in an error with a message or in the
// outputs requested, leaving no array alive. A log-likelihood that is NaN or
// above 0, or NaN in its derivatives, is a finding too; so are, from
// qelpredict, probabilities outside [0, 1] or scores not adding up to 1.
// Trials stay few and fits short, so that one input runs in milliseconds.
//
// Byte format (bytes past the end read as 0): nlhs, a byte of form flags,
// the trial count, the number of positions, then per trial its fields, then
// the parameters or options; values use the tag scheme of fuzz_arguments.h.
#include "host_layer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

#if defined(QEL_FRONT_END_qelfit)
constexpr int kMaxTrials = 6;
constexpr int kMaxPositions = 4;
constexpr int kMaxOutputs = 2;
#else
constexpr int kMaxTrials = 12;
constexpr int kMaxPositions = 6;
constexpr int kMaxOutputs = 5;
#endif

const double kAwkward[16] = {std::nan(""), INFINITY, -INFINITY, -0.0, 1e300, -1e300, 1e-300, 4.9e-324,
                             2147483648.0, 0.5, 2.7, 1e8, 700, -750, 33, 1.0000000000000002};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    bool bit() { return byte() & 1; }
    double value() {
        const std::uint8_t tag = byte();
        if (tag < 64) return tag - 8.0;
        if (tag < 128) return (tag - 64) / 64.0;
        if (tag < 160) return kAwkward[tag % 16];
        if (tag < 224) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= std::uint64_t(byte()) << (8 * i);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        const unsigned lo = byte(), hi = byte();
        return (lo | (hi << 8)) / 1000.0;
    }
    // Mostly a draw from [0, 1]; sometimes any value.
    double weight() { return byte() < 230 ? byte() / 255.0 : value(); }
};

// k weights from the bytes, scaled to add up to 1 unless the form byte says
// otherwise.
host::Array distribution(Reader& in, std::size_t k) {
    const bool raw = in.byte() >= 240;
    std::vector<double> x(k);
    double sum = 0;
    for (double& v : x) sum += v = in.weight();
    if (!raw && sum > 0 && std::isfinite(sum))
        for (double& v : x) v /= sum;
    return in.bit() ? host::row(x) : host::column(x);
}

host::Array trials(Reader& in, std::size_t n, int positions) {
    const std::uint8_t forms = in.byte();
    std::vector<double> exposure(n), masked(n), participant(n);
    std::vector<std::string> display(n), who(n);
    std::vector<std::vector<double>> lists(n);
    std::vector<double> matrix(n * static_cast<std::size_t>(positions), 0);
    for (std::size_t t = 0; t < n; ++t) {
        const std::uint8_t e = in.byte();
        exposure[t] = e < 200 ? e * 2.0 : in.value();
        const std::uint8_t m = in.byte();
        masked[t] = m < 250 ? m & 1 : in.value();
        participant[t] = in.byte() % 3 + 1;
        who[t] = std::string(1, static_cast<char>('a' + participant[t]));
        // Mostly the common length, sometimes one more or one less.
        std::size_t length = static_cast<std::size_t>(positions);
        const std::uint8_t l = in.byte();
        if (l == 255) ++length;
        if (l == 254) --length;
        for (std::size_t p = 0; p < length; ++p) {
            const std::uint8_t c = in.byte();
            display[t] += c < 100 ? 'T' : c < 180 ? 'D' : c < 250 ? '.' : static_cast<char>(c);
        }
        const std::uint8_t r = in.byte();
        for (int p = 0; p < positions; ++p)
            if (r >> p & 1) {
                lists[t].push_back(p + 1);
                matrix[t + static_cast<std::size_t>(p) * n] = 1;
            }
        if (r & 0x80) lists[t].push_back(in.value());  // an odd entry: outside, twice, not whole
    }
    std::vector<std::pair<std::string, host::Array>> fields;
    if (forms & 1) fields.emplace_back("participant", forms & 2 ? host::column(participant) : host::texts(who));
    fields.emplace_back("exposure", forms & 4 ? host::row(exposure) : host::column(exposure));
    if (forms & 8) fields.emplace_back("masked", host::column(masked));
    bool ragged = false;
    for (const std::string& d : display) ragged = ragged || d.size() != display[0].size();
    fields.emplace_back("display", forms & 16 && !ragged ? host::chars(display) : host::texts(display));
    if (!(forms & 32)) {
        if (forms & 64) {
            std::vector<host::Array> cells;
            for (const std::vector<double>& list : lists) cells.push_back(host::row(list));
            fields.emplace_back("reported", host::cell(n, 1, std::move(cells)));
        } else {
            fields.emplace_back("reported", host::doubles(n, static_cast<std::size_t>(positions), matrix));
        }
    }
    if (forms == 255) fields.emplace_back("extra", host::scalar(1));
    return host::structure(std::move(fields));
}

#if !defined(QEL_FRONT_END_qelfit)
host::Array parameters(Reader& in, int positions) {
    const std::uint8_t forms = in.byte();
    std::vector<std::pair<std::string, host::Array>> fields;
    fields.emplace_back("C", host::scalar(in.byte() < 240 ? in.byte() / 2000.0 : in.value()));
    const std::size_t w = static_cast<std::size_t>(positions) + (forms == 254 ? 1 : 0);
    fields.emplace_back("w", distribution(in, w));
    std::size_t k = 1 + in.byte() % (static_cast<std::size_t>(positions) + 2);
    fields.emplace_back("capacity", distribution(in, k));
    const char* optional[] = {"alpha", "t0", "sigma", "mu"};
    for (int i = 0; i < 4; ++i)
        if (forms >> i & 1) {
            const std::uint8_t v = in.byte();
            fields.emplace_back(optional[i], host::scalar(v < 200 ? v / 4.0 - (i == 1 ? 10 : 0) : in.value()));
        }
    if (forms == 255) fields.emplace_back("beta", host::scalar(0));
    host::Array p = host::structure(std::move(fields));
    // Sometimes as the estimates of a fit.
    if (forms >> 4 != 15) return p;
    std::vector<std::pair<std::string, host::Array>> fit;
    fit.emplace_back("ok", host::logicals(1, 1, {1}));
    fit.emplace_back("estimates", std::move(p));
    return host::structure(std::move(fit));
}
#else
// Name/value pairs of fit options; the fit itself is kept short: one start,
// one thread, at most a few iterations.
std::vector<host::Array> options(Reader& in, int positions) {
    std::vector<host::Array> out;
    const int count = in.byte() % 4;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t pick = in.byte();
        switch (pick % 10) {
        case 0: out.push_back(host::text("C")); out.push_back(host::scalar(in.weight() / 10)); break;
        case 1: out.push_back(host::text("w")); out.push_back(distribution(in, static_cast<std::size_t>(positions))); break;
        case 2: out.push_back(host::text("equal_weights")); out.push_back(host::scalar(in.byte() % 3)); break;
        case 3: out.push_back(host::text("alpha")); out.push_back(host::scalar(in.value())); break;
        case 4:
            out.push_back(host::text("capacity"));
            out.push_back(distribution(in, 1 + in.byte() % (static_cast<std::size_t>(positions) + 2)));
            break;
        case 5: out.push_back(host::text("t0")); out.push_back(host::scalar(in.value())); break;
        case 6: out.push_back(host::text("sigma")); out.push_back(host::scalar(in.value())); break;
        case 7: out.push_back(host::text("mu")); out.push_back(host::scalar(in.value())); break;
        case 8: out.push_back(host::text("kmax")); out.push_back(host::scalar(in.byte() % (positions + 2))); break;
        case 9: out.push_back(host::text("tolerance")); out.push_back(host::scalar(in.value())); break;
        }
    }
    out.push_back(host::text("max_iterations"));
    out.push_back(host::scalar(1 + in.byte() % 8));
    out.push_back(host::text("threads"));
    out.push_back(host::scalar(1));
    return out;
}
#endif

// An input as text, for reproducing a finding.
std::string describe(const mxArray* a) {
    if (mxIsStruct(a)) {
        std::string out = "{";
        for (const std::string& f : host::field_names(a)) out += " " + f + ": " + describe(host::field(a, f)) + ";";
        return out + " }";
    }
    if (mxIsCell(a)) {
        std::string out = "{";
        for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) out += " " + describe(mxGetCell(a, i));
        return out + " }";
    }
    if (mxIsChar(a)) {
        std::string out;
        for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
            char buf[8];
            const unsigned c = static_cast<unsigned>(mxGetChars(a)[i]);
            std::snprintf(buf, sizeof buf, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
            out += buf;
        }
        return "'" + out + "'";
    }
    std::string out = "[";
    char buf[32];
    if (mxIsDouble(a))
        for (double x : host::values(a)) out += (std::snprintf(buf, sizeof buf, " %.17g", x), buf);
    else
        for (int x : host::logical_values(a)) out += (std::snprintf(buf, sizeof buf, " %d", x), buf);
    return out + " ] (" + std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + ")";
}

const std::vector<const mxArray*>* current = nullptr;

[[noreturn]] void finding(const std::string& what) {
    if (current)
        for (const mxArray* a : *current) std::fprintf(stderr, "input: %s\n", describe(a).c_str());
    std::fprintf(stderr, "front-end finding: %s\n", what.c_str());
    std::abort();
}

#if defined(QEL_FRONT_END_qelpredict)
// Every condition's score distribution is one: probabilities in [0, 1]
// adding up to 1, its mean between 0 and the number of targets; position
// probabilities in [0, 1].
void check_predictions(const mxArray* s) {
    constexpr double slack = 1e-9;
    auto in_unit = [](double x) { return std::isfinite(x) && x >= -slack && x <= 1 + slack; };
    for (std::size_t i = 0; i < mxGetNumberOfElements(s); ++i) {
        const std::string where = "condition " + std::to_string(i + 1) + ": ";
        const mxArray* score = host::field(s, "score", i);
        const mxArray* position = host::field(s, "position", i);
        const mxArray* mean = host::field(s, "mean_score", i);
        if (!score || !position || !mean) finding(where + "a field missing");
        double sum = 0;
        for (double x : host::values(score)) {
            if (!in_unit(x)) finding(where + "score probability " + std::to_string(x));
            sum += x;
        }
        if (std::fabs(sum - 1) > 1e-8) finding(where + "score probabilities add up to " + std::to_string(sum));
        const double m = mxGetScalar(mean);
        const double targets = static_cast<double>(mxGetNumberOfElements(score)) - 1;
        if (!(m >= -slack && m <= targets + slack)) finding(where + "mean score " + std::to_string(m));
        for (double x : host::values(position))
            if (!in_unit(x)) finding(where + "position probability " + std::to_string(x));
    }
}
#endif

void run(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const int nlhs = in.byte() % (kMaxOutputs + 1);
    const std::size_t n = 1 + in.byte() % kMaxTrials;
    const int positions = 1 + in.byte() % kMaxPositions;
    const long alive = host::live_arrays();
    {
        std::vector<host::Array> inputs;
        inputs.push_back(trials(in, n, positions));
#if defined(QEL_FRONT_END_qelfit)
        for (host::Array& a : options(in, positions)) inputs.push_back(std::move(a));
#else
        inputs.push_back(parameters(in, positions));
#endif
        std::vector<const mxArray*> list;
        for (const host::Array& a : inputs) list.push_back(a.get());
        current = &list;
        const long before = host::live_arrays();
        host::CallResult r = host::call(mexFunction, nlhs, list);
        if (!r.ok) {
            if (r.error.empty()) finding("an error without a message");
            if (host::live_arrays() != before) finding("arrays left alive by a failed call: " + r.error);
        } else {
            const std::size_t wanted = static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs);
            if (r.outputs.size() < wanted) finding("fewer output slots than requested");
            for (std::size_t i = 0; i < wanted; ++i)
                if (!r.outputs[i]) finding("output " + std::to_string(i + 1) + " not set");
#if defined(QEL_FRONT_END_qelloglik)
            const mxArray* v = r.outputs[0].get();
            if (!mxIsDouble(v) || mxGetNumberOfElements(v) != 1) finding("the log-likelihood is not a scalar");
            const double l = mxGetScalar(v);
            if (std::isnan(l) || l > 1e-9) finding("log-likelihood " + std::to_string(l));
            // A finite log-likelihood has a gradient and information free of
            // NaN; they may overflow (a capacity probability near the
            // smallest double carrying a report makes d/dpK about 1/pK).
            if (std::isfinite(l))
                for (std::size_t i = 1; i < 3 && i < r.outputs.size(); ++i)
                    for (double x : host::values(r.outputs[i].get()))
                        if (std::isnan(x)) finding("output " + std::to_string(i + 1) + " holds NaN");
#endif
#if defined(QEL_FRONT_END_qelpredict)
            check_predictions(r.outputs[0].get());
#endif
        }
    }
    current = nullptr;
    if (host::live_arrays() != alive) finding("arrays left alive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(data, size);
    return 0;
}
