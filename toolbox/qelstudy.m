function result = qelstudy(design, params, varargin)
%QELSTUDY  Simulation study of a design: parameter recovery and the power of the tests.
%   RESULT = QELSTUDY(DESIGN, PARAMS, 'name', value, ...) simulates
%   'studies' studies of 'participants' participants each: every
%   participant's trials drawn from the model (each condition of DESIGN
%   under its own parameters of PARAMS), fitted with the 'general' model
%   and, when given, the 'restricted' one. It returns per parameter the
%   mean estimate, bias, spread, RMSE and interval coverage, each with its
%   Monte Carlo error, and per test the rejection rate at 'alpha_level'
%   with its Wilson interval: the power, or the size when the simulated
%   effect is 0. Study i is computed from the seed and i alone: the same
%   numbers on any number of threads or Octave processes, and the same as
%   qel.simulation_study in Python for the same settings.
%
%   Inputs
%     DESIGN   one participant's trials, a struct or a CSV file name as
%              QELREADTRIALS reads them (the reported field may be left
%              out): conditions, displays, masks and exposures. With
%              several participants, simulated participant i takes the
%              design of the (i mod their number)-th of them, in turn.
%     PARAMS   the parameters to simulate from, as QELSIMULATE takes them:
%              one struct (C, w, capacity, alpha, t0, sigma, mu), or a
%              struct array with a field condition, one element per
%              condition (the effect is their difference).
%   Options
%     participants     per study (default 20).
%     trials_per_cell  each distinct cell of DESIGN (condition, display,
%                      mask, exposure) repeated this many times instead of
%                      DESIGN as given (default [], as given).
%     studies          simulated studies (default 100).
%     seed             a whole number from 0 to 2^53 (default 1).
%     general          QELFIT options of the general model, a cell array of
%                      name/value pairs or a struct (default {}: every
%                      parameter free).
%     restricted       QELFIT options of the restricted model (default []:
%                      none, and no likelihood-ratio test).
%     spread           a population instead of one set of parameters: a
%                      struct of standard deviations on the fit's
%                      unconstrained scale by parameter (C, alpha, sigma, mu
%                      on the log scale, t0 in ms, w and capacity on the
%                      log-ratio scale of each weight and probability), one
%                      draw per participant, the same in every condition;
%                      PARAMS are then the population's medians.
%     effect           the parameter of the paired t-test (C, alpha, t0,
%                      sigma, mu, or capacity for the mean capacity),
%                      fitted per condition by the general model (default:
%                      the first the general model fits per condition and
%                      the restricted one does not).
%     contrast         two condition labels, the t-test's difference being
%                      the second's minus the first's (default the first two
%                      conditions of DESIGN).
%     alpha_level      a test rejects when p < alpha_level (default 0.05).
%     level            of the intervals (default 0.95).
%     threads          local threads, 0 for every core (default 0).
%     checkpoint       a file that keeps every finished study, rewritten
%                      whole; a rerun with the same settings and seed runs
%                      only the studies it lacks (default '': none).
%     parallel         spread the studies over this many Octave processes
%                      with parcellfun of the parallel package, each batch
%                      of studies on one thread (default 0: threads here).
%     batch_size       studies per parcellfun task (default: about four
%                      tasks per process).
%     progress         false keeps a long study quiet; otherwise one that
%                      runs longer than 3 s on threads prints
%                      "qelstudy: 120 of 800 studies, 31 s" every 2 s.
%
%   Output RESULT, a struct with fields
%     parameters   struct array, one per parameter of the general model
%                  (names as QELFIT gives them, then meanK): name, n (fits),
%                  mean, bias (estimate - truth), sd, rmse, coverage (of
%                  Wald intervals at 'level' on the fit's scale: log for C,
%                  alpha, sigma, mu, logit for weights and capacity
%                  probabilities, plain for t0 and meanK), each with its
%                  Monte Carlo standard error in <field>_se.
%     tests        struct array: test ('likelihood ratio', summed over
%                  the participants whose two fits converged; 'weighted t',
%                  the precision-weighted t-test of the effect on the
%                  scale where it is near normal: log C, log alpha,
%                  log sigma, log mu, t0 and meanK as they are, each
%                  participant's difference weighted by 1 / its variance,
%                  t with n - 1 df; 'paired t', the raw paired t-test,
%                  which with skewed estimates of unequal precision
%                  rejects less often than it says), studies, rejected,
%                  rate and its Wilson interval lower, upper.
%     fits, not_converged, failed   the fits made; the shares not converged
%                  (failures included) and failed.
%     lines        each study's result as a line of JSON, in index order.
%     key          the digest of the settings the checkpoint records.
%
%   Example
%     design = struct('exposure', repmat([15; 30; 60; 120], 2, 1), ...
%                     'display', {repmat({'TTT'}, 8, 1)}, ...
%                     'condition', {[repmat({'a'}, 4, 1); repmat({'b'}, 4, 1)]});
%     p = struct('condition', {'a', 'b'}, 'C', {40, 52}, 'w', [0.4 0.3 0.3], ...
%                'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
%     fixed = {'sigma', 0, 'mu', 0, 'capacity', [0.05 0.15 0.4 0.4]};
%     r = qelstudy(design, p, 'participants', 4, 'trials_per_cell', 10, 'studies', 20, ...
%                  'general', [fixed, {'per_condition', 'C'}], 'restricted', fixed);
%     {r.tests.test}   % {'likelihood ratio', 'weighted t', 'paired t'}
%
%   Errors
%     Unknown options, and settings the study cannot run with ("simulation
%     study: participants must be at least 2"), are errors naming them; a
%     model QELFIT refuses stops the study with QELFIT's message after
%     "general model: " or "restricted model: "; a checkpoint of other
%     settings is refused. Ctrl-C stops the study; the checkpoint keeps
%     what finished.
%
%   See also QELPOWERCURVE, QELFIT, QELSIMULATE, QELLRTEST, QELSTUDIES.
if nargin < 2
    error('qelstudy: two input arguments required: design and params.');
end
[settings, run] = study_settings(varargin);
result = run_study(design, params, settings, run);
end

function [settings, run] = study_settings(args)
settings = struct('participants', 20, 'trials_per_cell', 0, 'studies', 100, 'seed', 1, ...
                  'general', {{}}, 'restricted', [], 'spread', [], 'effect', '', 'contrast', [], ...
                  'alpha_level', 0.05, 'level', 0.95, 'threads', 0, 'progress', true);
run = struct('checkpoint', '', 'parallel', 0, 'batch_size', []);
if mod(numel(args), 2) ~= 0
    error('qelstudy: options come as name/value pairs; the last name has no value.');
end
for i = 1:2:numel(args)
    name = args{i};
    if ~ischar(name)
        error('qelstudy: option names must be strings.');
    end
    value = args{i + 1};
    if isfield(settings, name)
        if strcmp(name, 'trials_per_cell') && isempty(value)
            value = 0;
        end
        settings.(name) = value;
    elseif isfield(run, name)
        run.(name) = value;
    else
        error(['qelstudy: unknown option "%s"; the options are participants, trials_per_cell, studies, seed, ' ...
               'general, restricted, spread, effect, contrast, alpha_level, level, threads, progress, ' ...
               'checkpoint, parallel, batch_size.'], name);
    end
end
if ~(isnumeric(run.parallel) && isscalar(run.parallel) && run.parallel >= 0 && run.parallel == round(run.parallel))
    error('qelstudy: parallel must be a whole number of processes, 0 for threads in this one.');
end
if ~ischar(run.checkpoint)
    error('qelstudy: checkpoint must be a file name.');
end
end

function result = run_study(design, params, settings, run)
if run.parallel == 0
    lines = qelstudies('run', design, params, settings, run.checkpoint);
else
    pkg load parallel
    if isempty(run.checkpoint)
        todo = (0:settings.studies - 1)';
    else
        todo = qelstudies('todo', design, params, settings, run.checkpoint);
    end
    size = run.batch_size;
    if isempty(size)
        size = max(1, ceil(numel(todo) / (4 * run.parallel)));
    end
    batches = {};
    for first = 1:size:numel(todo)
        batches{end + 1} = todo(first:min(first + size - 1, numel(todo)));
    end
    lines = qelstudies('merge', design, params, settings, run.checkpoint, cell(0, 1));
    % Rounds of tasks, the checkpoint written after each.
    round_size = 4 * run.parallel;
    for first = 1:round_size:numel(batches)
        these = batches(first:min(first + round_size - 1, numel(batches)));
        done = parcellfun(run.parallel, @(b) qelstudies('batch', design, params, settings, b), these, ...
                          'UniformOutput', false, 'VerboseLevel', 0);
        lines = qelstudies('merge', design, params, settings, run.checkpoint, [lines; vertcat(done{:})]);
    end
end
result = qelstudies('summarize', design, params, settings, lines);
result.lines = lines;
result.key = qelstudies('key', design, params, settings, []);
end
