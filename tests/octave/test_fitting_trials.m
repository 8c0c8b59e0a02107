function test_fitting_trials
% The fitting functions from an Octave session: the shipped example read
% and fitted per participant; fixed parameters held; the log-likelihood
% equal to the sum of the log-probabilities the probability plug-ins give
% trial by trial; trials as arrays giving what their file gives; bad data
% files stopped with messages naming line and field, after which the
% session goes on.
root = fileparts(fileparts(which('qelfit')));
example = fullfile(root, 'examples', 'data', 'example_trials.csv');

% ---- the shipped example ----------------------------------------------------
trials = qelreadtrials(example);
lines = strsplit(strtrim(fileread(example)), char(10));
n = numel(lines) - 1;
P = numel(trials.display{1});
check(isequal(size(trials.exposure), [n 1]) && islogical(trials.masked) && ...
      isequal(size(trials.reported), [n P]) && islogical(trials.reported) && ...
      iscellstr(trials.display) && iscellstr(trials.participant), ...
      'qelreadtrials gives %d trials in the standard form', n);
who = unique(trials.participant);

fits = qelfit(trials);
check(isequal(size(fits), [numel(who) 1]), 'one fit per participant');
for i = 1:numel(fits)
    f = fits(i);
    check(f.ok && any(strcmp(who, f.participant)), 'participant %s fitted', f.participant);
    mine = strcmp(trials.participant, f.participant);
    check(f.n_trials == sum(mine), '%s: n_trials', f.participant);
    check(isfinite(f.loglik) && isfinite(f.estimates.C) && f.se.C > 0, '%s: loglik, C and its SE', f.participant);
    close_to(f.aic, -2 * f.loglik + 2 * f.n_free, 1e-12, 'AIC');
    close_to(f.bic, -2 * f.loglik + f.n_free * log(f.n_trials), 1e-12, 'BIC');
    check(isequal(size(f.estimates.w), [1 P]) && isequal(size(f.se.w), [1 P]) && ...
          abs(sum(f.estimates.w) - 1) < 1e-9 && abs(sum(f.estimates.capacity) - 1) < 1e-9, ...
          '%s: weights and capacity as distributions', f.participant);
    check(all(isnan(f.standard_error(f.estimate ~= f.estimate | ...
          [f.at_bound.C; f.at_bound.w(:); f.at_bound.alpha; f.at_bound.capacity(:); ...
           f.at_bound.t0; f.at_bound.sigma; f.at_bound.mu]))), ...
          '%s: no standard error at a bound', f.participant);
    % The maximum, seen from qelloglik at the fit, for this participant's trials.
    own = subset(trials, mine);
    close_to(qelloglik(own, f), f.loglik, 1e-9, 'loglik at the estimates');
end

% ---- fixed parameters --------------------------------------------------------
first = subset(trials, strcmp(trials.participant, who{1}));
full = qelfit(first);
held = qelfit(first, 'sigma', 0, 'equal_weights', true);
check(held.ok && held.estimates.sigma == 0 && ~held.free.sigma && isnan(held.se.sigma), 'sigma held at 0');
check(all(abs(held.estimates.w - 1 / P) < 1e-15) && ~any(held.free.w) && all(isnan(held.se.w)), ...
      'equal weights held');
check(held.n_free == full.n_free - 1 - (P - 1), 'n_free drops by sigma and the P - 1 free weights');
check(held.loglik <= full.loglik + 1e-6, 'the held fit does not beat the full one');
as_struct = qelfit(first, struct('sigma', 0, 'equal_weights', true));
check(isequaln(as_struct, held), 'options as a struct give the same fit as pairs');

% ---- the log-likelihood against the probability plug-ins ---------------------
small = struct( ...
    'exposure', [5; 20; 60; 150; 20; 80; 40; 100; 150; 30], ...
    'masked', logical([1; 1; 1; 1; 0; 0; 1; 1; 0; 1]), ...
    'display', {{'TTTT'; 'TD.T'; 'DTTD'; 'TTTT'; '.TT.'; 'TDTD'; 'TTT.'; 'DTTD'; 'TTTT'; 'D..T'}}, ...
    'reported', {{[], 1, [2 3], [1 2 4], 3, [1 3], 2, [], [2 3 4], 4}});
for params = {struct('C', 45, 'w', [0.35 0.25 0.22 0.18], 'alpha', 0.6, ...
                     'capacity', [0.05 0.1 0.25 0.4 0.2], 't0', 8, 'sigma', 6, 'mu', 30), ...
              struct('C', 70, 'w', [0.1 0.4 0.3 0.2], 'alpha', 1.3, ...
                     'capacity', [0.1 0.2 0.3 0.4], 't0', -4, 'sigma', 0, 'mu', 55)}
    p = params{1};
    expected = 0;
    for t = 1:numel(small.exposure)
        expected = expected + log(plugin_probability(small, t, p));
    end
    close_to(qelloglik(small, p), expected, 1e-11, 'loglik against the plug-ins');
end

% ---- trials as arrays give what their file gives --------------------------------
file = [tempname() '.csv'];
write_file(file, {'exposure,masked,display,reported', '5,1,TTTT,', '20,1,TD.T,1', '60,1,DTTD,2 3', ...
                  '150,1,TTTT,1 2 4', '20,0,.TT.,3', '80,0,TDTD,1 3', '40,1,TTT.,2', '100,1,DTTD,', ...
                  '150,0,TTTT,2 3 4', '30,1,D..T,4'});
from_file = qelreadtrials(file);
delete(file);
check(isequal(from_file, qelreadtrials(small)), 'a struct and its file give the same trials');
p = struct('C', 45, 'w', [0.35 0.25 0.22 0.18], 'alpha', 0.6, 'capacity', [0.05 0.1 0.25 0.4 0.2]);
check(qelloglik(from_file, p) == qelloglik(small, p), 'a struct and its file give the same log-likelihood');

% ---- bad data files: line and field, and the session goes on ------------------
header = 'participant,exposure,masked,display,reported';
cases = {
    {}, '1:1: the file is empty; it needs a header naming the columns (participant, condition, exposure, masked, display, reported) and one line per trial'
    {header}, '2:1: no trials after the header'
    {'exposure,display,reported,subject', '5,TT,1,3'}, '1:4: column "subject" looks like "participant", which the header lacks; rename it "participant", or name it as the participant column in the reader''s options'
    {'exposure,display', '5,TT'}, '1:1: the header has no column "reported"; it needs exposure, display and reported'
    {header, 'a,5,1,TT,1', 'a,-5,1,TT,1'}, '3:2: exposure -5 is negative; it is a duration in ms'
    {header, 'a,5ms,1,TT,1'}, '2:2: exposure "5ms" is not a number'
    {header, 'a,5,1,TTDD,1', 'a,5,1,TTD,1'}, '3:4: display "TTD" has 3 positions; the other trials have 4, as on line 2'
    {header, 'a,5,1,TDT,2'}, '2:5: reported "2": position 2 holds a distractor, not a target'
    {header, 'a,5,1,TDT,1 4'}, '2:5: reported "1 4": position 4 is outside the display (1..3)'
    {header, 'a,5,1,TDT'}, '2:5: 4 fields, but the header names 5 columns'
};
for i = 1:rows(cases)
    file = [tempname() '.csv'];
    write_file(file, cases{i, 1});
    for name = {'qelreadtrials', 'qelfit'}
        try
            feval(name{1}, file);
            message = '(no error)';
        catch err
            message = err.message;
        end
        expected = sprintf('%s: %s:%s', name{1}, file, cases{i, 2});
        check(strcmp(message, expected), 'the message\n  %s\nshould be\n  %s', message, expected);
    end
    delete(file);
end
try
    qelfit(struct('exposure', [10; 20], 'display', {{'TT'; 'TD'}}, 'reported', {{[], 2}}));
    message = '(no error)';
catch err
    message = err.message;
end
check(strcmp(message, 'qelfit: trial 2: reported "2": position 2 holds a distractor, not a target'), ...
      'a struct''s message: %s', message);
again = qelfit(first, 'sigma', 0, 'equal_weights', true);
check(isequaln(again, held), 'after the errors the session fits as before');
end

function p = plugin_probability(trials, t, params)
% The probability of trial t's report from qelcorepwho (no distractors) or
% qelcoreppar, with the rates, the cumulative capacity distribution (1 from
% kmax on) and the processing time computed here.
display = trials.display{t};
occupied = find(display ~= '.');
a = ones(size(occupied));
a(display(occupied) == 'D') = params.alpha;
weight = a .* params.w(occupied);
v = (params.C / 1000) * weight(:) / sum(weight);
n = numel(occupied);
K = min(cumsum([params.capacity, zeros(1, n + 1 - numel(params.capacity))]), 1);
K(numel(params.capacity):end) = 1;
tau = trials.exposure(t) - params.t0 + params.mu * ~trials.masked(t);
reported = trials.reported{t};
R = int32(find(ismember(occupied, reported)) - 1);
T = int32(find(display(occupied) == 'T') - 1);
D = int32(find(display(occupied) == 'D') - 1);
if isempty(D)
    p = qelcorepwho(tau, v, K, R, params.sigma);
else
    p = qelcoreppar(tau, v, K, R, T, D, params.sigma);
end
end

function s = subset(trials, keep)
s = struct('participant', {trials.participant(keep)}, 'exposure', trials.exposure(keep), ...
           'masked', trials.masked(keep), 'display', {trials.display(keep)}, ...
           'reported', trials.reported(keep, :));
end

function write_file(file, lines)
fid = fopen(file, 'w');
fprintf(fid, '%s\n', lines{:});
fclose(fid);
end

function close_to(actual, expected, tolerance, what)
if ~(abs(actual - expected) <= tolerance * max(1, abs(expected)))
    error('%s: %.17g, expected %.17g', what, actual, expected);
end
end

function check(ok, varargin)
if ~ok
    error(varargin{:});
end
end
