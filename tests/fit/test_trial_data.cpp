// Trials from CSV text and from arrays: what a good file gives, one message
// per kind of bad input naming its line and column, and the array check's
// messages naming the trial.
#include "trials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using qelfit::DataError;
using qelfit::Trials;

namespace {

// Turns the outcome of a parse into one string, so a table row can state its expectation as text.
// Only DataError is caught: another exception type leaves the function and fails the calling test
// instead of passing for a message.
std::string error_of_text(const std::string& text) {
    try {
        // The second argument is only the label that messages start with; the text comes from
        // memory and no file of that name is opened. The expected messages in the table rely on
        // this exact label.
        qelfit::parse_trials_csv(text, "trials.csv");
    } catch (const DataError& e) {
        return e.what();
    }
    // Reached only when the parser returns normally. The marker matches no expected message, so
    // bad input that is accepted shows up as a mismatch and not as a silent pass.
    return "(no error)";
}

// The counterpart of error_of_text for trials built as arrays. There is no file, line or column
// here, so the messages it returns start with "trials:" for a fault of the whole set or "trial N:"
// for one trial.
std::string error_of_trials(const Trials& t) {
    try {
        qelfit::check_trials(t);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

// Bit p-1 for every reported position p.
std::uint32_t set_of(std::initializer_list<int> positions) {
    // Starting from 0 makes an empty list the empty report, which is what a trial without any
    // reported position holds.
    std::uint32_t s = 0;
    // Positions count from 1 and bits from 0: {1, 3} gives binary 101, which is 5. A position must
    // lie in 1..32, since the shift has to stay within 0..31, and the unsigned 1u keeps position
    // 32 (bit 31) well defined. Order and repeats make no difference to the result.
    for (int p : positions) s |= 1u << (p - 1);
    return s;
}

// Each row pairs fields with the header's names and not with a fixed position. When editing the
// literal, note that a hex escape takes in every hex digit after it: \xBF may stand right before
// "Reported" because R is not one, while a name starting with a to f would need the string split
// there.
TEST(TrialData, ReadsEveryColumnInAnyOrder) {
    // Columns out of order and in mixed case, a quoted participant holding a
    // comma, a quoted empty report, spaces around fields, CRLF endings, a
    // byte-order mark and blank lines at the end.
    const std::string text =
        "\xEF\xBB\xBFReported, display ,masked,Participant,exposure\r\n"
        "\"1 3\",TDT.D,0,\"Smith, J\",10\r\n"
        "\"\",TDT.D,1,\"Smith, J\",  200.5 \r\n"
        "3,.DTTD,1,p2,1e2\r\n"
        "  \"4  3\" ,.DTTD,1,\"say \"\"hi\"\"\",0\r\n"
        "\r\n"
        "   \n";
    Trials t = qelfit::parse_trials_csv(text, "trials.csv");
    // The number of positions is not a column; it follows from the length of the displays, five
    // characters in "TDT.D".
    EXPECT_EQ(t.positions, 5);
    // Inside quotes a comma belongs to the label and a doubled quote stands for one, so the last
    // participant has a single quote mark on either side of hi.
    EXPECT_EQ(t.participant, (std::vector<std::string>{"Smith, J", "Smith, J", "p2", "say \"hi\""}));
    // Exponent notation is read as a number, 1e2 as 100, the padding around 200.5 is dropped, and
    // an exposure of 0 is valid.
    EXPECT_EQ(t.exposure, (std::vector<double>{10, 200.5, 100, 0}));
    EXPECT_EQ(t.masked, (std::vector<char>{0, 1, 1, 1}));
    EXPECT_EQ(t.display, (std::vector<std::string>{"TDT.D", "TDT.D", ".DTTD", ".DTTD"}));
    // Reports are sets, so the order and the spacing of the listed positions are lost: "4  3"
    // gives bits 2 and 3, which is 12. The quoted empty field gives 0.
    EXPECT_EQ(t.reported, (std::vector<std::uint32_t>{set_of({1, 3}), 0, set_of({3}), set_of({3, 4})}));
    // What the parser accepts must also satisfy the array check, so the two sets of rules have to
    // agree on valid input.
    EXPECT_NO_THROW(qelfit::check_trials(t));
}

// Spaces matter in labels and not in the model's columns: trimming a label would merge two
// participants, while " 50 " and " TD " have only one meaning. The third and fourth rows write the
// same label with and without quotes, so both spellings must give the same participant.
TEST(TrialData, UnquotedLabelsKeepTheirSpaces) {
    // The bytes pandas' to_csv writes for participants "A" and "A ", a
    // condition " cue" and a note "  " (it quotes a field only for a comma,
    // a quote or a line end): four labels, as written. The model's columns
    // and the header's names may still carry spaces around them.
    const std::string text =
        "participant,condition, exposure ,masked,display,reported,note\n"
        "A, cue,50,1,TD,1,  \n"
        "A , cue, 50 , 0 , TD , 1 ,x\n"
        "\" A\",cue,50,1,TD,,\"y \"\n"
        " A,cue,50,1,TD,,\n";
    Trials t = qelfit::parse_trials_csv(text, "pandas.csv");
    EXPECT_EQ(t.participant, (std::vector<std::string>{"A", "A ", " A", " A"}));
    // Four rows hold three distinct participants, listed in order of first appearance; the two
    // rows of " A" count once.
    EXPECT_EQ(qelfit::participants(t), (std::vector<std::string>{"A", "A ", " A"}));
    EXPECT_EQ(t.condition, (std::vector<std::string>{" cue", " cue", "cue", "cue"}));
    EXPECT_EQ(t.extra_names, (std::vector<std::string>{"note"}));
    // A column the model does not know is kept under its header name, with one vector per such
    // column holding one entry per trial. A note of two spaces stays as it is and an empty one
    // stays empty.
    EXPECT_EQ(t.extra[0], (std::vector<std::string>{"  ", "x", "y ", ""}));
    EXPECT_EQ(t.exposure, (std::vector<double>{50, 50, 50, 50}));
    EXPECT_EQ(t.masked, (std::vector<char>{1, 0, 1, 1}));
    EXPECT_EQ(t.display, (std::vector<std::string>{"TD", "TD", "TD", "TD"}));
    // Position 1 is bit 0, so a report of "1" is the value 1. Nothing between two commas is an
    // empty report, the same as a quoted empty field.
    EXPECT_EQ(t.reported, (std::vector<std::uint32_t>{1, 1, 0, 0}));
    // The writer's file of them reads back as the same trials.
    Trials again = qelfit::parse_trials_csv(qelfit::format_trials_csv(t), "again.csv");
    // The writer has to preserve the outer spaces as well, or "A" and "A " would become one
    // participant after a round trip.
    EXPECT_EQ(again.participant, t.participant);
    EXPECT_EQ(again.condition, t.condition);
    EXPECT_EQ(again.extra, t.extra);
}

// Only exposure, display and reported are required. Without the other columns, all trials belong
// to participant "1" and count as masked.
TEST(TrialData, OptionalColumnsTakeTheirDefaults) {
    Trials t = qelfit::parse_trials_csv("exposure,display,reported\n50,TTT,1 2\n80,TTT,", "x.csv");
    EXPECT_EQ(t.participant, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(t.masked, (std::vector<char>{1, 1}));
    // The second trial line ends right after its last comma, so the empty report is also the end
    // of the text; it must still count as a third field.
    EXPECT_EQ(t.reported, (std::vector<std::uint32_t>{set_of({1, 2}), 0}));
    // The last line has no ending; a file of one trial line is complete.
    EXPECT_EQ(qelfit::parse_trials_csv("exposure,display,reported\n5,T,1", "x.csv").size(), 1u);
    // 31 positions, the largest display, with its last position reported.
    Trials wide = qelfit::parse_trials_csv("exposure,display,reported\n5,T" + std::string(29, '.') + "T,31 1", "x.csv");
    // The display is T, 29 empty positions and T, so it reaches the limit of 31 positions while
    // showing only two elements, well under the separate limit of 16. Positions 31 and 1 set bits
    // 30 and 0.
    EXPECT_EQ(wide.reported[0], set_of({1, 31}));
}

// One row of the table below. The text is a std::string and not a C string because some inputs
// contain NUL bytes, and those are built with an explicit length so that they do not end at the
// first NUL.
struct BadText {
    const char* what;
    std::string text;
    std::string message;
};

// The column in a message is the number of the field, not of the character: a bad report under H
// is at column 5 however long the line is. A wrong field count points at the first field missing
// or in excess, so four fields of five give 5 and six give 6. The last case reorders the header,
// and its report is then at column 2.
TEST(TrialData, EveryKindOfBadInputNamesLineAndColumn) {
    const std::string H = "participant,exposure,masked,display,reported\n";
    // Where an input has several faults, the row also fixes which is named: 32 targets break both
    // the limit on positions and that on elements, and the positions are reported. Byte counts
    // follow from the literals: "a,5,1,TT," is 9 bytes, so with 1048576 spaces and the final 1 the
    // long line has 1048586, its line end not counted.
    const std::vector<BadText> cases = {
        {"empty file", "", "trials.csv:1:1: the file is empty; it needs a header naming the columns "
                           "(participant, condition, exposure, masked, display, reported) and one line per trial"},
        {"blank lines only", "\n \r\n\n", "trials.csv:1:1: the file is empty; it needs a header naming the columns "
                                          "(participant, condition, exposure, masked, display, reported) and one line per trial"},
        {"byte-order mark only", "\xEF\xBB\xBF", "trials.csv:1:1: the file is empty; it needs a header naming the "
                                                 "columns (participant, condition, exposure, masked, display, reported) and one "
                                                 "line per trial"},
        {"blank first line", "\nexposure,display,reported\n5,T,1\n",
         "trials.csv:1:1: the first line is blank; it must be the header naming the columns "
         "(participant, condition, exposure, masked, display, reported)"},
        {"header only", H, "trials.csv:2:1: no trials after the header"},
        {"header and blank lines", H + "\n\n", "trials.csv:2:1: no trials after the header"},
        {"semicolons for commas", "exposure;display;reported\n5;T;1\n",
         "trials.csv:1:1: unknown column \"exposure;display;reported\"; the columns are participant, condition, "
         "exposure, masked, display, reported (fields are separated by commas, not ';')"},
        {"tabs for commas", "exposure\tdisplay\treported\n5\tT\t1\n",
         "trials.csv:1:1: unknown column \"exposure\\x09display\\x09reported\"; the columns are participant, "
         "condition, exposure, masked, display, reported (fields are separated by commas, not tabs)"},
        {"UTF-16 text", std::string("\xFF\xFE" "e\0x\0", 6),
         "trials.csv:1:1: the file is UTF-16 text; save it as UTF-8 or plain ASCII text"},
        {"misspelt column", "exposur,display,reported\n5,T,1\n",
         "trials.csv:1:1: column \"exposur\" looks like \"exposure\", which the header lacks; rename it \"exposure\", "
         "or name it as the exposure column in the reader's options"},
        {"duplicate column", "exposure,display,Display,reported\n5,T,T,1\n",
         "trials.csv:1:3: column \"display\" appears twice (also column 2)"},
        {"empty column name", "exposure,,display,reported\n5,x,T,1\n",
         "trials.csv:1:2: empty column name in the header"},
        {"missing reported", "exposure,display\n5,T\n",
         "trials.csv:1:1: the header has no column \"reported\"; it needs exposure, display and reported"},
        {"missing exposure", "display,reported\nT,1\n",
         "trials.csv:1:1: the header has no column \"exposure\"; it needs exposure, display and reported"},
        {"too few fields", H + "a,5,1,TT,1\nb,5,1,TT\n",
         "trials.csv:3:5: 4 fields, but the header names 5 columns"},
        {"too many fields", H + "a,5,1,TT,1,2\n", "trials.csv:2:6: 6 fields, but the header names 5 columns"},
        {"trailing comma", H + "a,5,1,TT,1,\n", "trials.csv:2:6: 6 fields, but the header names 5 columns"},
        {"blank line between trials", H + "a,5,1,TT,1\n\na,5,1,TT,1\n",
         "trials.csv:3:1: blank line; every line after the header is one trial"},
        {"unclosed quote", H + "a,5,1,TT,\"1 2\n",
         "trials.csv:2:5: the quoted field has no closing quote on its line; a quoted field may not span lines "
         "(remove the line break inside the quotes)"},
        {"a quoted field over two lines", H + "\"a\nb\",5,1,TT,1\n",
         "trials.csv:2:1: the quoted field has no closing quote on its line; a quoted field may not span lines "
         "(remove the line break inside the quotes)"},
        {"Latin-1 text", H + "J\xF6rg,5,1,TT,1\n",
         "trials.csv:2:1: byte 0xF6 at byte 2 of the line is not UTF-8 text; save the file as UTF-8 (it may be "
         "Latin-1 or Windows-1252 text)"},
        {"a lead byte above any UTF-8 sequence's", H + "a,5,1,TT,1,\xF5\x80\x80\n",
         "trials.csv:2:6: byte 0xF5 at byte 12 of the line is not UTF-8 text; save the file as UTF-8 (it may be "
         "Latin-1 or Windows-1252 text)"},
        {"a NUL byte in a participant", H + std::string("a\0b,5,1,TT,1\n", 13),
         "trials.csv:2:1: a NUL byte (\\x00) at byte 2 of the line; fields are text without NUL bytes"},
        {"UTF-16 without a byte order mark", std::string("e\0x\0p\0o\0", 8),
         "trials.csv:1:1: NUL bytes at byte 2 of the line: the file is not UTF-8 text (UTF-16 without a byte order "
         "mark?); save it as UTF-8 text"},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + H + "a,5,1,TT,1\n",
         "trials.csv:1:1: the file starts with two byte order marks (U+FEFF); remove the second"},
        {"CR line ends", "exposure,display,reported\r5,T,1\r",
         "trials.csv:1:1: the lines end in CR alone (old Mac line ends); save the file with LF or CRLF line ends"},
        {"a Cyrillic T in a display", H + "a,5,1,T\xD0\xA2,1\n",
         "trials.csv:2:4: display \"T\xD0\xA2\" has '\xD0\xA2' (U+0422, not ASCII) at position 2; each position is T "
         "(target), D (distractor) or . (empty)"},
        {"a Greek T in a display", H + "a,5,1,\xCE\xA4T,1\n",
         "trials.csv:2:4: display \"\xCE\xA4T\" has '\xCE\xA4' (U+03A4, not ASCII) at position 1; each position is T "
         "(target), D (distractor) or . (empty)"},
        {"a line too long", H + "a,5,1,TT," + std::string(1 << 20, ' ') + "1\n",
         "trials.csv:2:1: the line is 1048586 bytes long; a line holds at most 1048576 bytes"},
        {"more elements than the model takes", H + "a,5,1," + std::string(17, 'T') + ",1\n",
         "trials.csv:2:4: display \"" + std::string(17, 'T') + "\" shows 17 elements; at most 16 are supported"},
        {"text after a closing quote", H + "\"a\"b,5,1,TT,1\n",
         "trials.csv:2:1: text after the closing quote of a quoted field"},
        {"stray quote", H + "a,5,1,T\"T,1\n",
         "trials.csv:2:4: a quote inside an unquoted field \"T\"T\"; quote the whole field and double the quotes "
         "inside"},
        {"empty participant", H + "a,5,1,TT,1\n,5,1,TT,1\n", "trials.csv:3:1: participant is empty"},
        {"empty exposure", H + "a,,1,TT,1\n", "trials.csv:2:2: exposure is empty"},
        {"text exposure", H + "a,50ms,1,TT,1\n", "trials.csv:2:2: exposure \"50ms\" is not a number"},
        {"decimal comma", H + "a,\"50,5\",1,TT,1\n", "trials.csv:2:2: exposure \"50,5\" is not a number"},
        {"hexadecimal exposure", H + "a,0x10,1,TT,1\n", "trials.csv:2:2: exposure \"0x10\" is not a number"},
        {"negative exposure", H + "a,5,1,TT,1\na,-5,1,TT,1\n",
         "trials.csv:3:2: exposure -5 is negative; it is a duration in ms"},
        {"infinite exposure", H + "a,inf,1,TT,1\n", "trials.csv:2:2: exposure \"inf\" is not a finite number"},
        {"NaN exposure", H + "a,nan,1,TT,1\n", "trials.csv:2:2: exposure \"nan\" is not a finite number"},
        {"exposure beyond the model's times", H + "a,2e100,1,TT,1\n",
         "trials.csv:2:2: exposure 2e100 ms is beyond the model's longest time, 1e100 ms"},
        {"overflowing exposure", H + "a,1e999,1,TT,1\n",
         "trials.csv:2:2: exposure \"1e999\" is outside the range of double precision numbers"},
        {"masked word", H + "a,5,yes,TT,1\n", "trials.csv:2:3: masked \"yes\" must be 1 (masked) or 0 (unmasked)"},
        {"masked empty", H + "a,5,,TT,1\n", "trials.csv:2:3: masked \"\" must be 1 (masked) or 0 (unmasked)"},
        {"masked 2", H + "a,5,2,TT,1\n", "trials.csv:2:3: masked \"2\" must be 1 (masked) or 0 (unmasked)"},
        {"empty display", H + "a,5,1,,\n", "trials.csv:2:4: display is empty"},
        {"bad display character", H + "a,5,1,TTX.,1\n",
         "trials.csv:2:4: display \"TTX.\" has 'X' at position 3; each position is T (target), D (distractor) or . "
         "(empty)"},
        {"lower-case display", H + "a,5,1,tt,1\n",
         "trials.csv:2:4: display \"tt\" has 't' at position 1; each position is T (target), D (distractor) or . "
         "(empty)"},
        {"control character in a display", H + "a,5,1,\"T\tT\",1\n",
         "trials.csv:2:4: display \"T\\x09T\" has '\\x09' at position 2; each position is T (target), D "
         "(distractor) or . (empty)"},
        {"display showing nothing", H + "a,5,1,...,\n", "trials.csv:2:4: display \"...\" shows no element"},
        {"display of the wrong length", H + "a,5,1,TTDD,1\na,5,1,TTDD,1\na,5,1,TTD,1\n",
         "trials.csv:4:4: display \"TTD\" has 3 positions; the other trials have 4, as on line 2"},
        {"display too long", H + "a,5,1," + std::string(32, 'T') + ",1\n",
         "trials.csv:2:4: display has 32 positions; at most 31 are supported"},
        {"reported not a number", H + "a,5,1,TTT,1 x\n",
         "trials.csv:2:5: reported \"1 x\": \"x\" is not a position number (positions are whole numbers separated by "
         "spaces)"},
        {"reported not whole", H + "a,5,1,TTT,1.5\n",
         "trials.csv:2:5: reported \"1.5\": \"1.5\" is not a position number (positions are whole numbers separated "
         "by spaces)"},
        {"reported with commas", H + "a,5,1,TTT,\"1,2\"\n",
         "trials.csv:2:5: reported \"1,2\": \"1,2\" is not a position number (positions are whole numbers separated "
         "by spaces)"},
        {"reported 0", H + "a,5,1,TTT,0\n", "trials.csv:2:5: reported \"0\": position 0 is outside the display (1..3)"},
        {"reported past the display", H + "a,5,1,TTT,2 4\n",
         "trials.csv:2:5: reported \"2 4\": position 4 is outside the display (1..3)"},
        {"reported negative", H + "a,5,1,TTT,-1\n",
         "trials.csv:2:5: reported \"-1\": position -1 is outside the display (1..3)"},
        {"reported huge", H + "a,5,1,TTT,99999999999999999999\n",
         "trials.csv:2:5: reported \"99999999999999999999\": position 99999999999999999999 is outside the display "
         "(1..3)"},
        {"reported distractor", H + "a,5,1,TDT,1 2\n",
         "trials.csv:2:5: reported \"1 2\": position 2 holds a distractor, not a target"},
        {"reported empty position", H + "a,5,1,T.T,2\n",
         "trials.csv:2:5: reported \"2\": position 2 is empty, not a target"},
        {"reported twice", H + "a,5,1,TTT,3 1 3\n", "trials.csv:2:5: reported \"3 1 3\": position 3 is listed twice"},
        {"columns in another order", "display,reported,exposure\nTT,1,5\nTT,3,5\n",
         "trials.csv:3:2: reported \"3\": position 3 is outside the display (1..2)"},
    };
    // Messages are compared whole, so a change of wording in the reader needs the same change in
    // the table. EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the rows
    // that differ, each with its description.
    for (const BadText& c : cases) EXPECT_EQ(error_of_text(c.text), c.message) << c.what;
}

// Reading from disk puts the path where the parser's label stood. Faults in the content still
// carry line and column, while a file that cannot be opened has neither.
TEST(TrialData, FileMessagesNameThePath) {
    const std::string path = ::testing::TempDir() + "qel_trials_bad.csv";
    {
        // The stream lives in its own block so that it is flushed and closed before the reader
        // opens the path. Binary mode writes the line ends exactly as given.
        std::ofstream out(path, std::ios::binary);
        out << "exposure,display,reported\n10,TT,1\n10,TT,3\n";
    }
    try {
        qelfit::read_trials_csv(path);
        // Reached only if the bad file was accepted. Without it the test would pass when nothing
        // is thrown, because the check of the message sits in the handler.
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":3:3: reported \"3\": position 3 is outside the display (1..2)");
    }
    // Besides cleaning up, this sets up the next step: the same path now names no file, and the
    // second read must fail on opening it.
    std::remove(path.c_str());
    try {
        qelfit::read_trials_csv(path);
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        // The last part is the system's own text for a missing file, so this expectation depends
        // on the platform's wording.
        EXPECT_EQ(std::string(e.what()), path + ": cannot open the file: No such file or directory");
    }
    // Paths that are no file of trials, refused before anything is read.
    const std::pair<std::string, std::string> paths[] = {
        {"", "the path of the file of trials is empty"},
        {::testing::TempDir(), ::testing::TempDir() + ": is a folder, not a file of trials"},
        {"/dev/zero", "/dev/zero:1:1: the file holds NUL bytes, not text; a file of trials is UTF-8 text"},
    };
    // An empty path has nothing to quote, so its message has no prefix; the folder's message
    // repeats the path as given. /dev/zero never comes to an end, so the call returns only if the
    // reader gives up without waiting for one.
    for (const auto& [given, message] : paths) {
        try {
            qelfit::read_trials_csv(given);
            ADD_FAILURE() << given << ": no error";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(TrialData, ShippedExampleReads) {
    // The repository root, from this file's path as the build names it.
    std::string root = __FILE__;
    // Keeps what comes before the last "tests/fit/", including the slash, so a relative path can
    // be appended directly. If the build names this file by a relative path starting there, the
    // root is empty and the example is looked up from the working directory.
    root = root.substr(0, root.rfind("tests/fit/"));
    Trials t = qelfit::read_trials_csv(root + "examples/data/example_trials.csv");
    // A lower bound and not an exact count, so trials can be added to the example without changing
    // the test.
    EXPECT_GE(t.size(), 24u);
    EXPECT_NO_THROW(qelfit::check_trials(t));
}

// The valid starting point that each bad case spoils in one place. The cases rely on its details:
// position 2 of the first trial is a distractor, position 3 of the second is empty, and there are
// two trials of three positions. Changing these values changes the expected messages.
Trials good_trials() {
    Trials t;
    t.positions = 3;
    t.participant = {"a", "a"};
    t.exposure = {10, 50};
    t.masked = {1, 0};
    t.display = {"TDT", "TT."};
    // The first trial reports both of its targets. The second reports nothing, which is valid even
    // though it shows two.
    t.reported = {set_of({1, 3}), 0};
    return t;
}

// One row of the table below: spoil edits a valid set of trials in place. It is a plain function
// pointer, so only lambdas without captures fit.
struct BadTrials {
    const char* what;
    void (*spoil)(Trials&);
    const char* message;
};

TEST(TrialData, ArrayCheckNamesTheTrial) {
    // The starting point must pass by itself; otherwise a case could fail for a fault that its own
    // change did not introduce.
    EXPECT_EQ(error_of_trials(good_trials()), "(no error)");
    Trials unnamed = good_trials();
    // Leaving the participants out altogether is allowed and makes all trials one participant's. A
    // list that is merely too short is refused, as one of the cases below shows.
    unnamed.participant.clear();
    EXPECT_EQ(error_of_trials(unnamed), "(no error)");
    // Messages count trials from 1, so a change at index 1 is reported as trial 2. The case
    // without trials sets positions back to 3, because a default-made set might otherwise be
    // refused for its positions. Position 32 is bit 31, which no display of at most 31 positions
    // can use, yet it must still be named in the message.
    const std::vector<BadTrials> cases = {
        {"a display missing", [](Trials& t) { t.display.pop_back(); },
         "trials: 2 exposures, 2 participants, 2 masked flags, 1 displays, 2 reported sets; every trial needs one of "
         "each (no participants: all are one participant's)"},
        {"one participant too few", [](Trials& t) { t.participant.pop_back(); },
         "trials: 2 exposures, 1 participants, 2 masked flags, 2 displays, 2 reported sets; every trial needs one of "
         "each (no participants: all are one participant's)"},
        {"no trials", [](Trials& t) { t = Trials{}; t.positions = 3; }, "trials: there are no trials"},
        {"no positions", [](Trials& t) { t.positions = 0; }, "trials: 0 positions; a display has 1 to 31"},
        {"32 positions", [](Trials& t) { t.positions = 32; }, "trials: 32 positions; a display has 1 to 31"},
        {"empty participant", [](Trials& t) { t.participant[1] = ""; }, "trial 2: participant is empty"},
        {"negative exposure", [](Trials& t) { t.exposure[1] = -2.5; },
         "trial 2: exposure -2.5 is negative; it is a duration in ms"},
        {"NaN exposure", [](Trials& t) { t.exposure[0] = NAN; }, "trial 1: exposure \"nan\" is not a finite number"},
        {"infinite exposure", [](Trials& t) { t.exposure[0] = INFINITY; },
         "trial 1: exposure \"inf\" is not a finite number"},
        {"exposure beyond the model's times", [](Trials& t) { t.exposure[1] = 1e300; },
         "trial 2: exposure 1e+300 ms is beyond the model's longest time, 1e100 ms"},
        {"masked 2", [](Trials& t) { t.masked[1] = 2; }, "trial 2: masked 2 must be 1 (masked) or 0 (unmasked)"},
        {"display of the wrong length", [](Trials& t) { t.display[1] = "TT"; },
         "trial 2: display \"TT\" has 2 positions; the other trials have 3"},
        {"bad display character", [](Trials& t) { t.display[0] = "TxT"; },
         "trial 1: display \"TxT\" has 'x' at position 2; each position is T (target), D (distractor) or . (empty)"},
        {"reported distractor", [](Trials& t) { t.reported[0] = set_of({1, 2}); },
         "trial 1: reported \"1 2\": position 2 holds a distractor, not a target"},
        {"reported empty position", [](Trials& t) { t.reported[1] = set_of({3}); },
         "trial 2: reported \"3\": position 3 is empty, not a target"},
        {"reported past the display", [](Trials& t) { t.reported[1] = set_of({1, 32}); },
         "trial 2: reported \"1 32\": position 32 is outside the display (1..3)"},
    };
    for (const BadTrials& c : cases) {
        // A fresh copy for each case, since spoil changes it in place; with a shared one the
        // faults would pile up and later cases would report an earlier fault.
        Trials t = good_trials();
        c.spoil(t);
        EXPECT_EQ(error_of_trials(t), c.message) << c.what;
    }
}

}  // namespace
