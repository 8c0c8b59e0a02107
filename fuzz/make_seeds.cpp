// Writes the committed seed corpus: for every plug-in a few valid calls (both
// onset models, empty and full lists, row and column vectors) and a few calls
// that each fail one check. Run as make_seeds <dir>; files go to
// <dir>/<plugin>/.
#include "fuzz_arguments.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using qelfuzz::Encoder;
using qelfuzz::Kind;

namespace {

// Turns hand-written calls into byte strings and saves each as one raw seed file. Each plug-in has
// a builder that chains Encoder calls in the plug-in's argument order and passes its list through
// well_posed, which appends three byte strings of the other form. main hands each finished list to
// write with the plug-in's name. The bytes don't say which plug-in they are for, so the directory
// is the only link between a seed and its target. A name starting with err_ marks a call meant to
// be refused.
struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // Copies the bytes, because the chained calls return a reference to a temporary Encoder that
    // is gone once the list has been built.
    Seed(std::string n, const Encoder& e) : name(std::move(n)), bytes(e.bytes()) {}
    Seed(std::string n, std::vector<std::uint8_t> b) : name(std::move(n)), bytes(std::move(b)) {}
};

// Calls of the well-posed form, drawn from fixed bytes.
std::vector<Seed> well_posed(std::vector<Seed> seeds) {
    // The start value is fixed and set anew on each call, so every run writes the same files and
    // each plug-in gets the same three byte strings. They still become different calls, since the
    // decoder reads them against the plug-in's description.
    std::uint32_t state = 12345;
    for (int k = 0; k < 3; ++k) {
        // One element of value 3, not three elements. 3 modulo 4 is 3, which selects the
        // well-posed form.
        std::vector<std::uint8_t> bytes = {3};
        for (int i = 0; i < 96; ++i) {
            // Unsigned 32-bit arithmetic wraps modulo 2^32, which the sequence relies on. The
            // state carries over from one seed to the next, so the three differ.
            state = state * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods. A decoder that needs more than these 96 bytes reads zeros from there on.
            bytes.push_back(static_cast<std::uint8_t>(state >> 24));
        }
        seeds.emplace_back("well_posed_" + std::to_string(k + 1), bytes);
    }
    return seeds;
}

// The directory <dir>/<plugin> must already exist, since fopen doesn't create it. A file that
// can't be opened is reported and skipped, and the rest are still tried. Names must be unique
// within one plug-in, or the later seed replaces the earlier one.
void write(const std::string& dir, const char* plugin, const std::vector<Seed>& seeds) {
    for (const Seed& s : seeds) {
        const std::string path = dir + "/" + plugin + "/" + s.name;
        // Binary mode matters: a seed can hold any byte value, and text mode would alter newline
        // bytes on some platforms.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            continue;
        }
        std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
        std::fclose(f);
    }
}

const std::vector<double> kV3 = {0.03, 0.05, 0.02};
// Entries rise and stay within [0, 1]; err_k_decreasing and err_k_above_one break one of these
// rules each.
const std::vector<double> kK3 = {0.1, 0.4, 0.8};
const std::vector<double> kV5 = {0.5, 0.25, 1.5, 0.75, 0.125};
// Multiples of 1/64, such as 0.9375 = 60/64, which the value format can hold in a single tag byte.
const std::vector<double> kK6 = {0.0625, 0.25, 0.5, 0.75, 0.875, 0.9375};

std::vector<Seed> penc() {
    // Element numbers start at 0. In x_truncated, 2.7 cut to 2 names the last of three rates,
    // while rounding to 3 would fall past the end.
    return well_posed({
        {"reference", Encoder(6, 5).scalar(50).column(kV3).row(kK3).scalar(0).scalar(0)},
        {"gaussian_onset", Encoder(6, 5).scalar(2.5).column(kV5).column(kK6).scalar(2).scalar(0.5)},
        {"one_element", Encoder(1, 5).scalar(1).column({0.5}).row({0.25, 1}).scalar(0).scalar(0)},
        {"x_truncated", Encoder(3, 5).scalar(50).column(kV3).row(kK3).scalar(2.7).scalar(0)},
        {"no_time", Encoder(0, 5).scalar(0).column(kV3).row(kK3).scalar(1).scalar(0)},
        {"err_four_inputs", Encoder(8, 4).scalar(50).column(kV3).row(kK3).scalar(0)},
        {"err_row_v", Encoder(1, 5).scalar(50).row(kV3).row(kK3).scalar(0).scalar(0)},
        {"err_x_negative", Encoder(1, 5).scalar(50).column(kV3).row(kK3).scalar(-1).scalar(0)},
        {"err_scalar_k", Encoder(1, 5).scalar(50).column(kV3).scalar(0.5).scalar(0).scalar(0)},
        {"err_negative_rate", Encoder(6, 5).scalar(50).column({0.03, -0.001, 0.02}).row(kK3).scalar(0).scalar(0)},
        {"err_three_exposures", Encoder(1, 5).row({10, 50, 100}).column(kV3).row(kK3).scalar(0).scalar(0)},
        {"err_k_decreasing", Encoder(1, 5).scalar(50).column(kV3).row({0.5, 0.3, 0.2}).scalar(0).scalar(0)},
    });
}

std::vector<Seed> pwho() {
    // err_matrix_r lists 0 to 3, all distinct and valid for five rates, so only its 2x2 shape is
    // wrong. err_r_too_large uses 3, the first number past three rates.
    return well_posed({
        {"two_of_three", Encoder(6, 5).scalar(50).column(kV3).row(kK3).int32_row({0, 2}).scalar(0)},
        {"gaussian_onset", Encoder(6, 5).scalar(2.5).column(kV5).column(kK6).int32_row({4, 1, 2}).scalar(0.5)},
        {"empty_report", Encoder(2, 5).scalar(50).column(kV3).row(kK3).array(Kind::Int32, 0, 0, {}).scalar(0)},
        {"all_reported", Encoder(6, 5).scalar(3).column(kV5).row(kK6).int32_row({0, 1, 2, 3, 4}).scalar(0)},
        {"double_list", Encoder(1, 5).scalar(50).column(kV3).row(kK3).array(Kind::Double, 2, 1, {1, 0}).scalar(0)},
        {"err_matrix_r", Encoder(1, 5).scalar(50).column(kV5).row(kK6).array(Kind::Int32, 2, 2, {0, 1, 2, 3}).scalar(0)},
        {"err_r_repeated", Encoder(1, 5).scalar(50).column(kV3).row(kK3).int32_row({1, 1}).scalar(0)},
        {"err_r_too_large", Encoder(1, 5).scalar(50).column(kV3).row(kK3).int32_row({3}).scalar(0)},
        {"err_seven_outputs", Encoder(7, 5).scalar(50).column(kV3).row(kK3).int32_row({0}).scalar(0)},
        {"err_nan_rate", Encoder(1, 5).scalar(50).column({0.03, NAN, 0.02}).row(kK3).int32_row({0}).scalar(0)},
        {"err_k_above_one", Encoder(1, 5).scalar(50).column(kV3).row({0.1, 0.4, 1.5}).int32_row({0, 2}).scalar(0)},
    });
}

// Display 0 .. 4: targets 0, 1, 2, distractors 3, 4.
std::vector<Seed> ppar() {
    const std::vector<double> T = {0, 1, 2};
    const std::vector<double> D = {3, 4};
    // Valid calls split all the elements between the two lists, so no_distractors changes to three
    // rates, which {0, 1, 2} covers alone. err_t_and_d_sharing has 3 + 2 = 5 entries for five
    // rates, so a count alone would accept it, though 2 appears twice and 3 is missing.
    // err_d_too_large likewise keeps the total at five.
    return well_posed({
        {"two_reported", Encoder(6, 7).scalar(2).column(kV5).row(kK6).int32_row({0, 2}).int32_row(T).int32_row(D).scalar(0)},
        {"gaussian_onset", Encoder(6, 7).scalar(2).column(kV5).row(kK6).int32_row({1}).int32_row(T).int32_row(D).scalar(0.5)},
        {"empty_report", Encoder(1, 7).scalar(2).column(kV5).row(kK6).array(Kind::Int32, 1, 0, {}).int32_row(T).int32_row(D).scalar(0)},
        {"no_distractors", Encoder(6, 7).scalar(50).column(kV3).row(kK3).int32_row({1}).int32_row({0, 1, 2}).array(Kind::Int32, 0, 0, {}).scalar(0)},
        {"err_more_reported_than_targets", Encoder(1, 7).scalar(2).column(kV5).row(kK6).int32_row({0, 1}).int32_row({0}).int32_row({1, 2, 3, 4}).scalar(0)},
        {"err_lists_not_covering", Encoder(1, 7).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row({0, 1}).int32_row({3}).scalar(0)},
        {"err_d_too_large", Encoder(1, 7).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row({3, 5}).scalar(0)},
        {"err_six_inputs", Encoder(8, 6).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D)},
        {"err_r_outside_t", Encoder(6, 7).scalar(2).column(kV5).row(kK6).int32_row({3}).int32_row(T).int32_row(D).scalar(0)},
        {"err_t_and_d_sharing", Encoder(6, 7).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row({0, 1, 2}).int32_row({2, 4}).scalar(0)},
        {"err_vector_sigma", Encoder(1, 7).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).row({0, 1})},
    });
}

std::vector<Seed> xrddist() {
    const std::vector<double> T = {0, 1, 2};
    const std::vector<double> D = {3, 4};
    // The last argument counts stored distractors, here at most 2. In n_denc_truncated, 2.9 cut to
    // 2 just fits, while rounding to 3 would exceed the list; empty_d can only ask for 0.
    // err_k_far_outside repeats one value, so the order holds and only the range is broken.
    return well_posed({
        {"one_distractor", Encoder(3, 8).scalar(2).column(kV5).row(kK6).int32_row({0, 2}).int32_row(T).int32_row(D).scalar(0).scalar(1)},
        {"gaussian_onset", Encoder(3, 8).scalar(2).column(kV5).row(kK6).int32_row({1}).int32_row(T).int32_row(D).scalar(0.5).scalar(2)},
        {"no_distractor_stored", Encoder(1, 8).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(0)},
        {"empty_d", Encoder(3, 8).scalar(50).column(kV3).row(kK3).int32_row({1}).int32_row({0, 1, 2}).array(Kind::Int32, 0, 0, {}).scalar(0).scalar(0)},
        {"n_denc_truncated", Encoder(2, 8).scalar(2).column(kV5).row(kK6).array(Kind::Int32, 0, 0, {}).int32_row(T).int32_row(D).scalar(0).scalar(2.9)},
        {"err_scalar_k", Encoder(1, 8).scalar(2).column(kV5).scalar(0.5).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1)},
        {"err_k_far_outside", Encoder(1, 8).scalar(2).column(kV5).row({1e8, 1e8, 1e8, 1e8, 1e8, 1e8}).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1)},
        {"err_nine_inputs", Encoder(4, 9).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(0)},
        {"err_d_repeated", Encoder(3, 8).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row({3, 3}).scalar(0).scalar(1)},
        {"err_vector_n_denc", Encoder(3, 8).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).row({1, 2})},
    });
}

std::vector<Seed> xrdpenc() {
    const std::vector<double> T = {0, 1, 2};
    const std::vector<double> D = {3, 4};
    // The ninth argument is a position in the distractor list, not an element number: 0 means
    // element 3, 1 means element 4, and 2 in err_xd_past_d is the first past the end. With an
    // empty list even 0 is outside, hence err_empty_d. In xd_truncated, -0.5 cut toward zero gives
    // 0, where rounding down would give -1.
    return well_posed({
        {"first_distractor", Encoder(3, 9).scalar(2).column(kV5).row(kK6).int32_row({0, 2}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(0)},
        {"gaussian_onset", Encoder(3, 9).scalar(2).column(kV5).row(kK6).int32_row({1}).int32_row(T).int32_row(D).scalar(0.5).scalar(2).scalar(1)},
        {"no_distractor_stored", Encoder(1, 9).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(0).scalar(1)},
        {"xd_truncated", Encoder(3, 9).scalar(2).column(kV5).row(kK6).array(Kind::Int32, 0, 0, {}).int32_row(T).int32_row(D).scalar(0).scalar(2.9).scalar(-0.5)},
        {"no_time", Encoder(3, 9).scalar(-1).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(0)},
        {"err_empty_d", Encoder(1, 9).scalar(50).column(kV3).row(kK3).int32_row({1}).int32_row({0, 1, 2}).array(Kind::Int32, 0, 0, {}).scalar(0).scalar(0).scalar(0)},
        {"err_xd_past_d", Encoder(1, 9).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(2)},
        {"err_eight_inputs", Encoder(4, 8).scalar(2).column(kV5).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1)},
        {"err_r_outside_t", Encoder(3, 9).scalar(2).column(kV5).row(kK6).int32_row({4}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(0)},
        {"err_infinite_rate", Encoder(3, 9).scalar(2).column({0.5, 0.25, INFINITY, 0.75, 0.125}).row(kK6).int32_row({0}).int32_row(T).int32_row(D).scalar(0).scalar(1).scalar(0)},
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Each name must match the builder beside it, as argument counts and order differ between
    // plug-ins. A new plug-in needs its own builder, a line here and an existing subdirectory.
    write(dir, "qelcorepenc", penc());
    write(dir, "qelcorepwho", pwho());
    write(dir, "qelcoreppar", ppar());
    write(dir, "qelcorexrddist", xrddist());
    write(dir, "qelcorexrdpenc", xrdpenc());
    return 0;
}
