function qelestimates(fit)
%QELESTIMATES  Print a fit's estimates with standard errors, one column per participant.
%   QELESTIMATES(FIT) prints one row per parameter of the model, in the
%   fit's order (C, w1..wP, alpha, pK0..pKkmax, t0, sigma, mu), and one
%   column per participant: the estimate in natural units (elements per
%   second, ms, probabilities) with its standard error in parentheses. A
%   parameter held fixed shows "(fixed)"; one that ran to its bound, a
%   capacity probability or weight at 0, alpha at 0 or C at 0, shows
%   "(at bound)" instead of a standard error (the fit's warnings say when
%   the data do not inform it). A fit with experimental conditions names
%   a parameter fitted per condition once per condition ("C[cue]",
%   "C[none]"). Then come the mean capacity E K = sum k P(K = k) with its
%   standard error (delta method), "meanK", or one row per condition
%   ("meanK[cue]") when the capacity is per condition; with the capacity
%   model 'one' it is the best K, and the rows "K" and "K set" give that K
%   of the profile and the K within its likelihood cut (log L within 1.92
%   of the best). The last rows give
%   the maximised log-likelihood, the number of free parameters, the
%   number of trials and whether the fit converged.
%
%   More than six participants are printed six columns at a time. For
%   many participants QELGROUPTABLE gives one row per participant instead,
%   and writes it to a CSV file.
%
%   Input
%     FIT   A fit result as QELFIT returns it, or a struct array with one
%           element per participant.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     qelestimates(qelfit(trials));
%
%   See also QELFIT, QELGROUPTABLE, QELCOMPARE, QELLRTEST, QELGOF.
if nargin ~= 1
    error('qelestimates: expected FIT.');
end
fits = fit_list(fit, 'qelestimates: FIT');
% Six participants' columns at a time, each block a table of its own.
block = 6;
if numel(fits) > block
    for first = 1:block:numel(fits)
        if first > 1
            fprintf('\n');
        end
        chunk = fits(first:min(first + block - 1, numel(fits)));
        if any([chunk.ok])
            qelestimates(chunk);
        else
            fprintf('  participants %s: no fit succeeded\n', strjoin({chunk.participant}, ', '));
        end
    end
    return;
end
ok = find([fits.ok], 1);
if isempty(ok)
    error('qelestimates: no fit succeeded.');
end
names = fits(ok).names;
mean_names = mean_capacity_names(fits(ok));
width = max([11 cellfun(@numel, names(:)') cellfun(@numel, mean_names)]);
column = 22;
fprintf('  %-*s', width, 'parameter');
for f = fits
    fprintf('%*s', column, f.participant);
end
fprintf('\n');
for j = 1:numel(names)
    fprintf('  %-*s', width, names{j});
    for f = fits
        fprintf('%*s', column, estimate_text(f, j));
    end
    fprintf('\n');
end
for j = 1:numel(mean_names)
    fprintf('  %-*s', width, mean_names{j});
    for f = fits
        fprintf('%*s', column, mean_text(f, j));
    end
    fprintf('\n');
end
% One capacity on every trial: the best K of the profile and the K within
% its likelihood cut.
if any(arrayfun(@(f) f.ok && isfield(f, 'capacity_model') && strcmp(f.capacity_model, 'one'), fits))
    for r = {'K', @(f) sprintf('%d (profile)', f.capacity_K); 'K set', @(f) k_set_text(f.capacity_K_set)}'
        fprintf('  %-*s', width, r{1});
        for f = fits
            if f.ok && strcmp(f.capacity_model, 'one')
                fprintf('%*s', column, r{2}(f));
            else
                fprintf('%*s', column, '-');
            end
        end
        fprintf('\n');
    end
end
rows = {'log L', @(f) sprintf('%.2f', f.loglik)
        'free', @(f) sprintf('%d', f.n_free)
        'trials', @(f) sprintf('%d', f.n_trials)
        'converged', @(f) yes_no(f.converged)};
for r = 1:size(rows, 1)
    fprintf('  %-*s', width, rows{r, 1});
    for f = fits
        if f.ok
            fprintf('%*s', column, rows{r, 2}(f));
        else
            fprintf('%*s', column, '-');
        end
    end
    fprintf('\n');
end
for f = fits
    if ~f.ok
        fprintf('  participant %s: %s\n', f.participant, f.message);
    end
end
end

function s = estimate_text(f, j)
% The estimate to as many decimals as its standard error's two
% significant digits need.
if ~f.ok
    s = 'no fit';
    return;
end
value = f.estimate(j);
[free, at_bound] = flags(f);
if ~free(j)
    s = sprintf('%.4g (fixed)', value);
elseif at_bound(j)
    % A probability, weight or alpha that ran to 0 stops a hair above it.
    s = sprintf('%.3f (at bound)', value);
else
    se = f.standard_error(j);
    decimals = 3;
    if isfinite(se) && se > 0
        decimals = min(6, max(0, 1 - floor(log10(se))));
    end
    s = sprintf('%.*f (%.*f)', decimals, value, decimals, se);
end
end

function [free, at_bound] = flags(f)
% Which estimates are free and which at a bound, in the order of the names:
% a name of a condition ("w2[cue]") from that condition's flags in
% by_condition, a shared one from the fit's.
free = false(numel(f.names), 1);
at_bound = false(numel(f.names), 1);
plain = [{'C'}, arrayfun(@(p) sprintf('w%d', p), 1:numel(f.free.w), 'UniformOutput', false), ...
         {'alpha'}, arrayfun(@(k) sprintf('pK%d', k), 0:numel(f.free.capacity) - 1, 'UniformOutput', false), ...
         {'t0', 'sigma', 'mu'}];
for j = 1:numel(f.names)
    parts = regexp(f.names{j}, '^([^\[]+)(?:\[(.*)\])?$', 'tokens', 'once');
    source = f;
    if numel(parts) > 1 && ~isempty(parts{2})
        source = f.by_condition(strcmp({f.by_condition.condition}, parts{2}));
    end
    i = find(strcmp(plain, parts{1}), 1);
    a = vector(source.free);
    b = vector(source.at_bound);
    free(j) = a(i);
    at_bound(j) = b(i);
end
end

function v = vector(p)
% A struct of per-parameter flags as a vector in the order of the names.
v = logical([p.C; p.w(:); p.alpha; p.capacity(:); p.t0; p.sigma; p.mu]);
end

function names = mean_capacity_names(f)
% "meanK", or "meanK[label]" per condition when the capacity is.
names = {};
if ~isfield(f, 'meanK')
    return;
end
if numel(f.meanK) > 1
    names = cellfun(@(c) sprintf('meanK[%s]', c), f.conditions(:)', 'UniformOutput', false);
else
    names = {'meanK'};
end
end

function s = mean_text(f, j)
if ~f.ok || ~isfield(f, 'meanK') || numel(f.meanK) < j
    s = '-';
    return;
end
value = f.meanK(j);
se = f.meanK_se(j);
decimals = 3;
if isfinite(se) && se > 0
    decimals = min(6, max(0, 1 - floor(log10(se))));
    s = sprintf('%.*f (%.*f)', decimals, value, decimals, se);
else
    s = sprintf('%.3f', value);
end
end

function s = k_set_text(set)
s = strjoin(arrayfun(@(k) sprintf('%d', k), set(:)', 'UniformOutput', false), ' ');
end

function s = yes_no(flag)
if flag
    s = 'yes';
else
    s = 'no';
end
end
