function qelestimates(fit)
%QELESTIMATES  Print a fit's estimates with standard errors, one column per participant.
%   QELESTIMATES(FIT) prints one row per parameter of the model, in the
%   fit's order (C, w1..wP, alpha, pK0..pKkmax, t0, sigma, mu), and one
%   column per participant: the estimate in natural units (elements per
%   second, ms, probabilities) with its standard error in parentheses,
%   the estimate rounded to the decimal place of the standard error's
%   second significant digit (the error rounded first: 0.52 (0.10)), to
%   four significant digits without one. A note follows where one applies:
%   "fixed" (held at a value the options gave), "at bound" (ran to the
%   edge of its range, a capacity probability or weight at 0, alpha at 0
%   or C at 0; no standard error), "not estimated" (left at its default
%   because the trials cannot inform it: alpha without distractors, mu
%   without unmasked trials), "derived" (the mean capacity, and the
%   capacity probabilities of the capacity models 'one' and 'mean'). The
%   same rows, rounded and noted alike, are what the Python and R
%   summaries print. A fit with experimental conditions names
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
% Each fit's rows of the library's summary table.
rows = cell(1, numel(fits));
for i = find([fits.ok])
    rows{i} = qelfitfile('summary', fits(i));
end
for name = [names(:)', mean_names]
    fprintf('  %-*s', width, name{1});
    for i = 1:numel(fits)
        if fits(i).ok
            fprintf('%*s', column, row_text(rows{i}, name{1}));
        else
            fprintf('%*s', column, 'no fit');
        end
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

function s = row_text(rows, name)
% A cell of the table: the estimate, its standard error in parentheses
% and its note, as the library rounds and notes them.
s = '-';
i = find(strcmp({rows.name}, name), 1);
if isempty(i)
    return;
end
s = rows(i).estimate;
if ~isempty(rows(i).standard_error)
    s = sprintf('%s (%s)', s, rows(i).standard_error);
end
if ~isempty(rows(i).note)
    s = sprintf('%s %s', s, rows(i).note);
end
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
