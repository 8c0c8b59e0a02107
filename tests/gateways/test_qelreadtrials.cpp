// qelreadtrials through the host layer: a CSV file and every accepted form
// of a trials struct give one standard struct; each bad input its message;
// nothing left behind on any path.
#include "front_end_inputs.h"
#include "host_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using fronttest::Call;
using fronttest::Fields;
using host::Array;

namespace {

// A call whose only input is the given array. Tests that pass options push them onto the result
// afterwards, as name and value in turn.
Call one(Array a) {
    Call c;
    c.in.push_back(std::move(a));
    return c;
}

// Starts from the valid small trials and applies the change before the struct is built, so
// whatever the change leaves alone is still accepted. The test can then put a different result or
// message down to the changed fields.
Call trials_with(const std::function<void(Fields&)>& change) {
    Fields f = fronttest::small_trials();
    change(f);
    return one(f.build());
}

// The standard struct's contents, field by field, for comparisons.
struct Contents {
    // The field names are kept in their order in the struct, so two results that differ only in
    // field order compare unequal.
    std::vector<std::string> names, participant, display;
    std::vector<double> exposure;
    std::vector<int> masked, reported;
    // The flattened values do not show the shape: a 4-by-3 and a 3-by-4 matrix both give twelve.
    // Rows and columns are therefore compared as well.
    size_t reported_rows = 0, reported_cols = 0;
    bool operator==(const Contents& o) const {
        return names == o.names && participant == o.participant && display == o.display && exposure == o.exposure &&
               masked == o.masked && reported == o.reported && reported_rows == o.reported_rows &&
               reported_cols == o.reported_cols;
    }
};

// Runs the gateway and copies its output into plain vectors, which stay valid after the call's
// result is gone. It returns a value, so it can use EXPECT but not ASSERT.
Contents contents_of(const Call& call) {
    host::CallResult r = host::call(mexFunction, 1, call.list());
    EXPECT_TRUE(r.ok) << r.error;
    Contents c;
    // A failed call has no output to read. The failure is already recorded above, and the empty
    // contents returned here also differ from those of any real set of trials.
    if (!r.ok) return c;
    const mxArray* t = r.outputs[0].get();
    c.names = host::field_names(t);
    c.participant = host::texts_of(host::field(t, "participant"));
    c.display = host::texts_of(host::field(t, "display"));
    c.exposure = host::values(host::field(t, "exposure"));
    c.masked = host::logical_values(host::field(t, "masked"));
    // Kept in a variable because the values and both dimensions are read from it.
    const mxArray* rep = host::field(t, "reported");
    c.reported = host::logical_values(rep);
    c.reported_rows = mxGetM(rep);
    c.reported_cols = mxGetN(rep);
    // Column vectors, one entry per trial.
    for (const char* f : {"participant", "exposure", "masked", "display"}) {
        // The length of exposure serves as the number of trials, and the other per-trial fields
        // must agree with it. A result that came back as a row would fail here even if its values
        // were right.
        EXPECT_EQ(mxGetM(host::field(t, f)), c.exposure.size()) << f;
        EXPECT_EQ(mxGetN(host::field(t, f)), 1u) << f;
    }
    return c;
}

TEST(Qelreadtrials, FileGivesTheStandardStruct) {
    // The name differs from that of the lab file below, so the two tests do not write over each
    // other when run at the same time.
    const std::string path = ::testing::TempDir() + "qelreadtrials_good.csv";
    {
        // Binary mode writes the line ends as given, so the bytes read are the same on every
        // platform. The inner block closes the file, and so flushes it, before the gateway opens
        // it.
        std::ofstream out(path, std::ios::binary);
        // The second trial reports nothing, which is an empty last column, and the fourth lists
        // its positions in descending order. Both have to be accepted.
        out << "participant,exposure,masked,display,reported\n"
               "a,10,1,TDT,1 3\na,40,0,TDT,\nb,80,1,TT.,2\nb,150,1,TTT,3 2 1\n";
    }
    Contents c = contents_of(one(host::text(path)));
    std::remove(path.c_str());
    EXPECT_EQ(c.names, (std::vector<std::string>{"participant", "exposure", "masked", "display", "reported"}));
    EXPECT_EQ(c.participant, (std::vector<std::string>{"a", "a", "b", "b"}));
    EXPECT_EQ(c.exposure, (std::vector<double>{10, 40, 80, 150}));
    EXPECT_EQ(c.masked, (std::vector<int>{1, 0, 1, 1}));
    EXPECT_EQ(c.display, (std::vector<std::string>{"TDT", "TDT", "TT.", "TTT"}));
    EXPECT_EQ(c.reported_rows, 4u);
    EXPECT_EQ(c.reported_cols, 3u);
    // The matrix is stored column by column, four trials to a column. Position 1 is 1 0 0 1,
    // position 2 is 0 0 1 1 and position 3 is 1 0 0 1. Read across, trial 1 has positions 1 and 3,
    // trial 2 none, trial 3 position 2 and trial 4 all three.
    EXPECT_EQ(c.reported, (std::vector<int>{1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1}));
    // The same trials as a struct read back to the same.
    EXPECT_EQ(contents_of(one(fronttest::small_trials().build())), c);
}

TEST(Qelreadtrials, EveryFormOfAStructGivesTheSameTrials) {
    // What the gateway makes of the unchanged struct; each form below must give exactly this,
    // shape and field order included.
    const Contents reference = contents_of(one(fronttest::small_trials().build()));
    // Each form changes one field to another accepted type or orientation while keeping its
    // meaning. In the padded char matrix the rows share a width of two, so the blanks after a and
    // b have to be dropped for the labels to match.
    const std::vector<std::pair<const char*, std::function<void(Fields&)>>> forms = {
        {"display as a char matrix", [](Fields& f) { f.set("display", host::chars({"TDT", "TDT", "TT.", "TTT"})); }},
        {"participant as a char matrix, padded",
         [](Fields& f) { f.set("participant", host::chars({"a", "a", "b ", "b"})); }},
        {"masked as doubles", [](Fields& f) { f.set("masked", host::column({1, 0, 1, 1})); }},
        {"masked as a row", [](Fields& f) { f.set("masked", host::logicals(1, 4, {1, 0, 1, 1})); }},
        {"exposure as a row", [](Fields& f) { f.set("exposure", host::row({10, 40, 80, 150})); }},
        {"reported as doubles", [](Fields& f) { f.set("reported", host::doubles(4, 3, {1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1})); }},
        {"reported as a cell of positions", [](Fields& f) {
             // The lists mix the shapes a user may give: a row out of order, an empty 0-by-0, a
             // column and an ordered row. As a set, {3, 1} marks the same positions as "1 3" in
             // the CSV file.
             std::vector<Array> cells;
             cells.push_back(host::row({3, 1}));
             cells.push_back(host::doubles(0, 0, {}));
             cells.push_back(host::column({2}));
             cells.push_back(host::row({1, 2, 3}));
             // The cell itself is 1-by-4, so the entries are matched to trials by their number and
             // not by the cell's orientation.
             f.set("reported", host::cell(1, 4, std::move(cells)));
         }},
    };
    // The label of the form is printed on failure, since the loop's line alone would not tell
    // which one differed.
    for (const auto& form : forms) EXPECT_EQ(contents_of(trials_with(form.second)), reference) << form.first;

    // Without the optional columns: one participant "1", every trial masked.
    Contents plain = contents_of(trials_with([](Fields& f) { f.remove("participant").remove("masked"); }));
    // The defaults are written back as full columns, one entry for each of the four trials, so
    // code that reads the standard struct finds both fields present.
    EXPECT_EQ(plain.participant, std::vector<std::string>(4, "1"));
    EXPECT_EQ(plain.masked, std::vector<int>(4, 1));
    // Numeric participants become their decimal text.
    Contents numbered = contents_of(trials_with([](Fields& f) { f.set("participant", host::column({7, 7, 12.5, 3})); }));
    // Whole numbers are written without a decimal point, 7 as "7", while 12.5 keeps its fraction.
    EXPECT_EQ(numbered.participant, (std::vector<std::string>{"7", "7", "12.5", "3"}));
}

TEST(Qelreadtrials, ConditionsReadAsParticipantsAre) {
    // Texts, padded char rows and numbers give the same labels, written
    // back as a cell after the participants; trials without them get no
    // condition field.
    const std::vector<std::pair<const char*, std::function<Array()>>> forms = {
        {"a cell", [] { return host::texts({"cue", "cue", "7", "none"}); }},
        {"char rows", [] { return host::chars({"cue ", "cue ", "7   ", "none"}); }},
    };
    for (const auto& form : forms) {
        // form is captured by reference, which holds because trials_with runs the change before it
        // returns.
        Call c = trials_with([&](Fields& f) { f.set("condition", form.second()); });
        host::CallResult r = host::call(mexFunction, 1, c.list());
        ASSERT_TRUE(r.ok) << r.error;
        const mxArray* t = r.outputs[0].get();
        // The condition comes second, directly after participant, although the change added it to
        // a struct that already had its other fields.
        EXPECT_EQ(host::field_names(t), (std::vector<std::string>{"participant", "condition", "exposure", "masked",
                                                                  "display", "reported"}))
            << form.first;
        EXPECT_EQ(host::texts_of(host::field(t, "condition")), (std::vector<std::string>{"cue", "cue", "7", "none"}))
            << form.first;
    }
    // Numbers stand apart from the loop because their labels differ from those of the two text
    // forms.
    Call numbered = trials_with([](Fields& f) { f.set("condition", host::column({1, 1, 2.5, 2})); });
    host::CallResult r = host::call(mexFunction, 1, numbered.list());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(host::texts_of(host::field(r.outputs[0].get(), "condition")),
              (std::vector<std::string>{"1", "1", "2.5", "2"}));
    EXPECT_EQ(contents_of(one(fronttest::small_trials().build())).names,
              (std::vector<std::string>{"participant", "exposure", "masked", "display", "reported"}));
}

TEST(Qelreadtrials, LabFilesAndExtraColumnsAreRead) {
    // A lab's file with the reader's options, its extra columns carried as
    // text; a struct's extra columns (numbers become text) read back alike.
    const std::string path = ::testing::TempDir() + "qelreadtrials_lab.csv";
    {
        std::ofstream out(path, std::ios::binary);
        // The header and the words differ in case from the options below: "Subject" against
        // subject, "NoMask" against nomask. The lines end in CRLF, and the second trial's report
        // is empty just before one, so a stray carriage return would spoil it.
        out << "Subject,block,exposure_frames,mask,display,reported\r\nS1,1,3,mask,TD,1\r\nS2,2,5,NoMask,TD,\r\n";
    }
    Call c = one(host::text(path));
    // Appends one option as two inputs, the name and then its value. It holds c by reference, so
    // every option goes into the same call.
    auto option = [&c](const char* name, Array value) {
        c.in.push_back(host::text(name));
        c.in.push_back(std::move(value));
    };
    Fields columns;
    // The field name is the model's column and the value is the header used in the file. Columns
    // whose headers already match, here display and reported, need no entry.
    columns.set("participant", host::text("subject")).set("masked", host::text("mask"));
    columns.set("exposure", host::text("exposure_frames"));
    option("columns", columns.build());
    option("masked_words", host::text("mask"));
    // A cell of words here and a plain string for masked_words above: both forms are accepted.
    option("unmasked_words", host::texts({"nomask"}));
    option("exposure_unit", host::text("frames"));
    option("refresh_rate", host::scalar(100));
    host::CallResult r = host::call(mexFunction, 1, c.list());
    // Removed before the first ASSERT, which would leave the test and the file with it.
    std::remove(path.c_str());
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* t = r.outputs[0].get();
    // block is the one column that is neither the model's nor mapped to it, so it alone gives rise
    // to the two extra fields at the end.
    EXPECT_EQ(host::field_names(t), (std::vector<std::string>{"participant", "exposure", "masked", "display",
                                                              "reported", "extra_names", "extra"}));
    EXPECT_EQ(host::texts_of(host::field(t, "participant")), (std::vector<std::string>{"S1", "S2"}));
    // Frames become milliseconds: 3 frames at 100 per second last 3 / 100 s = 30 ms, and 5 last 50
    // ms.
    EXPECT_EQ(host::values(host::field(t, "exposure")), (std::vector<double>{30, 50}));
    EXPECT_EQ(host::logical_values(host::field(t, "masked")), (std::vector<int>{1, 0}));
    EXPECT_EQ(host::texts_of(host::field(t, "extra_names")), (std::vector<std::string>{"block"}));
    // Values of extra columns stay text even where they look like numbers.
    EXPECT_EQ(host::texts_of(host::field(t, "extra")), (std::vector<std::string>{"1", "2"}));

    Call numbers = trials_with([](Fields& f) {
        f.set("extra_names", host::texts({"rt", "note"}))
            .set("extra", host::cell(4, 2, [] {
                     // The cell is filled column by column: the first four strings are rt for
                     // trials 1 to 4, the last four are note.
                     std::vector<Array> items;
                     for (const char* s : {"0.25", "", "1e-05", "300", "a", "b, c", " d", "e"}) items.push_back(host::text(s));
                     return items;
                 }()));
    });
    host::CallResult texts = host::call(mexFunction, 1, numbers.list());
    ASSERT_TRUE(texts.ok) << texts.error;
    // Extra text comes back exactly as given: the empty string, the comma in "b, c" and the
    // leading blank of " d" all survive.
    EXPECT_EQ(host::texts_of(host::field(texts.outputs[0].get(), "extra")),
              (std::vector<std::string>{"0.25", "", "1e-05", "300", "a", "b, c", " d", "e"}));
    Call numeric = trials_with([](Fields& f) {
        // The numbers are those of the rt column above, with NaN in the place of the empty string.
        f.set("extra_names", host::texts({"rt"})).set("extra", host::column({0.25, NAN, 1e-05, 300}));
    });
    host::CallResult from_numbers = host::call(mexFunction, 1, numeric.list());
    ASSERT_TRUE(from_numbers.ok) << from_numbers.error;
    // NaN reads as a missing value and becomes empty text, and 1e-05 keeps its short form, so
    // numbers and strings give the same column.
    EXPECT_EQ(host::texts_of(host::field(from_numbers.outputs[0].get(), "extra")),
              (std::vector<std::string>{"0.25", "", "1e-05", "300"}));
}

TEST(Qelreadtrials, MessagesNameTheFieldOrTheTrial) {
    // The full list of accepted fields, as the message for an unknown field quotes it. A field
    // added to the gateway has to be added here too.
    const std::string fields = "participant, condition, exposure, masked, display, reported, extra_names, extra";
    // Turns a change to the trials into a function that builds the call. The change is captured by
    // value because that function runs later, from the table of cases, when the argument is gone.
    auto with = [](std::function<void(Fields&)> change) { return [change] { return trials_with(change); }; };
    auto cells = [](std::vector<Array> items) {
        // The size is read before the move. Arguments are evaluated in no fixed order, so reading
        // it inside the call could find items already emptied.
        const size_t n = items.size();
        return host::cell(n, 1, std::move(items));
    };
    // A reported cell of the four trials: `entry` for trial `trial`
    // (1-based), empty lists for the others.
    auto one_reported = [with, cells](int trial, Array (*entry)()) {
        // Everything is captured by value, since the returned function outlives this call. entry
        // is a plain function pointer, so the lambdas passed for it must capture nothing.
        return with([cells, trial, entry](Fields& f) {
            std::vector<Array> items;
            // Counts from 1 to match the trial number in the messages. With trial 4 and the row
            // {1, 4}, the first three lists are empty and the fault can only be reported for trial
            // 4.
            for (int i = 1; i <= 4; ++i) items.push_back(i == trial ? entry() : host::doubles(0, 0, {}));
            f.set("reported", cells(std::move(items)));
        });
    };
    // The matrices in the cases below are also given column by column for four trials. The value 2
    // is the sixth entry, so it sits in row 2, column 2. The lone 1 in fifth place is trial 1,
    // position 2, the D of TDT, and the one in eleventh place is trial 3, position 3, the empty
    // place of "TT.".
    const std::vector<fronttest::MessageCase> cases = {
        {"no input", 1, [] { return Call{}; },
         "The name of a CSV file of trials (or a struct of trials) required, then the reader's options as "
         "name/value pairs."},
        {"an option without a value", 1,
         [] { Call c = one(host::text("a.csv")); c.in.push_back(host::text("exposure_unit")); return c; },
         "Options come as name/value pairs ('exposure_unit', 'frames', ...) or as one struct; the last name has no "
         "value."},
        {"an unknown option", 1,
         [] {
             // Nothing in these tests writes a.csv. The message expected is about the option, so
             // options have to be checked before the file is opened.
             Call c = one(host::text("a.csv"));
             c.in.push_back(host::text("unit"));
             c.in.push_back(host::text("ms"));
             return c;
         },
         "Unknown option \"unit\"; the options are columns, masked_words, unmasked_words, exposure_unit, "
         "refresh_rate."},
        {"frames without a rate", 1,
         [] {
             // The unit is valid by itself, but frames cannot be turned into milliseconds without
             // a rate, so leaving out refresh_rate is an error and not a default.
             Call c = one(host::text("a.csv"));
             c.in.push_back(host::text("exposure_unit"));
             c.in.push_back(host::text("frames"));
             return c;
         },
         "refresh_rate must be a positive number of frames per second (Hz) when the exposure is in frames"},
        {"a column of no model's name", 1,
         [] {
             Call c = one(host::text("a.csv"));
             c.in.push_back(host::text("columns"));
             // Here subject stands on the model's side of the mapping, where only the model's
             // names are allowed. In the lab file above it was the value, which may be any header.
             Fields columns;
             columns.set("subject", host::text("id"));
             c.in.push_back(columns.build());
             return c;
         },
         "columns: \"subject\" is not a column of the model's; they are participant, condition, exposure, masked, "
         "display, reported"},
        {"options for a struct", 1,
         [] {
             // The trials and the option are both valid on their own; only the combination is
             // refused.
             Call c = one(fronttest::small_trials().build());
             c.in.push_back(host::text("masked_words"));
             c.in.push_back(host::text("mask"));
             return c;
         },
         "The reader's options apply to a CSV file; trials in a struct are given in the model's columns."},
        {"a near-miss field", 1, with([](Fields& f) { f.remove("participant").set("Subject", host::texts({"a", "a", "b", "b"})); }),
         "trials has a field \"Subject\" that looks like \"participant\", which it lacks; rename the field participant."},
        {"extra without names", 1, with([](Fields& f) { f.set("extra", host::texts({"1", "2", "3", "4"})); }),
         "trials.extra_names and trials.extra come together: the names and the values of the extra columns."},
        {"extra of the wrong shape", 1,
         with([](Fields& f) { f.set("extra_names", host::texts({"rt"})).set("extra", host::row({1, 2, 3, 4})); }),
         "trials.extra must be an N-by-E cell array of strings or real matrix, one row per trial and one column per "
         "name of extra_names (it is 1-by-4)."},
        {"an extra column named as the model's", 1,
         with([](Fields& f) { f.set("extra_names", host::texts({"Display"})).set("extra", host::column({1, 2, 3, 4})); }),
         "trials: extra column \"Display\" has the name of a column of the model's"},
        {"two outputs", 2, [] { return one(host::text("a.csv")); }, "Max 1 output argument."},
        {"a number", 1, [] { return one(host::scalar(3)); },
         "trials must be the name of a CSV file or a struct of trials (fields participant, condition, exposure, "
         "masked, display, reported)."},
        {"an empty name", 1, [] { return one(host::text("")); }, "trials is an empty file name."},
        {"a missing file", 1, [] { return one(host::text("/nonexistent/t.csv")); },
         "/nonexistent/t.csv: cannot open the file: No such file or directory"},
        {"a struct array", 1, [] { return one(Array(mxCreateStructMatrix(1, 2, 0, nullptr))); },
         "trials must be a 1-by-1 struct whose fields hold one entry per trial."},
        {"an unknown field", 1, with([](Fields& f) { f.set("rt", host::column({1, 2, 3, 4})); }),
         "trials has an unknown field \"rt\"; its fields are " + fields +
             " (other columns go in extra, named by extra_names)."},
        {"no exposure", 1, with([](Fields& f) { f.remove("exposure"); }),
         "trials has no field \"exposure\"; it needs exposure, display and reported."},
        {"no reported", 1, with([](Fields& f) { f.remove("reported"); }),
         "trials has no field \"reported\"; it needs exposure, display and reported."},
        {"exposure as text", 1, with([](Fields& f) { f.set("exposure", host::text("10")); }),
         "trials.exposure must be a real double vector, one exposure duration (ms) per trial."},
        {"exposure as a matrix", 1, with([](Fields& f) { f.set("exposure", host::doubles(2, 2, {1, 2, 3, 4})); }),
         "trials.exposure must be a real double vector, one exposure duration (ms) per trial."},
        {"no trials", 1, with([](Fields& f) { f.set("exposure", host::doubles(0, 0, {})); }),
         "trials.exposure is empty: there are no trials."},
        {"negative exposure", 1, with([](Fields& f) { f.set("exposure", host::column({10, -1, 80, 150})); }),
         "trial 2: exposure -1 is negative; it is a duration in ms"},
        {"NaN exposure", 1, with([](Fields& f) { f.set("exposure", host::column({10, 40, NAN, 150})); }),
         "trial 3: exposure \"nan\" is not a finite number"},
        {"too few displays", 1, with([](Fields& f) { f.set("display", host::texts({"TDT", "TDT", "TT."})); }),
         "trials.display must have 4 entries, one display per trial (it is 3-by-1)."},
        {"a display that is not text", 1,
         with([](Fields& f) {
             // The loop counts from 0, so i == 2 is the third trial, which the message calls trial
             // 3 and display{3}. The items are pushed one at a time because an initializer list
             // would have to copy them.
             std::vector<Array> items;
             for (int i = 0; i < 4; ++i) items.push_back(i == 2 ? host::scalar(1) : host::text("TTT"));
             f.set("display", host::cell(4, 1, std::move(items)));
         }),
         "trial 3: trials.display{3} is not a string."},
        {"display as numbers", 1, with([](Fields& f) { f.set("display", host::column({1, 2, 3, 4})); }),
         "trials.display must be a cell array of strings or a char matrix, one display per trial."},
        {"char matrix of the wrong height", 1, with([](Fields& f) { f.set("display", host::chars({"TDT", "TDT"})); }),
         "trials.display must have 4 rows, one display per trial (it has 2)."},
        {"bad display character", 1, with([](Fields& f) { f.set("display", host::texts({"TDT", "TXT", "TT.", "TTT"})); }),
         "trial 2: display \"TXT\" has 'X' at position 2; each position is T (target), D (distractor) or . (empty)"},
        {"display of the wrong length", 1,
         with([](Fields& f) { f.set("display", host::texts({"TDT", "TDT", "TT", "TTT"})); }),
         "trial 3: display \"TT\" has 2 positions; the other trials have 3"},
        {"empty first display", 1, with([](Fields& f) { f.set("display", host::texts({"", "TDT", "TT.", "TTT"})); }),
         "trial 1: display is empty"},
        {"first display too long", 1,
         with([](Fields& f) { f.set("display", host::texts({std::string(33, 'T'), "TDT", "TT.", "TTT"})); }),
         "trial 1: display has 33 positions; at most 31 are supported"},
        {"participants of the wrong number", 1, with([](Fields& f) { f.set("participant", host::texts({"a", "b"})); }),
         "trials.participant must have 4 entries, one participant per trial (it is 2-by-1)."},
        {"an empty participant", 1, with([](Fields& f) { f.set("participant", host::texts({"a", "", "b", "b"})); }),
         "trial 2: participant is empty"},
        {"a NaN participant", 1, with([](Fields& f) { f.set("participant", host::column({1, 2, NAN, 4})); }),
         "trial 3: participant NaN is not a label."},
        {"participants as logicals", 1, with([](Fields& f) { f.set("participant", host::logicals(4, 1, {1, 1, 0, 0})); }),
         "trials.participant must be a cell array of strings, a char matrix or a numeric vector, one participant per "
         "trial."},
        {"conditions of the wrong number", 1, with([](Fields& f) { f.set("condition", host::texts({"cue"})); }),
         "trials.condition must have 4 entries, one condition per trial (it is 1-by-1)."},
        {"a NaN condition", 1, with([](Fields& f) { f.set("condition", host::column({1, NAN, 2, 2})); }),
         "trial 2: condition NaN is not a label."},
        {"conditions as logicals", 1, with([](Fields& f) { f.set("condition", host::logicals(4, 1, {1, 1, 0, 0})); }),
         "trials.condition must be a cell array of strings, a char matrix or a numeric vector, one condition per "
         "trial."},
        {"masked 2", 1, with([](Fields& f) { f.set("masked", host::column({1, 2, 1, 1})); }),
         "trial 2: masked 2 must be 1 (masked) or 0 (unmasked)"},
        {"masked of the wrong length", 1, with([](Fields& f) { f.set("masked", host::column({1, 1})); }),
         "trials.masked must have 4 entries, one masked flag per trial (it is 2-by-1)."},
        {"masked as text", 1, with([](Fields& f) { f.set("masked", host::texts({"1", "1", "1", "1"})); }),
         "trials.masked must be a logical or numeric vector, one masked flag per trial."},
        {"reported of the wrong width", 1, with([](Fields& f) { f.set("reported", host::logicals(4, 2, {})); }),
         "trials.reported must be 4-by-3, one row per trial and one column per position (it is 4-by-2)."},
        {"reported holding 2", 1,
         with([](Fields& f) { f.set("reported", host::doubles(4, 3, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0})); }),
         "trial 2: trials.reported(2, 2) is 2; the matrix holds 1 (reported) and 0."},
        {"reported as text", 1, with([](Fields& f) { f.set("reported", host::text("1 2")); }),
         "trials.reported must be an N-by-P logical matrix (true: position reported correctly) or a cell array of "
         "position vectors."},
        {"reported distractor", 1,
         with([](Fields& f) { f.set("reported", host::logicals(4, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})); }),
         "trial 1: reported \"2\": position 2 holds a distractor, not a target"},
        {"reported empty position", 1,
         with([](Fields& f) { f.set("reported", host::logicals(4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0})); }),
         "trial 3: reported \"3\": position 3 is empty, not a target"},
        {"reported cell of the wrong length", 1,
         with([cells](Fields& f) {
             // One valid list for four trials. The entry itself has no fault, so the message is
             // about the length of the cell.
             std::vector<Array> items;
             items.push_back(host::row({1}));
             f.set("reported", cells(std::move(items)));
         }),
         "trials.reported must have 4 entries, one vector of reported positions per trial (it is 1-by-1)."},
        {"reported position outside", 1,
         one_reported(4, [] { return host::row({1, 4}); }),
         "trial 4: reported \"1 4\": position 4 is outside the display (1..3)"},
        {"reported position not whole", 1,
         one_reported(1, [] { return host::row({1.5}); }),
         "trial 1: reported \"1.5\": position 1.5 is not a whole number"},
        {"reported position twice", 1,
         one_reported(4, [] { return host::row({2, 2}); }),
         "trial 4: reported \"2 2\": position 2 is listed twice"},
        {"reported positions as text", 1,
         one_reported(2, [] { return host::text("1"); }),
         "trial 2: trials.reported{2} must be a vector of reported positions (1-based)."},
    };
    // The texts are written out in full above, so rewording a message in the gateway means
    // changing its case here.
    fronttest::check_messages(mexFunction, cases);
}

TEST(Qelreadtrials, FailedCreationsLeaveNothingBehind) {
    // The eight strings are four participants and four displays, which makes 14 creations in all.
    // A condition column would add five, one cell and its four strings, so the number depends on
    // which optional fields the trials carry.
    Call c = one(fronttest::small_trials().build());
    // The struct, its five fields and the eight strings of the two cells.
    EXPECT_EQ(fronttest::check_failed_creations(mexFunction, 1, c), 1 + 5 + 8);
}

}  // namespace
