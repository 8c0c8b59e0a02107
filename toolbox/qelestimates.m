function qelestimates(fit)
%QELESTIMATES  Print a fit's estimates with standard errors, one column per participant.
%   QELESTIMATES(FIT) prints one row per parameter of the model, in the
%   fit's order (C, w1..wP, alpha, pK0..pKkmax, t0, sigma, mu), and one
%   column per participant: the estimate in natural units (elements per
%   second, ms, probabilities) with its standard error in parentheses. A
%   parameter held fixed shows "(fixed)"; one that ran to its bound, a
%   capacity probability or weight at 0 or alpha at 0, shows "(at bound)"
%   instead of a standard error. The last rows give the maximised
%   log-likelihood, the number of free parameters, the number of trials
%   and whether the fit converged.
%
%   Input
%     FIT   A fit result as QELFIT returns it, or a struct array with one
%           element per participant.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     qelestimates(qelfit(trials));
%
%   See also QELFIT, QELCOMPARE, QELLRTEST, QELGOF.
if nargin ~= 1
    error('qelestimates: expected FIT.');
end
fits = fit_list(fit, 'qelestimates: FIT');
ok = find([fits.ok], 1);
if isempty(ok)
    error('qelestimates: no fit succeeded.');
end
names = fits(ok).names;
column = 22;
fprintf('  %-11s', 'parameter');
for f = fits
    fprintf('%*s', column, f.participant);
end
fprintf('\n');
for j = 1:numel(names)
    fprintf('  %-11s', names{j});
    for f = fits
        fprintf('%*s', column, estimate_text(f, j));
    end
    fprintf('\n');
end
rows = {'log L', @(f) sprintf('%.2f', f.loglik)
        'free', @(f) sprintf('%d', f.n_free)
        'trials', @(f) sprintf('%d', f.n_trials)
        'converged', @(f) yes_no(f.converged)};
for r = 1:size(rows, 1)
    fprintf('  %-11s', rows{r, 1});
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
free = flags(f.free);
at_bound = flags(f.at_bound);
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

function v = flags(p)
% A struct of per-parameter flags as a vector in the order of the names.
v = logical([p.C; p.w(:); p.alpha; p.capacity(:); p.t0; p.sigma; p.mu]);
end

function s = yes_no(flag)
if flag
    s = 'yes';
else
    s = 'no';
end
end
