// qelwritetrials through the host layer: a trials struct written reads back
// as the same struct and the same bytes; each bad input its message, with
// nothing left behind and no file made.
#include "front_end_inputs.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using fronttest::Call;
using fronttest::Fields;
using host::Array;

namespace {

// Writes trials to a CSV file through the gateway and compares the raw bytes with literal text.
// The call helper pairs the trials, given as a struct or as a file name, with the path to write,
// and this reader fetches the result. The first test writes a struct and then feeds the written
// file back in; the second checks that refused calls create nothing at their path.
std::string file_text(const std::string& path) {
    // Binary mode keeps line endings as stored; text mode could translate them on some platforms
    // and hide a difference.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Call write_call(Array trials, const std::string& path) {
    Call c;
    c.in.push_back(std::move(trials));
    c.in.push_back(host::text(path));
    return c;
}

TEST(Qelwritetrials, WrittenTrialsReadBackByteForByte) {
    const std::string path = ::testing::TempDir() + "qelwritetrials.csv";
    Fields f = fronttest::small_trials();
    // "007" and "7" must remain different participants, so they are kept as text. The leading
    // space in " A" forces quotes in the file, and the last name holds bytes outside ASCII.
    f.set("participant", host::texts({"007", "7", " A", "Zo\xC3\xAB"}));
    // The extra values cover a plain entry, an empty one, a comma that needs quoting, and quotes
    // that are doubled inside a quoted field.
    f.set("extra_names", host::texts({"rt"})).set("extra", host::texts({"0.25", "", "a, b", "\"q\""}));
    Call c = write_call(f.build(), path);
    host::CallResult r = host::call(mexFunction, 0, c.list());
    ASSERT_TRUE(r.ok) << r.error;
    const std::string expected =
        "participant,exposure,masked,display,reported,rt\n"
        "007,10,1,TDT,1 3,0.25\n"
        "7,40,0,TDT,,\n"
        "\" A\",80,1,TT.,2,\"a, b\"\n"
        "Zo\xC3\xAB,150,1,TTT,1 2 3,\"\"\"q\"\"\"\n";
    EXPECT_EQ(file_text(path), expected);
    // The file's name as the trials: the same bytes again.
    Call again = write_call(host::text(path), path);
    // Input and output are the same path here, so the trials must be read in full before the file
    // is replaced.
    ASSERT_TRUE(host::call(mexFunction, 0, again.list()).ok);
    EXPECT_EQ(file_text(path), expected);
    std::remove(path.c_str());
}

TEST(Qelwritetrials, MessagesLeaveNoFile) {
    const std::string path = ::testing::TempDir() + "qelwritetrials_refused.csv";
    const std::vector<fronttest::MessageCase> cases = {
        {"one input", 0, [] { Call c; c.in.push_back(fronttest::small_trials().build()); return c; },
         "Two input arguments required: trials and the name of the file written."},
        {"an output", 1, [path] { return write_call(fronttest::small_trials().build(), path); },
         "No output argument."},
        {"a number for the file", 0,
         [] { Call c; c.in.push_back(fronttest::small_trials().build()); c.in.push_back(host::scalar(1)); return c; },
         "file must be the name of a file, a string."},
        {"a line break in a participant", 0,
         [path] {
             Fields f = fronttest::small_trials();
             f.set("participant", host::texts({"a", "b\nc", "b", "b"}));
             return write_call(f.build(), path);
         },
         "trial 2: participant holds a line break, which a line of the CSV format cannot hold"},
        {"an extra column named like a missing one", 0,
         [path] {
             Fields f = fronttest::small_trials();
             f.set("extra_names", host::texts({"cue"})).set("extra", host::texts({"x", "x", "y", "y"}));
             return write_call(f.build(), path);
         },
         "trials:1:6: column \"cue\" looks like \"condition\", which the header lacks; rename it \"condition\", or "
         "name it as the condition column in the reader's options"},
        {"a folder that is not there", 0,
         [] { return write_call(fronttest::small_trials().build(), "/nonexistent/t.csv"); },
         "/nonexistent/t.csv: cannot write the file: No such file or directory"},
    };
    fronttest::check_messages(mexFunction, cases);
    // Nothing removes this path beforehand, so the check relies on no file of that name existing
    // when the test starts.
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
