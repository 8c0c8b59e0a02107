function gof = qelgof(fit, trials, varargin)
%QELGOF  Goodness of fit of each participant against the saturated model.
%   GOF = QELGOF(FIT, TRIALS) compares every participant's fit with the
%   saturated model, which gives every condition (experimental condition,
%   display, mask, exposure) its own free distribution over the sets of
%   targets reported, and prints one row per participant: trials,
%   conditions, the deviance G2, its degrees of freedom and the p value of
%   G2 under the chi-square distribution with those degrees of freedom.
%   Fits with parameters per experimental condition are compared the same
%   way; their bootstrap refits fit the same parameters per condition.
%
%   GOF = QELGOF(FIT, TRIALS, 'bootstrap', B) adds a parametric bootstrap
%   p value, which holds where the chi-square one does not: B data sets
%   are simulated from each participant's fitted model with the exact
%   sampler (QELSIMULATE) on that participant's design, each is fitted
%   with the fit's own model (its fixed values, weight groups, parameters
%   per condition and capacity model, which the fit carries: a fit loaded
%   with QELLOADFIT gives the same p), and the p value is the share of
%   their G2 at least as large as the observed one, (1 + count) / (1 + B).
%   QELGOF(..., 'seed', S) seeds the simulations (default 1).
%   QELGOF(FIT, TRIALS) without an output only prints the table.
%
%   Inputs
%     FIT     A fit result as QELFIT (or QELLOADFIT) returns it, or a
%             struct array of them (one per participant).
%     TRIALS  The trials fitted, as QELREADTRIALS returns them; each fit
%             is compared on the trials of its participant (trials of one
%             participant whom no fit names serve every fit; a fit whose
%             participant has no trials among several participants' is an
%             error).
%
%   Output
%     GOF     Struct array, one element per fit, with the fields
%             participant, n_trials, conditions, g2, df and p_value, and
%             with a bootstrap p_bootstrap and the number of simulated
%             data sets whose fit converged, n_bootstrap, on which it
%             rests (NaN and 0 without a bootstrap); approximate (true
%             where the chi-square approximation fails) and note (why,
%             pointing to the bootstrap; '' otherwise).
%
%   Where the chi-square approximation fails, its p value is no test:
%   when df reaches the number of trials, or over 20% of the expected
%   counts (N p per outcome and condition) are below 5, approximate is
%   true, note says why, and the table prints that p value in brackets
%   with a star and the note below it, pointing to the bootstrap.
%
%   G2 = 2 (log L of the saturated model - log L of the fit), where the
%   saturated log-likelihood is sum n log(n / N) over the outcomes seen in
%   each condition of N trials; df = sum over conditions of
%   (2^targets - 1) minus the number of free parameters. A small p value
%   says the model misses a pattern of the data. With few trials per
%   condition and many possible outcomes, G2 is far from its chi-square
%   distribution: read the p value as a rough guide and look at the
%   figures of QELPLOTFIT.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials);
%     qelgof(fits, trials);
%     qelgof(fits(1), trials, 'bootstrap', 19);    % a quick look
%
%   See also QELLRTEST, QELCOMPARE, QELFIT, QELSIMULATE, QELPLOTFIT.
if nargin < 2 || mod(numel(varargin), 2) ~= 0
    error('qelgof: expected FIT and TRIALS, then name-value pairs.');
end
replicates = 0;
seed = 1;
for i = 1:2:numel(varargin)
    value = varargin{i + 1};
    switch lower(varargin{i})
        case 'bootstrap'
            if ~(isnumeric(value) && isscalar(value) && value >= 0 && value == round(value))
                error('qel:value', 'qelgof: bootstrap must be a whole number of simulated data sets.');
            end
            replicates = double(value);
        case 'seed'
            if ~(isnumeric(value) && isscalar(value) && value >= 0 && value == round(value))
                error('qel:value', 'qelgof: seed must be a whole number >= 0.');
            end
            seed = double(value);
        otherwise
            error('qelgof: unknown option "%s"; the options are bootstrap and seed.', varargin{i});
    end
end
fits = fit_list(fit, 'qelgof: FIT');
t = trial_columns(trials);
plain = library_trials(t);
gof = struct('participant', {}, 'n_trials', {}, 'conditions', {}, 'g2', {}, 'df', {}, ...
             'p_value', {}, 'p_bootstrap', {}, 'n_bootstrap', {}, 'approximate', {}, 'note', {});
% Trials of one participant whom no fit names (a design, say) serve
% every fit; otherwise each fit takes its own participant's.
ids = unique(t.participant);
serve_all = numel(ids) == 1 && ~any(strcmp(ids{1}, {fits.participant}));
for i = 1:numel(fits)
    own = strcmp(t.participant, fits(i).participant);
    if serve_all
        own = true(size(t.participant));
    elseif ~any(own)
        error('qelgof: TRIALS hold no trials of participant %s (the fit FIT(%d)).', fits(i).participant, i);
    end
    row = struct('participant', fits(i).participant, 'n_trials', sum(own), 'conditions', NaN, ...
                 'g2', NaN, 'df', NaN, 'p_value', NaN, 'p_bootstrap', NaN, 'n_bootstrap', 0, ...
                 'approximate', false, 'note', '');
    if fits(i).ok && any(own)
        if sum(own) ~= fits(i).n_trials
            error('qelgof: the fit of participant %s has %d trials, TRIALS hold %d of them.', ...
                  fits(i).participant, fits(i).n_trials, sum(own));
        end
        if isfield(fits, 'trials_digest') && ~isempty(fits(i).trials_digest) && ...
           ~strcmp(qelfitfile('digest', plain, fits(i).participant), fits(i).trials_digest)
            error('qelgof: the fit of participant %s was fitted to other trials than TRIALS hold.', ...
                  fits(i).participant);
        end
        library = qelfitfile('gof', fits(i), trial_rows(plain, own));
        for name = {'conditions', 'g2', 'df', 'p_value', 'approximate', 'note'}
            row.(name{1}) = library.(name{1});
        end
        if replicates > 0
            simulated = bootstrap_g2(fits(i), trial_rows(trials, own), replicates, seed + i - 1);
            row.n_bootstrap = numel(simulated);
            row.p_bootstrap = (1 + sum(simulated >= row.g2)) / (1 + numel(simulated));
        end
    end
    gof(end + 1) = row;
end
if nargout == 0
    print_gof(gof);
    clear gof;
end
end

function g2 = bootstrap_g2(fit, trials, replicates, seed)
% G2 of REPLICATES data sets simulated from FIT on the design of TRIALS,
% each fitted with the fit's own model, by the fitting library.
g2 = qelfitfile('bootstrap', fit, trials, [replicates, seed]);
end

function plain = library_trials(t)
% The columns of TRIAL_COLUMNS in the form the plug-ins read: the
% positions reported as one 0/1 column per position.
plain = struct('participant', {t.participant}, 'exposure', t.exposure, 'masked', t.masked, ...
               'display', {cellstr(t.display)});
if any(~cellfun(@isempty, t.condition))
    plain.condition = t.condition;
end
plain.reported = double(bitand(repmat(t.reported, 1, size(t.display, 2)), ...
                               repmat(2 .^ (0:size(t.display, 2) - 1), numel(t.reported), 1)) > 0);
end

function print_gof(gof)
fprintf('Goodness of fit against the saturated model\n');
width = max([numel('participant') cellfun(@numel, {gof.participant})]);
boot = any([gof.n_bootstrap] > 0);
fprintf('  %-*s %7s %11s %10s %6s %8s', width, 'participant', 'trials', 'conditions', ...
        'G2', 'df', 'p');
if boot
    fprintf(' %12s %6s', 'p bootstrap', 'sets');
end
fprintf('\n');
for row = gof
    if isnan(row.g2)
        fprintf('  %-*s %7d %11s %10s %6s %8s', width, row.participant, row.n_trials, ...
                '-', 'no fit', '-', '-');
    elseif row.approximate
        % The chi-square's p value is no test here: shown in brackets,
        % with the reason below.
        fprintf('  %-*s %7d %11d %10.2f %6d %8s', width, row.participant, row.n_trials, ...
                row.conditions, row.g2, row.df, ['(' p_text(row.p_value) ')*']);
    else
        fprintf('  %-*s %7d %11d %10.2f %6d %8s', width, row.participant, row.n_trials, ...
                row.conditions, row.g2, row.df, p_text(row.p_value));
    end
    if boot
        fprintf(' %12s %6d', p_text(row.p_bootstrap), row.n_bootstrap);
    end
    fprintf('\n');
end
for row = gof([gof.approximate])
    fprintf('  * %s: %s (''bootstrap'', 999)\n', row.participant, row.note);
end
if boot
    fprintf(['  p: chi-square approximation. p bootstrap: from the G2 of data sets\n' ...
             '  simulated from each fit and fitted again ("sets" of them).\n']);
end
end
