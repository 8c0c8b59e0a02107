function design = qeldesign(trials, exposures)
%QELDESIGN  Every display condition of a set of trials at given exposure durations.
%   DESIGN = QELDESIGN(TRIALS, EXPOSURES) returns a design, trials without
%   outcomes, that holds every display condition of TRIALS (each distinct
%   display with its mask, participant and experimental condition) once
%   at each exposure duration in EXPOSURES. QELPREDICT on it gives the
%   model's curves over a fine grid of exposures, for example for
%   QELPLOTSCORE; QELSIMULATE on a design with repeated rows gives a
%   simulated experiment.
%
%   Inputs
%     TRIALS     Trials as QELREADTRIALS returns them (a struct with one
%                row per trial in each field).
%     EXPOSURES  Exposure durations in ms, a vector of values >= 0.
%
%   Output
%     DESIGN     A struct with the fields of TRIALS less reported: for each
%                display condition in order of first appearance, one row
%                per exposure in the order given.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     design = qeldesign(trials, 0:5:150);
%     numel(design.exposure)
%     % ans = 372
%
%   See also QELPREDICT, QELSIMULATE, QELPLOTSCORE.
if nargin ~= 2
    error('qeldesign: expected TRIALS and EXPOSURES.');
end
if ~isnumeric(exposures) || isempty(exposures) || ~isvector(exposures) ...
        || any(~isfinite(exposures(:))) || any(exposures(:) < 0)
    error('qeldesign: EXPOSURES must be a vector of exposure durations >= 0 (ms).');
end
t = trial_columns(trials);
[~, participant] = ismember(t.participant, unique(t.participant));
[~, condition] = ismember(t.condition, unique(t.condition));
[~, first] = unique([participant condition double(t.display) double(t.masked)], 'rows', 'first');
first = sort(first);
rows = repmat(first(:)', numel(exposures), 1);
design = trial_rows(trials, rows(:));
if isfield(design, 'reported')
    design = rmfield(design, 'reported');
end
times = repmat(double(exposures(:)), 1, numel(first));
design.exposure = reshape(times(:), size(design.exposure));
end
