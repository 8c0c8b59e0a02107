// What a benchmark run measured, kept for the tables of bench/RESULTS.md.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>

struct BenchResult {
    double ns = 0;       // CPU time per iteration of the calling thread
    double real_ns = 0;  // wall-clock time per iteration
    std::map<std::string, double> counters;
};

// The result of the benchmark of that name, or null when it was not run.
using BenchLookup = std::function<const BenchResult*(const std::string& name)>;

// The table of the fitting library's evaluations and fits, with its goals.
void write_fit_results(std::ostream& out, const BenchLookup& find);
// The table of the two-condition study (bench_conditions.cpp).
void write_condition_results(std::ostream& out, const BenchLookup& find);
// The table of a cell's reports in one pass against report by report
// (bench_distribution.cpp).
void write_distribution_results(std::ostream& out, const BenchLookup& find);
