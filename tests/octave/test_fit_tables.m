function test_fit_tables
% The goodness-of-fit, likelihood-ratio and AIC/BIC tables against values
% counted by hand on a small fixture, the bootstrap of G2 on simulated
% data, the refusals of fits that cannot be compared, and the printed
% tables naming what they compare.
failures = {};
checked = 0;
close_to = @(a, b) abs(a - b) <= 1e-12 * max(1, abs(b));

% Participant A: 'TT' masked at 10 ms reported {}, {1}, {1}, {1 2};
% 'TD' unmasked at 20 ms reported {1}, {1}, {}; 'TT' masked at 20 ms
% reported {2}. Participant B: 'TT' masked at 10 ms reported {1 2} twice.
trials.participant = {'A'; 'A'; 'A'; 'A'; 'A'; 'A'; 'A'; 'A'; 'B'; 'B'};
trials.exposure = [10; 10; 10; 10; 20; 20; 20; 20; 10; 10];
trials.masked = [1; 1; 1; 1; 0; 0; 0; 1; 1; 1];
trials.display = {'TT'; 'TT'; 'TT'; 'TT'; 'TD'; 'TD'; 'TD'; 'TT'; 'TT'; 'TT'};
trials.reported = {[]; 1; 1; [1 2]; 1; 1; []; 2; [1 2]; [2 1]};
saturated_a = 2 * log(1 / 4) + 2 * log(2 / 4) + 2 * log(2 / 3) + log(1 / 3) + log(1);
% Fits of C alone, everything else held, B's C as far as it runs.
fits = qelfit(trials, 'w', [0.5 0.5], 'capacity', [0 0 1], 't0', 0, 'sigma', 0, 'alpha', 1, 'mu', 0);
% Outcomes less one: 3 + 1 + 3 for A, 3 for B; one free parameter each.
expected = struct('participant', {'A', 'B'}, 'n_trials', {8, 2}, 'conditions', {3, 1}, ...
                  'g2', {2 * (saturated_a - fits(1).loglik), 2 * (0 - fits(2).loglik)}, 'df', {6, 2});
x = expected(1).g2;
expected(1).p_value = exp(-x / 2) * (1 + x / 2 + x ^ 2 / 8);
expected(2).p_value = exp(-expected(2).g2 / 2);
% The same trials as a character matrix and reported bit masks.
as_masks = trials;
as_masks.display = char(trials.display);
as_masks.reported = [0; 1; 1; 3; 1; 1; 0; 2; 3; 3];
for form = {trials, as_masks}
    gof = qelgof(fits, form{1});
    for i = 1:2
        for name = {'n_trials', 'conditions', 'g2', 'df', 'p_value'}
            checked += 1;
            if ~close_to(gof(i).(name{1}), expected(i).(name{1}))
                failures{end + 1} = sprintf('qelgof, participant %s: %s is %.15g, expected %.15g.', ...
                                            expected(i).participant, name{1}, ...
                                            gof(i).(name{1}), expected(i).(name{1}));
            end
        end
    end
end

% Restricted: log L -10 with 3 parameters; general: -7 with 5; 100 trials.
restricted = struct('participant', '1', 'ok', true, 'loglik', -10, 'n_free', 3, 'n_trials', 100);
general = struct('participant', '1', 'ok', true, 'loglik', -7, 'n_free', 5, 'n_trials', 100);
lr = qellrtest(restricted, general);
checks = {'g', lr.g, 6; 'df', lr.df, 2; 'p', lr.p_value, exp(-3)};
% Two participants: a total row with the sums of G and df.
pair_r = [restricted, restricted];
pair_g = [general, general];
[pair_r.participant] = deal('X', 'Y');
[pair_g.participant] = deal('X', 'Y');
both = qellrtest(pair_r, pair_g);
checks(end + 1, :) = {'total participant', double(strcmp(both(end).participant, 'all')), 1};
checks(end + 1, :) = {'total g', both(end).g, 12};
checks(end + 1, :) = {'total p', both(end).p_value, exp(-6) * (1 + 6)};

table = qelcompare(restricted, general, 'names', {'equal weights', 'free weights'});
aic = [2 * 3 + 20, 2 * 5 + 14];
bic = [3 * log(100) + 20, 5 * log(100) + 14];
checks(end + 1, :) = {'AIC', table(1).aic, aic(1)};
checks(end + 1, :) = {'delta AIC', table(1).delta_aic, 2};
checks(end + 1, :) = {'delta AIC of the best', table(2).delta_aic, 0};
checks(end + 1, :) = {'delta BIC', table(2).delta_bic, bic(2) - bic(1)};
checks(end + 1, :) = {'Akaike weight', table(2).akaike_weight, 1 / (1 + exp(-1))};
checks(end + 1, :) = {'model name', double(strcmp(table(1).model, 'equal weights')), 1};
summed = qelcompare(pair_r, pair_g);
checks(end + 1, :) = {'summed AIC', summed(end).aic, 2 * aic(2)};
checks(end + 1, :) = {'summed BIC', summed(end).bic, 2 * bic(2)};
checks(end + 1, :) = {'name from the variable', double(strcmp(summed(1).model, 'pair_r')), 1};
failures = [failures, value_failures(checks, close_to)];
checked += size(checks, 1);

% The parametric bootstrap of G2: on whole-report data with strongly
% unequal weights, every data set simulated from the equal-weights fit
% fits better than the data (p = 1/20 with 19 sets), while the fit with
% free weights is not rejected; the same seed gives the same p value.
design.exposure = kron([15; 30; 60; 120], ones(100, 1));
design.display = repmat({'TTTT'}, 400, 1);
truth = struct('C', 60, 'w', [0.55 0.25 0.15 0.05], 'capacity', [0 0.1 0.3 0.4 0.2], ...
               't0', 5, 'sigma', 0);
simulated = qelsimulate(design, truth, 11);
free = qelfit(simulated, 'sigma', 0);
equal = qelfit(simulated, 'sigma', 0, 'equal_weights', true);
boot_free = qelgof(free, simulated, 'bootstrap', 19, 'seed', 5);
boot_equal = qelgof(equal, simulated, 'bootstrap', 19, 'seed', 5);
again = qelgof(free, simulated, 'bootstrap', 19, 'seed', 5);
checks = {'simulated sets behind the p value', boot_equal.n_bootstrap, 19
          'bootstrap p of equal weights', boot_equal.p_bootstrap, 1 / 20
          'bootstrap p of free weights above 0.1', double(boot_free.p_bootstrap > 0.1), 1
          'bootstrap p with the same seed', again.p_bootstrap, boot_free.p_bootstrap
          'no bootstrap without asking', double(isnan(qelgof(free, simulated).p_bootstrap)), 1};
failures = [failures, value_failures(checks, close_to)];
checked += size(checks, 1);

% Fits that cannot be compared are refused with a message saying why.
fewer = general;
fewer.n_trials = 99;
cases = {
    @() qellrtest(restricted, fewer), 'the fits have 100 and 99 trials'
    @() qellrtest(general, restricted), 'GENERAL has 3 free parameters, RESTRICTED 5'
    @() qellrtest(restricted, pair_g), 'RESTRICTED has 1 participants, GENERAL 2'
    @() qelcompare(restricted, fewer), 'fit 2 has 99 trials, fit 1 has 100'
    @() qelgof(struct('participant', 'A'), trials), 'has no field "loglik"'
    @() qelgof(fits, rmfield(trials, 'display')), 'Trials have no field "display"'
    @() qelgof(fits, trials, 'bootstrap', 2.5), 'bootstrap must be a whole number'
    @() qelgof(fits, trials, 'boot', 9), 'unknown option "boot"'
};
for i = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{i, 1}, 0);
    if isempty(strfind(message, cases{i, 2}))
        failures{end + 1} = sprintf('expected an error with "%s", got "%s".', cases{i, 2}, message);
    end
end

% The printed tables name the participants, the models and the numbers.
printed = {evalc('qelgof(fits, trials)'), {'Goodness of fit', 'A', 'B', sprintf('%.2f', expected(1).g2)}
           evalc('qellrtest(pair_r, pair_g)'), {'X', 'Y', 'all', '6.00', '12.00'}
           evalc('qelcompare(restricted, general, ''names'', {''equal weights'', ''free weights''})'), ...
               {'equal weights', 'free weights', '26.00', '24.00'}};
for i = 1:size(printed, 1)
    for word = printed{i, 2}
        checked += 1;
        if isempty(strfind(printed{i, 1}, word{1}))
            failures{end + 1} = sprintf('the printed table lacks "%s":\n%s', word{1}, printed{i, 1});
        end
    end
end
fail_if_any(failures, checked);
end

function failures = value_failures(checks, close_to)
% The rows (what, value, expected) of `checks` whose value is not close to
% the expected one, as messages.
failures = {};
for i = 1:size(checks, 1)
    if ~close_to(checks{i, 2}, checks{i, 3})
        failures{end + 1} = sprintf('%s is %.15g, expected %.15g.', checks{i, :});
    end
end
end
