// The digits of the fitting benchmarks' fits, to compare two builds of the
// library: the log-likelihood, iterations, estimates and standard errors of
// each fit, and one evaluation with gradient and information at the
// simulating parameters.
//
//   qel_fit_digits FILE                 writes them to FILE
//   qel_fit_digits FILE --compare OLD   also prints, per design, the largest
//                                       relative differences from OLD
// A design's name as an extra argument runs that design alone.
#include "fit_designs.h"
#include "model_fit.h"
#include "trials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Digits {
    std::map<std::string, std::vector<double>> rows;  // kind -> values
};

Digits digits_of(const qelfit::Trials& t, const qelfit::Parameters& truth, int kmax) {
    Digits d;
    const qelfit::FitResult f = qelfit::fit(t, qelfit::FitOptions());
    d.rows["logL"] = {f.log_likelihood};
    d.rows["iterations"] = {static_cast<double>(f.iterations)};
    d.rows["estimate"] = f.estimate;
    d.rows["se"] = f.standard_error;
    const qelfit::LogLikelihood ll = qelfit::log_likelihood(t, truth, kmax, true);
    d.rows["value"] = {ll.value};
    d.rows["gradient"] = ll.gradient;
    d.rows["information"] = ll.information;
    return d;
}

// The largest |a - b| / |b| over the entries (entries of 0 or NaN in both: none;
// NaN in one of them: infinity);
// for the gradient and information, relative to the largest entry of b.
double difference(const std::vector<double>& a, const std::vector<double>& b, bool normwise) {
    if (a.size() != b.size()) return INFINITY;
    double scale = 0;
    for (double x : b)
        if (std::isfinite(x)) scale = std::max(scale, std::fabs(x));
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::isnan(a[i]) || std::isnan(b[i])) return INFINITY;  // one of them not available
        const double ref = normwise ? scale : std::fabs(b[i]);
        if (ref == 0 && a[i] == 0) continue;
        worst = std::max(worst, std::fabs(a[i] - b[i]) / ref);
    }
    return worst;
}

// A point near a fit's estimates that does not move with their last digits
// (the evaluation is compared away from the maximum, where the gradient is
// not all rounding): each value to 3 significant digits, the weights and
// capacity probabilities scaled back to a sum of 1.
qelfit::Parameters rounded(qelfit::Parameters p) {
    auto r = [](double x) {
        if (x == 0 || !std::isfinite(x)) return x;
        const double e = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 2);
        return std::round(x / e) * e;
    };
    auto normalised = [&](std::vector<double>& v) {
        double s = 0;
        for (double& x : v) s += x = r(x);
        for (double& x : v) x /= s;
    };
    p.C = r(p.C);
    p.alpha = r(p.alpha);
    p.t0 = r(p.t0);
    p.sigma = r(p.sigma);
    p.mu = r(p.mu);
    normalised(p.w);
    normalised(p.capacity);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qel_fit_digits FILE [--compare OLD] [design]\n";
        return 2;
    }
    const std::string out_path = argv[1];
    std::string old_path, only;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--compare" && i + 1 < argc)
            old_path = argv[++i];
        else
            only = argv[i];
    }
    struct Design {
        std::string name;
        benchdesigns::DisplayDesign d;
        qelfit::Parameters truth;
    };
    std::vector<Design> designs;
    auto add_display = [&](const std::string& name, int targets, int distractors) {
        if (!only.empty() && only != name) return;
        benchdesigns::DisplayDesign d = benchdesigns::display_design(targets, distractors);
        designs.push_back({name, d, benchdesigns::display_truth(d.kmax, d.kmax)});
    };
    add_display("whole_6", 6, 0);
    add_display("whole_8", 8, 0);
    add_display("whole_10", 10, 0);
    add_display("whole_12", 12, 0);
    add_display("whole_14", 14, 0);
    add_display("partial_4_4", 4, 4);
    add_display("partial_5_5", 5, 5);
    add_display("partial_6_6", 6, 6);
    if (only.empty() || only == "many_displays") {
        benchdesigns::DisplayDesign d = benchdesigns::many_displays_design();
        designs.push_back({"many_displays", d, benchdesigns::display_truth(6, d.kmax)});
    }
    const qelfit::Trials table =
        qelfit::read_trials_csv(std::string(QEL_SOURCE_DIR) + "/examples/data/example_experiment.csv");
    for (const char* id : {"P1", "P2", "P3"}) {
        if (!only.empty() && only != id) continue;
        const qelfit::Trials t = qelfit::trials_of(table, id);
        const qelfit::FitResult start = qelfit::fit(t, qelfit::FitOptions());
        designs.push_back({id, {t, static_cast<int>(start.estimates.capacity.size()) - 1}, rounded(start.estimates)});
    }

    std::map<std::string, Digits> old;
    if (!old_path.empty()) {
        std::ifstream in(old_path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name, kind;
            s >> name >> kind;
            std::vector<double> v;
            std::string x;
            while (s >> x) v.push_back(std::strtod(x.c_str(), nullptr));
            old[name].rows[kind] = v;
        }
    }
    std::ofstream out(out_path);
    for (const Design& g : designs) {
        const Digits d = digits_of(g.d.trials, g.truth, g.d.kmax);
        for (const auto& row : d.rows) {
            out << g.name << ' ' << row.first;
            char buf[40];
            for (double x : row.second) {
                std::snprintf(buf, sizeof buf, " %.17g", x);
                out << buf;
            }
            out << '\n';
        }
        out.flush();
        auto found = old.find(g.name);
        if (found == old.end()) continue;
        std::printf("%-14s", g.name.c_str());
        for (const char* kind : {"logL", "iterations", "estimate", "se", "value", "gradient", "information"}) {
            const bool normwise = std::string(kind) == "gradient" || std::string(kind) == "information";
            std::printf("  %s %.2g", kind, difference(d.rows.at(kind), found->second.rows[kind], normwise));
        }
        std::printf("\n");
    }
    return 0;
}
