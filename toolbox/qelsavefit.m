function qelsavefit(fits, file)
%QELSAVEFIT  Save fits with what they rest on, to be loaded again.
%   QELSAVEFIT(FITS, FILE) writes the fits FITS, as QELFIT returns them
%   (one struct or a struct array, one element per participant), to the
%   text file FILE, with the library's version and each fit's
%   trials_digest and options (its seed among them). Every number is
%   written as %.17g, so QELLOADFIT(FILE) gives them back bit for bit, in
%   this host or in Python (qel.load_fits). The file appears whole or not
%   at all: it is written to a temporary file in the same folder and
%   renamed into place; a file that cannot be written is an error naming
%   it. Its last line is a digest of its content, by which QELLOADFIT
%   finds a file edited or damaged since. FITS hold one fit per
%   participant: two of one participant are an error ("the fits hold
%   participant p01 twice; keep one fit per participant").
%
%   Loaded fits carry their trials_digest, so QELLRTEST and QELCOMPARE
%   refuse them against fits of other trials as they refuse the fits
%   themselves.
%
%   Example
%     trials = qelreadtrials('examples/data/example_trials.csv');
%     fits = qelfit(trials, 'sigma', 0);
%     file = [tempname() '.txt'];
%     qelsavefit(fits, file);
%     again = qelloadfit(file);
%     fprintf('%d\n', isequaln(again, fits));
%     delete(file);
%     % 1
%
%   See also QELLOADFIT, QELFIT, QELLRTEST, QELCOMPARE.
if nargin ~= 2
    error('qelsavefit: expected FITS and FILE.');
end
if ~ischar(file) || isempty(file)
    error('qelsavefit: FILE must name the file to write; the file name is empty.');
end
qelfitfile('save', fits, file);
end
