// Trials as labs record them: exports with their own columns, names and
// words read into the model's values, near-miss names refused, the writer's
// files read back to the same trials and the same bytes, and typed letters
// scored into reported positions.
#include "trials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using qelfit::DataError;
using qelfit::ReadOptions;
using qelfit::Trials;

namespace {

// Positions count from 1 and position p sits at bit p - 1, so set_of({1, 3}) is binary 101, or 5.
// A position must lie in 1..32: 0 would shift by a negative amount, which is undefined.
std::uint32_t set_of(std::initializer_list<int> positions) {
    std::uint32_t s = 0;
    for (int p : positions) s |= 1u << (p - 1);
    return s;
}

// Catches std::exception rather than DataError, so that refusals of the options and refusals of
// the file both come back as text, whatever their types. The name "lab.csv" passed here is the
// prefix the expected messages carry before line and column.
std::string error_of(const std::string& text, const ReadOptions& options = {}) {
    try {
        qelfit::parse_trials_csv(text, "lab.csv", options);
    } catch (const std::exception& e) {
        return e.what();
    }
    // A text no message equals, so that a parse that wrongly succeeds fails the comparison and
    // shows why.
    return "(no error)";
}

// The names are lower case while the header that uses them says "Subject", and the word "nomask"
// has to match "NoMask": both matches ignore case.
ReadOptions lab_options() {
    ReadOptions o;
    o.participant = "subject";
    o.condition = "cue";
    o.exposure = "exposure_frames";
    o.masked = "mask";
    o.masked_words = {"mask"};
    o.unmasked_words = {"nomask"};
    o.exposure_unit = "frames";
    // At 100 Hz a frame lasts 1000 / 100 = 10 ms, so 3 and 5 frames must read as 30 and 50.
    o.refresh_rate = 100;
    return o;
}

// What a file gives: the model's columns and the extra ones.
struct Export {
    const char* what;
    std::string text;
    ReadOptions options;
    // Without a participant column, each trial is expected to get participant "1"; without a
    // condition column, the condition vector stays empty instead of holding empty strings.
    std::vector<std::string> participant, condition;
    // In milliseconds, after any conversion from frames.
    std::vector<double> exposure;
    std::vector<char> masked;
    // One bit set per trial, built with set_of; 0 is a trial with nothing reported.
    std::vector<std::uint32_t> reported;
    std::vector<std::string> extra_names;
    // Indexed by column first, then by trial, in the order of extra_names: extra[1][0] is the
    // second extra column's value for the first trial.
    std::vector<std::vector<std::string>> extra;
};

TEST(TrialFiles, LabExportsGiveTheirValues) {
    // The first and last exports have no masked column and expect 1 for their trials, so masked is
    // the default. In the last, the byte-order mark must not become part of the first name: the
    // extra column is expected as plain "trial".
    const std::vector<Export> exports = {
        {"extra columns kept as their exact text, in order, quoted and empty ones too",
         "participant,exposure,rt,display,reported,note\n7,50,412.50,TD,1,\"late, tired\"\n7,80, 300 ,TD,,\n",
         {}, {"7", "7"}, {}, {50, 80}, {1, 1}, {set_of({1}), 0}, {"rt", "note"},
         {{"412.50", " 300 "}, {"late, tired", ""}}},
        {"renamed columns, mask words and frames at 100 Hz",
         "Subject,block,cue,exposure_frames,mask,display,reported\nS1,1,left,3,mask,TD,1\nS1,2,none,5,NoMask,TD,\n",
         lab_options(), {"S1", "S1"}, {"left", "none"}, {30, 50}, {1, 0}, {set_of({1}), 0}, {"block"},
         {{"1", "2"}}},
        {"pandas' True/False and 1.0/0.0 for masked",
         "exposure,masked,display,reported\n10,True,T,1\n20,False,T,\n30,1.0,T,\n40,0.0,T,1\n",
         {}, {"1", "1", "1", "1"}, {}, {10, 20, 30, 40}, {1, 0, 1, 0}, {set_of({1}), 0, 0, set_of({1})}, {}, {}},
        {"a byte-order mark, CRLF and a renamed column in another case",
         "\xEF\xBB\xBF" "trial,Duration_MS,display,reported\r\n1,15,TT,2\r\n",
         [] { ReadOptions o; o.exposure = "duration_ms"; return o; }(), {"1"}, {}, {15}, {1}, {set_of({2})},
         {"trial"}, {{"1"}}},
    };
    for (const Export& e : exports) {
        // Adds the export's description to any failure below, which would otherwise not tell which
        // one was being read.
        SCOPED_TRACE(e.what);
        Trials t = qelfit::parse_trials_csv(e.text, "lab.csv", e.options);
        EXPECT_EQ(t.participant, e.participant);
        EXPECT_EQ(t.condition, e.condition);
        // Exact comparison of doubles is sound here because the expected values, the converted
        // frames included, are whole numbers.
        EXPECT_EQ(t.exposure, e.exposure);
        EXPECT_EQ(t.masked, e.masked);
        EXPECT_EQ(t.reported, e.reported);
        EXPECT_EQ(t.extra_names, e.extra_names);
        EXPECT_EQ(t.extra, e.extra);
        // What the parser returns must also satisfy the model's own check, including trials with
        // an empty condition vector or extra columns.
        EXPECT_NO_THROW(qelfit::check_trials(t));
    }
}

TEST(TrialFiles, NearMissesAndBadOptionsAreRefused) {
    // The first 9 characters are "exposure,", so the substr calls below insert "masked," after
    // them and give the header "exposure,masked,display,reported".
    const std::string rest = "exposure,display,reported\n";
    // Builds the whole near-miss message. The line is fixed at 1 because the header stands there;
    // the column is the position of the offending name, counted from 1 and passed as text.
    auto looks = [](const char* column, const char* name, const char* known) {
        return std::string("lab.csv:1:") + column + ": column \"" + name + "\" looks like \"" + known +
               "\", which the header lacks; rename it \"" + known + "\", or name it as the " + known +
               " column in the reader's options";
    };
    ReadOptions words;
    words.masked_words = {"mask", "m"};
    words.unmasked_words = {"nomask"};
    // The refresh rate is left unset on purpose: frames cannot be turned into milliseconds without
    // it, so the options are refused before any value is used.
    ReadOptions frames;
    frames.exposure_unit = "frames";
    // Only the unmasked words are replaced, so the default masked words still apply. "TRUE" then
    // collides with the default "true", because words are compared without regard to case; the
    // message gives it in lower case.
    ReadOptions both;
    both.unmasked_words = {"0", "TRUE"};
    // Column names are compared without regard to case as well, so "id" and "ID" claim one column
    // for two purposes.
    ReadOptions twice;
    twice.participant = "id";
    twice.condition = "ID";
    // The participant column may be missing when the options don't mention it, but a column they
    // name must exist.
    ReadOptions absent;
    absent.participant = "subject";
    // Messages about the file start with file, line and column. Those about the options alone have
    // no place in the file and carry no such prefix.
    const struct {
        const char* what;
        std::string text;
        ReadOptions options;
        std::string message;
    } cases[] = {
        {"a synonym of participant", "subject,exposure,display,reported\n1,5,T,1\n", {},
         looks("1", "subject", "participant")},
        {"a synonym in another case with spaces", "exposure,display,reported,Subject ID\n5,T,1,3\n", {},
         looks("4", "Subject ID", "participant")},
        {"id", "exposure,display,reported,id\n5,T,1,3\n", {}, looks("4", "id", "participant")},
        {"a synonym of condition", "cue,exposure,display,reported\nx,5,T,1\n", {}, looks("1", "cue", "condition")},
        {"mask for masked", "exposure,mask,display,reported\n5,1,T,1\n", {}, looks("2", "mask", "masked")},
        {"a byte-order mark inside the name", "exposure,display,reported,\xEF\xBB\xBFparticipant\n5,T,1,3\n", {},
         looks("4", "\xEF\xBB\xBFparticipant", "participant")},
        {"two letters apart", "exposure,dispaly,reported\n5,T,1\n", {}, looks("2", "dispaly", "display")},
        {"exposure_ms", "exposure_ms,display,reported\n5,T,1\n", {}, looks("1", "exposure_ms", "exposure")},
        {"a missing column without a near match is named as itself", "time,display,reported\n5,T,1\n", {},
         "lab.csv:1:1: the header has no column \"exposure\"; it needs exposure, display and reported"},
        {"an extra column twice", "exposure,rt,display,RT,reported\n5,1,T,2,1\n", {},
         "lab.csv:1:4: column \"RT\" appears twice (also column 2)"},
        {"a word outside the options'", rest.substr(0, 9) + "masked," + rest.substr(9) + "5,yes,T,1\n", words,
         "lab.csv:2:2: masked \"yes\" must be \"mask\" or \"m\" (masked) or \"nomask\" (unmasked)"},
        {"the default words in any case", "exposure,masked,display,reported\n5,TRUE,T,1\n5,yes,T,1\n", {},
         "lab.csv:3:2: masked \"yes\" must be 1 (masked) or 0 (unmasked)"},
        {"negative frames", rest + "-2,T,1\n",
         [] { ReadOptions o; o.exposure_unit = "frames"; o.refresh_rate = 60; return o; }(),
         "lab.csv:2:1: exposure -2 is negative; it is a duration in frames"},
        {"frames without a refresh rate", rest + "2,T,1\n", frames,
         "refresh_rate must be a positive number of frames per second (Hz) when the exposure is in frames"},
        {"a refresh rate for ms", rest + "2,T,1\n", [] { ReadOptions o; o.refresh_rate = 60; return o; }(),
         "refresh_rate is given, but the exposure is in ms; set exposure_unit to \"frames\""},
        {"an unknown unit", rest + "2,T,1\n", [] { ReadOptions o; o.exposure_unit = "s"; return o; }(),
         "exposure_unit \"s\" must be \"ms\" or \"frames\""},
        {"a word both masked and unmasked", rest + "2,T,1\n", both,
         "the word \"true\" is among both the masked and the unmasked words"},
        {"one column for two", rest + "2,T,1\n", twice,
         "column \"id\" is given as both the participant and the condition column"},
        {"a model's name on another column than the options give", "exposure,duration,display,reported\n1,5,T,1\n",
         [] { ReadOptions o; o.exposure = "duration"; return o; }(),
         "lab.csv:1:1: column \"exposure\" has the name of the exposure column, which the options give as "
         "\"duration\"; rename one of them"},
        {"a named column absent", rest + "2,T,1\n", absent,
         "lab.csv:1:1: the header has no column \"subject\", given as the participant column"},
    };
    // Whole messages are compared, so a change of wording or of a reported position shows up here.
    // EXPECT_EQ lets the remaining cases run after a failure.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.options), c.message) << c.what;
}

TEST(TrialFiles, HostColumnsReadAsTheFile) {
    // Numbers for the exposure and the masked flag, text for the others, an
    // extra column; the same trials and messages as the file route.
    std::vector<qelfit::TrialColumn> columns = {
        {"participant", {"007", " A"}, {}},
        {"exposure", {}, {12.5, 40}},
        {"masked", {}, {1, 0}},
        {"display", {"TD", "TT"}, {}},
        {"reported", {"1", "2 1"}, {}},
        {"rt", {}, {0.25, NAN}},
    };
    Trials t = qelfit::trials_from_columns(columns, "trials");
    EXPECT_EQ(t.participant, (std::vector<std::string>{"007", " A"}));
    EXPECT_EQ(t.exposure, (std::vector<double>{12.5, 40}));
    EXPECT_EQ(t.masked, (std::vector<char>{1, 0}));
    // The order of positions in the text does not matter: "2 1" sets the same bits as "1 2".
    EXPECT_EQ(t.reported, (std::vector<std::uint32_t>{set_of({1}), set_of({1, 2})}));
    // Numbers in an extra column become text, since extras are kept as text, and NaN becomes an
    // empty field, as a missing value in a file would be.
    EXPECT_EQ(t.extra, (std::vector<std::vector<std::string>>{{"0.25", ""}}));
    columns[1].numbers[1] = -3;
    try {
        qelfit::trials_from_columns(columns, "trials");
        // Without this the test would pass silently if nothing were thrown, as the only check is
        // in the handler.
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "trials:3:2: exposure -3 is negative; it is a duration in ms");
    }
    // NaN reads as an empty value here too, but an empty masked value is refused. The default of
    // masked is for an absent column and not for a gap in a present one.
    columns[2].numbers[0] = NAN;
    // Undoes the negative exposure set above, so that the masked value is the only error left to
    // report.
    columns[1].numbers[1] = 1;
    try {
        qelfit::trials_from_columns(columns, "trials");
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "trials:2:3: masked \"\" must be 1 (masked) or 0 (unmasked)");
    }
}

TEST(TrialFiles, WrittenTrialsReadBackByteForByte) {
    // Already in the writer's own form, which is why it can be compared byte for byte: the model's
    // columns in fixed order, then the extras, with quotes only where needed. A leading space or
    // tab, a comma or a quote needs them; the inner space of "no cue" does not. Exposures such as
    // 0.1 and 33.333333333333336 must come back with the same digits.
    const std::string odd =
        "participant,condition,exposure,masked,display,reported,rt,note\n"
        "007,cue,10,1,TDT.,1 3,0.1,\n"
        "7,cue,0.1,0,TDT.,,2e-05,\"say \"\"hi\"\", twice\"\n"
        "\" A\",no cue,1e+100,1,TDT.,3,x,\"\tTab\"\n"
        "Zoë,\"a,b\",33.333333333333336,0,TDT.,1,,\"\"\"quoted\"\"\"\n";
    Trials t = qelfit::parse_trials_csv(odd, "odd.csv");
    // "007" and "7" are different participants: names stay text and are not read as numbers. The
    // leading space of " A" is part of the name.
    EXPECT_EQ(t.participant, (std::vector<std::string>{"007", "7", " A", "Zoë"}));
    EXPECT_EQ(qelfit::format_trials_csv(t), odd);
    // A carriage return inside a field is quoted, so that it cannot end the line.
    const std::string carriage_return = "participant,exposure,masked,display,reported\n\"a\rb\",5,1,T,1\n";
    EXPECT_EQ(qelfit::format_trials_csv(qelfit::parse_trials_csv(carriage_return, "cr.csv")), carriage_return);

    // A lab export reads, writes in the canonical form, and that form is a
    // fixed point.
    Trials lab = qelfit::parse_trials_csv(
        "Subject,block,cue,exposure_frames,mask,display,reported\r\nS1,1,left,3,mask,TD,1\r\nS1,2,none,5,nomask,TD,\r\n",
        "lab.csv", lab_options());
    // The options are spent in reading: the written file has the model's column names,
    // milliseconds and 1 or 0 for masked. It therefore reads back below with default options.
    const std::string written = qelfit::format_trials_csv(lab);
    EXPECT_EQ(written, "participant,condition,exposure,masked,display,reported,block\nS1,left,30,1,TD,1,1\n"
                       "S1,none,50,0,TD,,2\n");
    EXPECT_EQ(qelfit::format_trials_csv(qelfit::parse_trials_csv(written, "w.csv")), written);

    // Through a file, written whole: nothing else is left in the folder.
    const std::string path = ::testing::TempDir() + "qel_written_trials.csv";
    qelfit::write_trials_csv(t, path);
    // Binary mode keeps the stream from translating line ends, which could hide a difference in
    // the bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream back;
    back << in.rdbuf();
    EXPECT_EQ(back.str(), odd);
    EXPECT_EQ(qelfit::read_trials_csv(path).extra, t.extra);
    // Comes last, as the file is read twice above, once as raw bytes and once through the reader.
    std::remove(path.c_str());
}

TEST(TrialFiles, TheWriterRefusesWhatCannotReadBack) {
    // A valid set with one trial and one extra column. The cases below each start from a fresh
    // copy and break one thing, so that each message has a single cause.
    Trials t = qelfit::parse_trials_csv("participant,exposure,display,reported,rt\na,5,T,1,1\n", "x.csv");
    // An empty path picks the formatter and any other the file writer, so one helper covers both.
    // The cast to void is needed because both branches of the conditional must have the same type.
    // An exception other than DataError escapes and fails the test.
    auto error_of_writing = [](const Trials& trials, const std::string& path) -> std::string {
        try {
            path.empty() ? (void)qelfit::format_trials_csv(trials) : qelfit::write_trials_csv(trials, path);
        } catch (const DataError& e) {
            return e.what();
        }
        return "(no error)";
    };
    Trials broken = t;
    // Quoting lets a carriage return through, but a line feed is refused even in quotes.
    broken.participant[0] = "a\nb";
    EXPECT_EQ(error_of_writing(broken, ""),
              "trial 1: participant holds a line break, which a line of the CSV format cannot hold");
    broken = t;
    // These trials have no condition, so the written header would lack that column and the reader
    // would refuse "cue" as a near miss. The place 1:6 counts the columns as written: participant,
    // exposure, masked, display, reported, then the extra. Masked is written although the source
    // text had no such column.
    broken.extra_names[0] = "cue";
    EXPECT_EQ(error_of_writing(broken, ""),
              "trials:1:6: column \"cue\" looks like \"condition\", which the header lacks; rename it \"condition\", "
              "or name it as the condition column in the reader's options");
    broken = t;
    // Differs from the model's "display" only in case, which the reader would take as the same
    // column.
    broken.extra_names[0] = "Display";
    EXPECT_EQ(error_of_writing(broken, ""), "trials: extra column \"Display\" has the name of a column of the model's");
    broken = t;
    // An extra column must hold exactly one value per trial.
    broken.extra[0].push_back("2");
    EXPECT_EQ(error_of_writing(broken, ""), "trials: extra column \"rt\" has 2 values for 1 trials");
    // The folder is not created, so opening the file fails, and the system's own reason must end
    // the message.
    const std::string folder = ::testing::TempDir() + "qel_no_such_folder/t.csv";
    EXPECT_EQ(error_of_writing(t, folder), folder + ": cannot write the file: No such file or directory");
}

TEST(TrialFiles, TypedLettersBecomeReportedPositions) {
    const struct {
        const char* what;
        // With a nonzero code, targets holds one colour letter per position and those equal to the
        // code mark targets. With code 0 it lists the target positions as numbers.
        std::string shown, targets;
        char32_t code;
        std::string typed;
        std::string display;
        std::uint32_t reported;
        // An intrusion is a typed letter that is not shown, a distractor one shown only at
        // non-target positions, a repeat one typed again. For "KZXKB" against KXBRMF with targets
        // at 1, 3 and 5: K scores position 1, Z is an intrusion, X a distractor, the second K a
        // repeat, and B scores position 3.
        int intrusions, distractors, repeats;
    } cases[] = {
        {"targets by colour code", "KXBRMF", "RBRBRB", 'R', "kbm", "TDTDTD", set_of({1, 3, 5}), 0, 0, 0},
        {"none typed", "KXBRMF", "RBRBRB", 'R', "-", "TDTDTD", 0, 0, 0, 0},
        {"an intrusion, a distractor and a repeat", "KXBRMF", "RBRBRB", 'R', "KZXKB", "TDTDTD", set_of({1, 3}), 1, 1,
         1},
        {"targets as positions, an empty position", "AB.C", "1 4", 0, "C A", "TD.T", set_of({1, 4}), 0, 0, 0},
        {"a distractor letter shown twice", "ABB", "1", 0, "B", "TDD", 0, 0, 1, 0},
        // Letters beyond ASCII are one position each and match exactly; a
        // to z alone match in either case.
        {"a letter of two bytes first", "\xC3\x84" "BCD", "1 3", 0, "C", "TDTD", set_of({3}), 0, 0, 0},
        {"Greek letters", "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4", "1 3", 0, "\xCE\xB3\xCE\xB2\xCE\xB1\xCE\xB1",
         "TDTD", set_of({1, 3}), 0, 1, 1},
        {"a non-ASCII code and letters of three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80Z",
         "\xC3\x96" "B\xC3\x96", U'\u00D6', "\xF0\x9F\x98\x80z\xE2\x82\xAC", "TDT", set_of({1, 3}), 0, 1, 0},
        {"\xC3\xA4 is not \xC3\x84", "\xC3\x84" "B", "1", 0, "\xC3\xA4", "TD", 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the display an empty position stays '.', so positions keep their numbers: in "AB.C"
        // the letter C is at 4. A letter on two distractors, as B in "ABB", counts as one
        // distractor; no target depends on which was meant.
        qelfit::TypedScore s = qelfit::score_typed(c.shown, c.targets, c.code, c.typed);
        EXPECT_EQ(s.display, c.display);
        EXPECT_EQ(s.reported, c.reported);
        EXPECT_EQ(s.intrusions, c.intrusions);
        EXPECT_EQ(s.distractors, c.distractors);
        EXPECT_EQ(s.repeats, c.repeats);
    }
    // Uses the overload for whole lists of trials, whose messages number the trials from 1.
    auto error_of_scoring = [](std::vector<std::string> shown, std::vector<std::string> targets, char32_t code,
                               std::vector<std::string> typed) -> std::string {
        try {
            qelfit::score_typed(shown, targets, code, typed);
        } catch (const DataError& e) {
            return e.what();
        }
        return "(no error)";
    };
    // One typed letter can't tell which of two targets was reported, so the trial is refused
    // instead of guessed. The first trial is valid and shows that the message names the right one.
    EXPECT_EQ(error_of_scoring({"ABC", "ABA"}, {"RRB", "RRR"}, 'R', {"A", "a"}),
              "trial 2: typed \"a\": 'a' is shown at positions 1 and 3 (targets); which of them was reported cannot "
              "be told");
    // Refused as well when only one of the two places is a target, since the choice decides
    // whether a target was reported.
    EXPECT_EQ(error_of_scoring({"ABA"}, {"RBB"}, 'R', {"A"}),
              "trial 1: typed \"A\": 'A' is shown at positions 1 and 3 (a target and a distractor); which of them was "
              "reported cannot be told");
    EXPECT_EQ(error_of_scoring({"ABC"}, {"RB"}, 'R', {"A"}),
              "trial 1: targets \"RB\" has 2 positions, but shown \"ABC\" has 3");
    EXPECT_EQ(error_of_scoring({"ABC"}, {"1 4"}, 0, {"A"}),
              "trial 1: targets \"1 4\": position 4 is outside the display (1..3)");
    // An empty position is inside the display and counts in the numbering, but it can't be a
    // target.
    EXPECT_EQ(error_of_scoring({"A.C"}, {"2"}, 0, {"A"}),
              "trial 1: targets: position 2 is a target, but shown \"A.C\" has nothing there");
    // The lists must be equally long, or trials could not be paired; this error belongs to no
    // single trial.
    EXPECT_EQ(error_of_scoring({"ABC"}, {"1"}, 0, {}),
              "typed reports: 1 shown, 1 targets, 0 typed; every trial needs one of each");
    // Messages show letters whole, and bytes that are not UTF-8 by number.
    EXPECT_EQ(error_of_scoring({"\xCE\xB1\xCE\xB2\xCE\xB1"}, {"1 3"}, 0, {"\xCE\xB1"}),
              "trial 1: typed \"\xCE\xB1\": '\xCE\xB1' is shown at positions 1 and 3 (targets); which of them was "
              "reported cannot be told");
    // Bytes count from 1: B is byte 1, and 0xC3 is byte 2, which opens a two-byte character that
    // the text ends without finishing.
    EXPECT_EQ(error_of_scoring({"ABC", "\xC3\x84" "BC"}, {"1", "1"}, 0, {"A", "B\xC3"}),
              "trial 2: typed \"B\\xC3\": byte 2 (0xC3) is not UTF-8 text; letters are given as UTF-8 text");
    // No UTF-8 sequence can begin with 0xF5, so the bytes that follow it can't be read as part of
    // a letter and are shown by number too.
    EXPECT_EQ(error_of_scoring({"A\xF5\x80\x80"}, {"1"}, 0, {"A"}),
              "trial 1: shown \"A\\xF5\\x80\\x80\": byte 2 (0xF5) is not UTF-8 text; letters are given as UTF-8 text");
    // Left alone, the mark would count as a position of its own and shift the letters after it by
    // one.
    EXPECT_EQ(error_of_scoring({"ABC", "A\xCC\x88" "BC"}, {"1", "1"}, 0, {"A", "B"}),
              "trial 2: shown \"A\xCC\x88" "BC\": character 2 is a combining mark (U+0308) that belongs to the letter "
              "before it; give each letter as one character (its composed form, NFC)");
    // The second display is 4 bytes long but has 3 letters. Comparing bytes would find it as long
    // as "ABCD" and let it pass.
    EXPECT_EQ(error_of_scoring({"ABCD", "\xC3\x84" "BC"}, {"1", "1"}, 0, {"A", "B"}),
              "trial 2: shown \"\xC3\x84" "BC\" has 3 positions; the other trials have 4");
    EXPECT_EQ(qelfit::typed_target_code("\xC3\x96"), U'\u00D6');
    // Empty text gives code 0, the value with which score_typed reads targets as positions.
    EXPECT_EQ(qelfit::typed_target_code(""), 0u);
    // A code is a single character, so two letters are refused, as is a character cut short below.
    EXPECT_THROW(qelfit::typed_target_code("RB"), std::invalid_argument);
    EXPECT_THROW(qelfit::typed_target_code("\xC3"), std::invalid_argument);
}

}  // namespace
