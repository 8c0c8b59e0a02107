function gof = qelgof(fit, trials)
%QELGOF  Goodness of fit of each participant against the saturated model.
%   GOF = QELGOF(FIT, TRIALS) compares every participant's fit with the
%   saturated model, which gives every condition (display, mask, exposure)
%   its own free distribution over the sets of targets reported, and prints
%   one row per participant: trials, conditions, the deviance G2, its
%   degrees of freedom and the p value of G2 under the chi-square
%   distribution with those degrees of freedom.
%
%   QELGOF(FIT, TRIALS) without an output only prints the table.
%
%   Inputs
%     FIT     A fit result as QELFIT returns it, or a struct array of them
%             (one per participant), with the fields participant,
%             loglik, n_free and n_trials.
%     TRIALS  The trials fitted, as QELREADTRIALS returns them; each fit
%             is compared on the trials of its participant.
%
%   Output
%     GOF     Struct array, one element per fit, with the fields
%             participant, n_trials, conditions, g2, df and p_value.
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
%
%   See also QELLRTEST, QELCOMPARE, QELFIT, QELPLOTFIT.
if nargin ~= 2
    error('qelgof: expected FIT and TRIALS.');
end
fits = fit_list(fit, 'qelgof: FIT');
t = trial_columns(trials);
gof = struct('participant', {}, 'n_trials', {}, 'conditions', {}, 'g2', {}, 'df', {}, ...
             'p_value', {});
for i = 1:numel(fits)
    own = strcmp(t.participant, fits(i).participant);
    if numel(fits) == 1 && ~any(own)
        own = true(size(t.participant));
    end
    row = struct('participant', fits(i).participant, 'n_trials', sum(own), 'conditions', NaN, ...
                 'g2', NaN, 'df', NaN, 'p_value', NaN);
    if fits(i).ok && any(own)
        if sum(own) ~= fits(i).n_trials
            error('qelgof: the fit of participant %s has %d trials, TRIALS hold %d of them.', ...
                  fits(i).participant, fits(i).n_trials, sum(own));
        end
        [saturated, df_saturated, conditions] = saturated_fit(subset_columns(t, own));
        row.conditions = conditions;
        row.g2 = max(0, 2 * (saturated - fits(i).loglik));
        row.df = df_saturated - fits(i).n_free;
        row.p_value = upper_chi2(row.g2, row.df);
    end
    gof(end + 1) = row;
end
if nargout == 0
    print_gof(gof);
    clear gof;
end
end

function t = subset_columns(t, keep)
for name = fieldnames(t)'
    t.(name{1}) = t.(name{1})(keep, :);
end
end

function print_gof(gof)
fprintf('Goodness of fit against the saturated model\n');
width = max([numel('participant') cellfun(@numel, {gof.participant})]);
fprintf('  %-*s %7s %11s %10s %6s %8s\n', width, 'participant', 'trials', 'conditions', ...
        'G2', 'df', 'p');
for row = gof
    if isnan(row.g2)
        fprintf('  %-*s %7d %11s %10s %6s %8s\n', width, row.participant, row.n_trials, ...
                '-', 'no fit', '-', '-');
    else
        fprintf('  %-*s %7d %11d %10.2f %6d %8s\n', width, row.participant, row.n_trials, ...
                row.conditions, row.g2, row.df, p_text(row.p_value));
    end
end
end
