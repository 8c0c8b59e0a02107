function tests = qelbootstrap(trials, restricted, full, varargin)
%QELBOOTSTRAP  The bootstrap likelihood-ratio test on threads or spread over Octave processes.
%   TESTS = QELBOOTSTRAP(TRIALS, RESTRICTED, FULL, 'name', value, ...) is
%   the parametric bootstrap of the likelihood-ratio test of QELLRT on each
%   participant's trials, its data sets run on threads or, with
%   'parallel', spread over Octave processes with parcellfun of the
%   parallel package: both models fitted, 'sets' data sets simulated from
%   the restricted fit, each fitted with both. Set s of participant i is
%   computed from the seed, i and s alone, whichever thread or process
%   runs it, so the tests are QELLRT(TRIALS, RESTRICTED, FULL, SETS, SEED)'s
%   exactly, and qel.bootstrap_test's in Python.
%
%   Inputs
%     TRIALS       a trials struct or CSV file name (QELREADTRIALS).
%     RESTRICTED, FULL  QELFIT options, each a struct or a cell array of
%                  name/value pairs.
%   Options
%     sets         data sets per participant, 1 to 1e6 (default 99).
%     seed         0 to 4294967295 (default 1); participant i is seeded
%                  with seed + i - 1.
%     threads      local threads, 0 for every core (default 0).
%     parallel     this many Octave processes instead (default 0).
%     batch_size   sets per parcellfun task (default: about four tasks per
%                  process and participant).
%
%   Output TESTS, one struct per participant as QELLRT's bootstrap gives
%   them: g, df, p_value (the bootstrap's), p_plain, null_distribution,
%   boundary, weights, bootstrap_sets.
%
%   Example
%     trials = qelreadtrials('examples/data/example_trials.csv');
%     t = qelbootstrap(trials, {'sigma', 0}, {}, 'sets', 4, 'seed', 2, 'threads', 2);
%     isequal([t.p_value], [qellrt(trials, {'sigma', 0}, {}, 4, 2).p_value])   % 1
%
%   Errors
%     As QELLRT's: options QELFIT refuses, sets or seed out of range, a fit
%     of the data that fails (naming the participant and the model).
%
%   See also QELLRT, QELLRTEST, QELSTUDY, QELSTUDIES.
if nargin < 3
    error('qelbootstrap: three input arguments required: trials, restricted and full.');
end
o = struct('sets', 99, 'seed', 1, 'threads', 0, 'parallel', 0, 'batch_size', []);
if mod(numel(varargin), 2) ~= 0
    error('qelbootstrap: options come as name/value pairs; the last name has no value.');
end
for i = 1:2:numel(varargin)
    if ~ischar(varargin{i}) || ~isfield(o, varargin{i})
        error('qelbootstrap: unknown option; the options are sets, seed, threads, parallel, batch_size.');
    end
    o.(varargin{i}) = varargin{i + 1};
end
if o.parallel == 0
    tests = qelstudies('bootstrap', trials, restricted, full, o.seed, o.sets, o.threads);
    return;
end
pkg load parallel
if ischar(trials)
    trials = qelreadtrials(trials);
end
if isfield(trials, 'participant')
    n = numel(unique(trials.participant));
else
    n = 1;
end
size = o.batch_size;
if isempty(size)
    size = max(1, ceil(o.sets / (4 * o.parallel)));
end
who = [];
batches = {};
for i = 1:n
    for first = 0:size:o.sets - 1
        who(end + 1) = i;
        batches{end + 1} = first:min(first + size, o.sets) - 1;
    end
end
done = parcellfun(o.parallel, @(i, b) qelstudies('bootstrap_sets', trials, restricted, full, o.seed, b, i), ...
                  num2cell(who), batches, 'UniformOutput', false, 'VerboseLevel', 0);
statistics = cell(n, 1);
for i = 1:n
    statistics{i} = vertcat(done{who == i});
end
tests = qelstudies('bootstrap_tests', trials, restricted, full, o.seed, statistics);
end
