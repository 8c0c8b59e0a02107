%QELSCORETYPED  Score typed letters as the target positions reported.
%   SCORES = QELSCORETYPED(SHOWN, TARGETS, TYPED) scores N typed responses
%   against the letters shown, for the display and reported fields of
%   trials. SHOWN is a cell array of N strings of the letters shown, one
%   character per position ('.' for an empty position), the same number of
%   positions on every trial. TARGETS is a cell array of N strings of the
%   target positions, 1-based, separated by spaces ('1 3 5'). TYPED is a
%   cell array of N strings of the letters typed; '-' and spaces are no
%   letter. The letters a to z match in either case; every other letter
%   matches only itself (a with diaeresis is not A with diaeresis).
%
%   Letters are characters of UTF-8 text, as Octave holds them: an A with
%   diaeresis and 'BCD' show four positions, and Greek letters count one
%   each, though Octave counts each of them as two chars. A combining mark
%   typed apart from its letter (a decomposed A with diaeresis) is refused;
%   give letters in their composed form.
%
%   SCORES = QELSCORETYPED(SHOWN, CODES, TYPED, 'target_code', C) takes
%   the targets as a code of one character per position ('RBRBRB') in
%   which the character C marks a target.
%
%   Output (N trials, P positions)
%     SCORES.display             N-by-1 cell array of strings of T, D and .
%     SCORES.reported            N-by-P logical, true where the target at
%                                position p was typed
%     SCORES.intrusions          N-by-1, letters typed that were not shown
%     SCORES.distractor_reports  N-by-1, letters of distractors typed
%     SCORES.repeats             N-by-1, letters typed again
%
%   Why the model leaves errors out: the model describes which targets
%   enter the short-term store, so its outcome is the set of targets
%   reported. A letter that was not shown, or a distractor's letter, says
%   nothing about that set; they are counted so that a lab can report them,
%   and never turned into a position. A letter shown at two target
%   positions, or at a target and a distractor, cannot be placed and is an
%   error rather than a guess.
%
%   Example
%     scores = qelscoretyped({'KXBRMF'}, {'RBRBRB'}, {'kzxb'}, ...
%                            'target_code', 'R');
%     disp(scores.reported)
%     fprintf('%s %d %d\n', scores.display{1}, scores.intrusions, ...
%             scores.distractor_reports);
%     % 1  0  1  0  0  0
%     % TDTDTD 1 1
%
%   Errors (Octave puts "qelscoretyped: " before the message):
%     Three input arguments required: shown, targets and typed, then
%       'target_code' and its value.
%     typed must be a cell array of strings, one per trial.
%     Option target_code must be one character.
%     typed reports: 2 shown, 2 targets, 1 typed; every trial needs one of
%       each
%     trial 2: shown "ABC" has 3 positions; the other trials have 4
%     trial 2: typed "a": 'a' is shown at positions 1 and 3 (targets);
%       which of them was reported cannot be told
%     trial 1: targets "RB" has 2 positions, but shown "ABC" has 3
%     trial 1: targets "1 4": position 4 is outside the display (1..3)
%     trial 1: typed "A\xCE": byte 2 (0xCE) is not UTF-8 text; letters are
%       given as UTF-8 text
%     trial 1: shown "...": character 2 is a combining mark (U+0308) that
%       belongs to the letter before it; give each letter as one character
%       (its composed form, NFC)
%
%   See also QELREADTRIALS, QELWRITETRIALS, QELFIT.
