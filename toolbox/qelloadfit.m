function fits = qelloadfit(file)
%QELLOADFIT  Load fits saved by QELSAVEFIT (or Python's qel.save_fits).
%   FITS = QELLOADFIT(FILE) reads the fits saved in FILE and returns them
%   as QELFIT returned them: a struct array, one element per participant,
%   with every field (estimates, standard errors, covariance, log L, ...)
%   bit for bit as saved, and the trials_digest, not_estimated and options
%   of each fit. A file that is not one of saved fits, or one cut short,
%   is an error naming the file and line. The file ends with a digest of
%   its content, and each fit's values are checked: its parameters in
%   their ranges, its estimates by name the same numbers as its
%   parameters by condition, its log-likelihood finite and at most 0, its
%   AIC, BIC and number of trials those of the fit; a file edited or
%   damaged after it was saved is an error naming its line ("fits.txt:31:
%   fit 1 (participant p01): log_likelihood is 50, not a finite number of
%   0 or less (the log of a probability)"). Files saved before the digest
%   was written load without it, their values checked all the same. Two
%   fits of one participant in a file are an error ("the fits hold
%   participant p01 twice").
%
%   Example
%     trials = qelreadtrials('examples/data/example_trials.csv');
%     file = [tempname() '.txt'];
%     qelsavefit(qelfit(trials), file);
%     fits = qelloadfit(file);
%     fprintf('%s\n', fits(1).participant);
%     delete(file);
%     % p01
%
%   See also QELSAVEFIT, QELFIT.
if nargin ~= 1
    error('qelloadfit: expected FILE.');
end
if ~ischar(file) || isempty(file)
    error('qelloadfit: FILE must name the file to read; the file name is empty.');
end
fits = qelfitfile('load', file);
end
