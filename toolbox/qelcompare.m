function table = qelcompare(varargin)
%QELCOMPARE  AIC and BIC of several models fitted to the same trials.
%   TABLE = QELCOMPARE(FIT1, FIT2, ...) prints, for every participant, one
%   row per model: its number of free parameters k, the maximised
%   log-likelihood, AIC = 2k - 2 log L and BIC = k log(n) - 2 log L for n
%   trials, each also as the difference from the best (smallest) value of
%   that participant, and the Akaike weight of the model. With several
%   participants a last block adds them up over participants (their fits
%   are independent).
%
%   QELCOMPARE(..., 'names', NAMES) names the models with the cell array
%   NAMES; by default each is named after the variable passed, or
%   "model i".
%   QELCOMPARE(...) without an output only prints the table.
%
%   Inputs
%     FIT1, FIT2, ...  Fit results as QELFIT returns them, one struct or a
%                      struct array with one element per participant, the
%                      participants in the same order in every fit. The
%                      models need not be nested, but must be fitted to
%                      the same trials: fits whose trials_digest differ
%                      (fits of different trials) are refused.
%
%   Output
%     TABLE   Struct array with one element per participant and model
%             (the totals last, participant "all"), with the fields
%             participant, model, k, loglik, aic, delta_aic, bic,
%             delta_bic and akaike_weight.
%
%   Differences of AIC or BIC above about 10 are strong evidence against
%   the model with the larger value; below 2 the data hardly tell the
%   models apart. BIC charges more for each parameter once there are more
%   than 7 trials.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     free_weights = qelfit(trials);
%     equal_weights = qelfit(trials, 'equal_weights', true);
%     fixed_onset = qelfit(trials, 'sigma', 0);
%     qelcompare(free_weights, equal_weights, fixed_onset);
%
%   See also QELLRTEST, QELGOF, QELFIT.
names = {};
fits = varargin;
for i = 1:numel(varargin) - 1
    if ischar(varargin{i}) && strcmpi(varargin{i}, 'names')
        names = varargin{i + 1};
        fits = varargin([1:i - 1, i + 2:end]);
        break;
    end
end
if numel(fits) < 1
    error('qelcompare: expected at least one fit.');
end
if isempty(names)
    names = cell(1, numel(fits));
    for i = 1:numel(fits)
        try
            names{i} = inputname(i);
        catch
            names{i} = '';
        end
        if isempty(names{i})
            names{i} = sprintf('model %d', i);
        end
    end
elseif ~iscellstr(names) || numel(names) ~= numel(fits)
    error('qelcompare: NAMES must be a cell array of %d model names.', numel(fits));
end
for i = 1:numel(fits)
    fits{i} = fit_list(fits{i}, sprintf('qelcompare: fit %d', i));
    if numel(fits{i}) ~= numel(fits{1})
        error('qelcompare: fit %d has %d participants, fit 1 has %d.', i, numel(fits{i}), ...
              numel(fits{1}));
    end
end

table = struct('participant', {}, 'model', {}, 'k', {}, 'loglik', {}, 'aic', {}, ...
               'delta_aic', {}, 'bic', {}, 'delta_bic', {}, 'akaike_weight', {});
participants = numel(fits{1});
models = numel(fits);
totals = zeros(models, 3);      % k, log L, n summed over participants
usable = true(1, models);
for p = 1:participants
    block = table([]);
    for m = 1:models
        f = fits{m}(p);
        if ~strcmp(f.participant, fits{1}(p).participant)
            error('qelcompare: participant %d is %s in fit 1 but %s in fit %d.', p, ...
                  fits{1}(p).participant, f.participant, m);
        end
        if f.ok && f.n_trials ~= fits{1}(p).n_trials
            error('qelcompare: participant %s: fit %d has %d trials, fit 1 has %d; all must fit the same trials.', ...
                  f.participant, m, f.n_trials, fits{1}(p).n_trials);
        end
        first = fits{1}(p);
        if isfield(f, 'trials_digest') && isfield(first, 'trials_digest') && ~isempty(f.trials_digest) && ...
           ~isempty(first.trials_digest) && ~strcmp(f.trials_digest, first.trials_digest)
            error('qelcompare: the fits of participant %s were fitted to different trials (fit 1 and fit %d).', ...
                  f.participant, m);
        end
        row = criteria(f.participant, names{m}, f.n_free, f.loglik, f.n_trials, f.ok);
        usable(m) = usable(m) && f.ok;
        totals(m, :) = totals(m, :) + [f.n_free, f.loglik, f.n_trials];
        block(end + 1) = row;
    end
    table = [table relative(block)];
end
if participants > 1
    block = table([]);
    for m = 1:models
        block(end + 1) = criteria('all', names{m}, NaN, NaN, NaN, false);
        if usable(m)
            block(end) = criteria('all', names{m}, totals(m, 1), totals(m, 2), NaN, true);
            % BIC adds up over participants with each one's own log(n).
            block(end).bic = sum(arrayfun(@(f) f.n_free * log(f.n_trials) - 2 * f.loglik, ...
                                          fits{m}));
        end
    end
    table = [table relative(block)];
end
if nargout == 0
    print_table(table);
    clear table;
end
end

function row = criteria(participant, model, k, loglik, n, ok)
row = struct('participant', participant, 'model', model, 'k', NaN, 'loglik', NaN, ...
             'aic', NaN, 'delta_aic', NaN, 'bic', NaN, 'delta_bic', NaN, 'akaike_weight', NaN);
if ok
    row.k = k;
    row.loglik = loglik;
    row.aic = 2 * k - 2 * loglik;
    row.bic = k * log(n) - 2 * loglik;
end
end

function block = relative(block)
% Differences from the best model of the block, and Akaike weights.
aic = [block.aic];
bic = [block.bic];
ok = ~isnan(aic);
if ~any(ok)
    return;
end
weights = exp(-(aic - min(aic(ok))) / 2);
weights = weights / sum(weights(ok));
for m = find(ok)
    block(m).delta_aic = aic(m) - min(aic(ok));
    block(m).delta_bic = bic(m) - min(bic(ok));
    block(m).akaike_weight = weights(m);
end
end

function print_table(table)
fprintf('Model comparison (smaller AIC and BIC are better; differences from the best)\n');
pw = max([numel('participant') cellfun(@numel, {table.participant})]);
mw = max([numel('model') cellfun(@numel, {table.model})]);
fprintf('  %-*s  %-*s %4s %11s %10s %8s %10s %8s %7s\n', pw, 'participant', mw, 'model', ...
        'k', 'log L', 'AIC', 'dAIC', 'BIC', 'dBIC', 'weight');
previous = '';
for row = table
    if ~isempty(previous) && ~strcmp(previous, row.participant)
        fprintf('\n');
    end
    previous = row.participant;
    if isnan(row.aic)
        fprintf('  %-*s  %-*s %4s %11s\n', pw, row.participant, mw, row.model, '-', 'no fit');
    else
        fprintf('  %-*s  %-*s %4d %11.2f %10.2f %8.2f %10.2f %8.2f %7.3f\n', pw, row.participant, ...
                mw, row.model, row.k, row.loglik, row.aic, row.delta_aic, row.bic, ...
                row.delta_bic, row.akaike_weight);
    end
end
end
