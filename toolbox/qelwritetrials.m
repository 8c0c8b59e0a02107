%QELWRITETRIALS  Write trials to a CSV file that reads back as they are.
%   QELWRITETRIALS(TRIALS, FILE) writes TRIALS (a struct of trials as
%   QELREADTRIALS or QELSIMULATE give them, with any extra columns, or the
%   name of a CSV file of trials) to the CSV file FILE: a header, then one
%   line per trial. The file appears whole or not at all: it is written to a
%   temporary file in the same folder and renamed into place.
%
%   The columns are participant, condition (when the trials have one),
%   exposure (ms, the shortest decimal that reads back as the same number),
%   masked (1 or 0), display, reported (the positions, "1 3"), then the
%   extra columns named by TRIALS.extra_names. Text is quoted where the
%   reader would otherwise change it and never trimmed, so that
%   QELREADTRIALS(FILE) gives TRIALS again and writing it again gives the
%   same bytes.
%
%   Example
%     trials = qelsimulate(struct('exposure', [20; 80], ...
%                                 'display', {{'TTDD'; 'TTDD'}}), ...
%                          struct('C', 60, 'w', [0.25 0.25 0.25 0.25], ...
%                                 'capacity', [0 0 0.5 0.5 0]), 7);
%     file = [tempname() '.csv'];
%     qelwritetrials(trials, file);
%     fprintf('%d\n', isequal(qelreadtrials(file), trials));
%     delete(file);
%     % 1
%
%   Errors (Octave puts "qelwritetrials: " before the message), besides
%   those of QELREADTRIALS for the trials:
%     Two input arguments required: trials and the name of the file
%       written.
%     file must be the name of a file, a string.
%     trial 2: participant holds a line break, which a line of the CSV
%       format cannot hold
%     trials:1:6: column "cue" looks like "condition", which the header
%       lacks; rename it "condition", or name it as the condition column in
%       the reader's options              (an extra column named so)
%     /no/such/folder/t.csv: cannot write the file: No such file or
%       directory
%
%   See also QELREADTRIALS, QELSCORETYPED, QELSIMULATE.
