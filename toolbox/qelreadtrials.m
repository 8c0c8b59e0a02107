%QELREADTRIALS  Read and check the trials of a report experiment.
%   TRIALS = QELREADTRIALS(FILE) reads the CSV file FILE, one trial a line,
%   checks every value and returns the trials as a struct of per-trial
%   arrays, the form QELFIT, QELLOGLIK, QELPREDICT and QELSIMULATE take.
%
%   TRIALS = QELREADTRIALS(FILE, NAME, VALUE, ...) reads a lab's own export:
%     'columns'         a struct naming the file's column of any of the
%                       model's columns: struct('participant', 'subject',
%                       'exposure', 'exposure_ms')
%     'masked_words'    a string or a cell array of strings meaning a masked
%                       trial, in any letter case (default {'1', '1.0',
%                       'true'})
%     'unmasked_words'  likewise for an unmasked trial (default {'0', '0.0',
%                       'false'})
%     'exposure_unit'   'ms' (default) or 'frames'
%     'refresh_rate'    with 'frames', the display's frames per second (Hz);
%                       exposures are converted to ms
%   The options may also come as one struct of these fields.
%
%   TRIALS = QELREADTRIALS(S) checks a struct S of trials built in MATLAB or
%   Octave (fields as below, in any of the accepted forms) and returns it in
%   the standard form.
%
%   The file. A header line names the columns, in any order and letter
%   case; then one line per trial:
%     participant  optional; any non-empty text (default '1')
%     condition    optional; the experimental condition of the trial (a
%                  cue, no cue), any non-empty text; absent: all trials
%                  are of one condition
%     exposure     exposure duration in ms, a number from 0 to 1e100
%     masked       optional; 1 masked (default), 0 unmasked
%     display      one character per position: T target, D distractor,
%                  . empty; 1 to 31 positions, the same number on every
%                  line, 1 to 16 elements shown (the most the model takes)
%     reported     the positions reported correctly, 1-based, separated by
%                  spaces ("1 4 6"); empty when none; each must hold a T
%   Any other column (a reaction time, a block) is kept as text in
%   TRIALS.extra and written back by QELWRITETRIALS; the model never reads
%   it. A missing column of the model's whose name is nearly that of
%   another (the same but for case, spaces, '_', '-' and '.'; a synonym
%   such as subject or id for participant, cue for condition; one or two
%   letters apart) is an error naming both, never a silent default.
%   Fields are separated by commas; a field may be quoted ("Smith, J"),
%   with "" for a quote inside, on one line. Lines end in LF or CRLF; a
%   UTF-8 byte-order mark and blank lines at the end are ignored, a blank
%   line elsewhere is an error. Numbers use a decimal point. The text is
%   UTF-8 (or ASCII) without NUL bytes; a file holds at most 256 MiB
%   (268435456 bytes) and a line at most 1 MiB (1048576 bytes), the same
%   limits in every reader of trials, so that a file too large or endless
%   (/dev/zero) is refused before it fills the memory. Labels (participant,
%   condition) and the other columns are kept exactly, spaces included,
%   quoted or not: 'A' and 'A ' are two participants, whichever program
%   wrote the file; numeric labels keep the digits that tell them apart
%   (0.1 and 0.1000000000000001). Column names, numbers, masked, display
%   and reported may have spaces around them.
%
%     participant,exposure,masked,display,reported
%     p01,50,1,TDTD,1 3
%     p01,100,0,TTTT,
%
%   Output (and the standard form of a trials struct; N trials, P
%   positions)
%     TRIALS.participant  N-by-1 cell array of strings.
%     TRIALS.condition    N-by-1 cell array of strings; only for trials
%                         with a condition column or field.
%     TRIALS.exposure     N-by-1 double, ms.
%     TRIALS.masked       N-by-1 logical, true for a masked trial.
%     TRIALS.display      N-by-1 cell array of strings of P characters.
%     TRIALS.reported     N-by-P logical, true where position p was
%                         reported correctly on trial n; sum(TRIALS.reported,
%                         2) is each trial's score.
%     TRIALS.extra_names  1-by-E cell array of the other columns' names, and
%     TRIALS.extra        N-by-E cell array of their text, only when the
%                         file has other columns (a struct S may give extra
%                         as a real N-by-E matrix too).
%
%   Other accepted forms of a struct S: exposure a row; participant a char
%   matrix (one row per trial, padding blanks dropped) or a numeric vector
%   (labels '7', '12.5', ...); condition likewise; masked a numeric vector of 0 and 1; display
%   an N-by-P char matrix; reported an N-by-P numeric matrix of 0 and 1, or
%   a cell array of N vectors of reported positions ([] for none).
%   participant, condition and masked may be left out. No other fields are
%   allowed.
%
%   Example
%     file = [tempname() '.csv'];
%     fid = fopen(file, 'w');
%     fprintf(fid, 'participant,exposure,masked,display,reported\n');
%     fprintf(fid, 'p01,50,1,TDT.,1 3\np01,100,0,TTTT,2\n');
%     fclose(fid);
%     trials = qelreadtrials(file);
%     delete(file);
%     disp(trials.reported)
%     % 1  0  1  0
%     % 0  1  0  0
%
%   Errors (Octave puts "qelreadtrials: " before the message). A file's
%   messages name the file, the line and the field, counted from 1:
%     trials.csv:1:1: the file is empty; it needs a header naming the
%       columns (participant, condition, exposure, masked, display,
%       reported) and one line per trial
%     trials.csv:2:1: no trials after the header
%     trials.csv:1:4: column "subject" looks like "participant", which
%       the header lacks; rename it "participant", or name it as the
%       participant column in the reader's options
%     trials.csv:1:3: column "display" appears twice (also column 2)
%     trials.csv:1:1: the header has no column "reported"; it needs
%       exposure, display and reported
%     trials.csv:3:5: 4 fields, but the header names 5 columns
%     trials.csv:3:2: exposure -5 is negative; it is a duration in ms
%     trials.csv:2:2: exposure "50ms" is not a number
%     trials.csv:2:2: exposure "inf" is not a finite number
%     trials.csv:2:3: masked "yes" must be 1 (masked) or 0 (unmasked)
%     trials.csv:4:4: display "TTD" has 3 positions; the other trials have
%       4, as on line 2
%     trials.csv:2:4: display "TTX." has 'X' at position 3; each position
%       is T (target), D (distractor) or . (empty)
%     trials.csv:2:5: reported "2 4": position 4 is outside the display
%       (1..3)
%     trials.csv:2:5: reported "1 2": position 2 holds a distractor, not a
%       target
%     trials.csv:2:5: reported "1 x": "x" is not a position number
%       (positions are whole numbers separated by spaces)
%     trials.csv:2:5: reported "3 1 3": position 3 is listed twice
%     trials.csv:2:1: byte 0xF6 at byte 2 of the line is not UTF-8 text;
%       save the file as UTF-8 (it may be Latin-1 or Windows-1252 text)
%     trials.csv:2:3: display "T?" has '?' (U+0422, not ASCII) at
%       position 2; each position is T (target), D (distractor) or .
%       (empty)                           (? a Cyrillic letter like T)
%     trials.csv:2:1: the quoted field has no closing quote on its line; a
%       quoted field may not span lines (remove the line break inside the
%       quotes)
%     trials.csv:1:1: the lines end in CR alone (old Mac line ends); save
%       the file with LF or CRLF line ends
%     trials.csv:2:1: a NUL byte (\x00) at byte 2 of the line; fields are
%       text without NUL bytes
%     trials: is a folder, not a file of trials
%     trials.csv: the file is larger than 268435456 bytes, the most a file
%       of trials holds
%     and likewise for a blank line, an empty field, a display showing
%     nothing, longer than 31 positions or of more than 16 elements, a
%     UTF-16 file (with or without a byte order mark), two byte order
%     marks, a line longer than 1 MiB, fields separated by ';' or tabs.
%   A struct's messages name the field or the trial:
%     trials has an unknown field "rt"; its fields are participant,
%       condition, exposure, masked, display, reported, extra_names, extra
%       (other columns go in extra, named by extra_names).
%     trials has a field "subject" that looks like "participant", which it
%       lacks; rename the field participant.
%   The options' messages:
%     refresh_rate must be a positive number of frames per second (Hz)
%       when the exposure is in frames
%     exposure_unit "s" must be "ms" or "frames"
%     columns: "subject" is not a column of the model's; they are
%       participant, condition, exposure, masked, display, reported
%     trials.csv:2:3: masked "on" must be "mask" (masked) or "nomask"
%       (unmasked)
%     trials.csv:1:1: the header has no column "subject", given as the
%       participant column
%     The reader's options apply to a CSV file; trials in a struct are
%       given in the model's columns.
%     trials.condition must have 4 entries, one condition per trial (it
%       is 1-by-1).                       (likewise participant)
%     trial 2: condition NaN is not a label.
%     trials has no field "reported"; it needs exposure, display and
%       reported.
%     trials.display must have 4 entries, one display per trial (it is
%       3-by-1).
%     trials.reported must be 4-by-3, one row per trial and one column per
%       position (it is 4-by-2).
%     trial 2: exposure -1 is negative; it is a duration in ms
%     trial 1: reported "2": position 2 holds a distractor, not a target
%
%   See also QELWRITETRIALS, QELSCORETYPED, QELFIT, QELLOGLIK, QELPREDICT, QELSIMULATE, QELLRT.
