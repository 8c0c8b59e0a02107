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
%     seed             a whole number from 0 to 2^53 (default 1), or a
%                      uint64 scalar for any seed up to 2^64 - 1 (a larger
%                      double is refused: doubles above 2^53 do not hold
%                      every whole number).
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
%                      only the studies it lacks (default '': none). Each
%                      line carries the study's key and a digest of its
%                      numbers: a line of another study, an edited line or
%                      one study given twice is an error naming the file
%                      and line.
%     parallel         spread the studies over this many Octave processes
%                      with parcellfun of the parallel package, each batch
%                      of studies on one thread, in rounds of one batch per
%                      process: each round's studies reach the checkpoint
%                      before the next round begins (default 0: threads
%                      here).
%     batch_size       studies per parcellfun task (default: one study at
%                      first, more as long as a round takes under 5 s).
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
%     what finished. With 'parallel', a lost process stops the study
%     ("qelstudy: parcellfun lost a process (Ctrl-C, or one killed or out of
%     memory: ...); the checkpoint FILE keeps the 40 of 100 studies that
%     finished, and the same call runs only the rest."); Ctrl-C or a lost
%     process loses only the round under way.
%
%   See also QELPOWERCURVE, QELFIT, QELSIMULATE, QELLRTEST, QELSTUDIES.
if nargin < 2
    error('qelstudy: two input arguments required: design and params.');
end
[settings, run] = study_settings(varargin);
result = run_study(design, params, settings, run);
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
    lines = qelstudies('merge', design, params, settings, run.checkpoint, cell(0, 1));
    lines = parallel_rounds(design, params, settings, run, todo, lines);
end
result = qelstudies('summarize', design, params, settings, lines);
result.lines = lines;
result.key = qelstudies('key', design, params, settings, []);
end

function lines = parallel_rounds(design, params, settings, run, todo, lines)
% Rounds of one batch per process, each round's studies written to the
% checkpoint before the next round begins: Ctrl-C or a lost process loses
% only the round under way. Without a batch_size the batches start at one
% study and grow until a round takes about round_seconds.
round_seconds = 5;
size = run.batch_size;
adaptive = isempty(size);
if adaptive
    size = 1;
end
next = 1;
while next <= numel(todo)
    these = todo(next:min(next + run.parallel * size - 1, numel(todo)));
    batches = arrayfun(@(f) these(f:min(f + size - 1, numel(these))), 1:size:numel(these), ...
                       'UniformOutput', false);
    started = tic;
    try
        % A batch that fails in its process comes back marked, and is run
        % here again to give its own error.
        done = parcellfun(run.parallel, @(b) qelstudies('batch', design, params, settings, b), batches, ...
                          'UniformOutput', false, 'VerboseLevel', 0, ...
                          'ErrorHandler', @(varargin) struct('failed', true));
    catch err
        % Ctrl-C reaches the processes too, and ends them.
        error('qelstudy: parcellfun lost a process (Ctrl-C, or one killed or out of memory: %s); %s', ...
              err.message, ...
              kept_studies(numel(lines), settings.studies, run.checkpoint));
    end
    for b = find(cellfun(@isstruct, done(:)'))
        done{b} = qelstudies('batch', design, params, settings, batches{b});
    end
    lines = qelstudies('merge', design, params, settings, run.checkpoint, [lines; vertcat(done{:})]);
    next = next + numel(these);
    if adaptive
        size = max(1, min(4 * size, round(size * round_seconds / max(toc(started), 0.01))));
    end
end
end

function text = kept_studies(finished, studies, checkpoint)
if isempty(checkpoint)
    text = sprintf(['%d of %d studies had finished, but without a checkpoint they are not kept ' ...
                    '(''checkpoint'' keeps them).'], finished, studies);
else
    text = sprintf(['the checkpoint %s keeps the %d of %d studies that finished, and the same call ' ...
                    'runs only the rest.'], checkpoint, finished, studies);
end
end
