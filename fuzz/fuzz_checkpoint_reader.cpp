// Fuzzes the reader of a simulation study's checkpoint: any text must give
// either studies that hold together (each index once, the plan's number of
// participants, lines that write and read back as themselves), or an
// std::invalid_argument whose message names the checkpoint. Anything else,
// another exception included, stops the fuzzer. Studies read are written
// again, and that text must read back as the same studies.
#include "checkpoint_plan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kSource = "fuzz.jsonl";

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "checkpoint reader finding: %s\n", what.c_str());
    std::abort();
}

std::string lines_of(const std::vector<qelfit::StudyResult>& results) {
    std::string out;
    for (const qelfit::StudyResult& r : results) out += qelfit::study_line(r) + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qelfit::StudyPlan plan = qelfuzz::checkpoint_plan();
    static const std::string key = qelfit::study_key(plan);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<qelfit::StudyResult> results;
    try {
        results = qelfit::parse_checkpoint(text, kSource, plan);
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        if (message.rfind(std::string("checkpoint ") + kSource, 0) != 0)
            finding("message without the checkpoint's name: " + message);
        return 0;
    } catch (const std::exception& e) {
        finding(std::string("exception other than invalid_argument: ") + e.what());
    } catch (...) {
        finding("exception of no standard type");
    }
    std::set<std::uint64_t> seen;
    for (const qelfit::StudyResult& r : results) {
        if (!seen.insert(r.index).second) finding("study " + std::to_string(r.index) + " read twice");
        if (r.participants != plan.participants) finding("a study of another number of participants");
        const std::string line = qelfit::study_line(r);
        if (qelfit::study_line(qelfit::parse_study_line(line)) != line)
            finding("a study's line reads back as another: " + line);
    }
    // Written as the library writes a checkpoint, read back the same.
    try {
        const std::vector<qelfit::StudyResult> again =
            qelfit::parse_checkpoint(qelfit::format_checkpoint(key, results), kSource, plan);
        if (lines_of(again) != lines_of(results)) finding("studies written read back as other studies");
    } catch (const std::exception& e) {
        finding(std::string("studies read could not be written back: ") + e.what());
    }
    return 0;
}
