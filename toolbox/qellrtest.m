function test = qellrtest(restricted, general)
%QELLRTEST  Likelihood-ratio test between two nested fits of the same trials.
%   TEST = QELLRTEST(RESTRICTED, GENERAL) tests the fit RESTRICTED, whose
%   model holds some parameters of GENERAL fixed (equal weights, a fixed
%   onset, alpha = 1, ...), against the fit GENERAL of the same trials, and
%   prints one row per participant: the log-likelihoods, the statistic
%   G = 2 (log L general - log L restricted), its degrees of freedom (the
%   difference in the numbers of free parameters) and the p value from the
%   chi-square distribution. With several participants a last row tests
%   all of them at once (the sums of G and of the degrees of freedom).
%
%   QELLRTEST(RESTRICTED, GENERAL) without an output only prints the table.
%
%   Inputs
%     RESTRICTED, GENERAL  Fit results as QELFIT returns them, one struct
%                          or a struct array with one element per
%                          participant, the participants in the same order.
%
%   Output
%     TEST    Struct array, one element per participant (and the total),
%             with the fields participant, loglik_restricted,
%             loglik_general, g, df and p_value.
%
%   A small p value says the parameters held fixed in RESTRICTED are
%   needed. The test is only valid for nested models fitted to the same
%   trials; QELLRTEST refuses fits of different numbers of trials and a
%   GENERAL fit without more free parameters. A G below 0 means the
%   general fit stopped short of its maximum (try more starts); it is
%   reported as it is.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     general = qelfit(trials);
%     restricted = qelfit(trials, 'equal_weights', true);
%     qellrtest(restricted, general);
%
%   See also QELCOMPARE, QELGOF, QELFIT.
if nargin ~= 2
    error('qellrtest: expected RESTRICTED and GENERAL.');
end
r = fit_list(restricted, 'qellrtest: RESTRICTED');
g = fit_list(general, 'qellrtest: GENERAL');
if numel(r) ~= numel(g)
    error('qellrtest: RESTRICTED has %d participants, GENERAL %d.', numel(r), numel(g));
end
test = struct('participant', {}, 'loglik_restricted', {}, 'loglik_general', {}, 'g', {}, ...
              'df', {}, 'p_value', {});
for i = 1:numel(r)
    if ~strcmp(r(i).participant, g(i).participant)
        error('qellrtest: participant %d is %s in RESTRICTED but %s in GENERAL.', i, ...
              r(i).participant, g(i).participant);
    end
    row = struct('participant', r(i).participant, 'loglik_restricted', NaN, ...
                 'loglik_general', NaN, 'g', NaN, 'df', NaN, 'p_value', NaN);
    if r(i).ok && g(i).ok
        if r(i).n_trials ~= g(i).n_trials
            error('qellrtest: participant %s: the fits have %d and %d trials; both must fit the same trials.', ...
                  r(i).participant, r(i).n_trials, g(i).n_trials);
        end
        if g(i).n_free <= r(i).n_free
            error('qellrtest: participant %s: GENERAL has %d free parameters, RESTRICTED %d; GENERAL needs more.', ...
                  r(i).participant, g(i).n_free, r(i).n_free);
        end
        row.loglik_restricted = r(i).loglik;
        row.loglik_general = g(i).loglik;
        row.g = 2 * (g(i).loglik - r(i).loglik);
        row.df = g(i).n_free - r(i).n_free;
        row.p_value = upper_chi2(row.g, row.df);
    end
    test(end + 1) = row;
end
if numel(test) > 1
    ok = ~isnan([test.g]);
    total = struct('participant', 'all', 'loglik_restricted', sum([test(ok).loglik_restricted]), ...
                   'loglik_general', sum([test(ok).loglik_general]), 'g', sum([test(ok).g]), ...
                   'df', sum([test(ok).df]), 'p_value', NaN);
    total.p_value = upper_chi2(total.g, total.df);
    test(end + 1) = total;
end
if nargout == 0
    print_test(test);
    clear test;
end
end

function print_test(test)
fprintf('Likelihood-ratio test, restricted against general model\n');
width = max([numel('participant') cellfun(@numel, {test.participant})]);
fprintf('  %-*s %14s %14s %10s %4s %8s\n', width, 'participant', 'log L restr.', ...
        'log L general', 'G', 'df', 'p');
for row = test
    if isnan(row.g)
        fprintf('  %-*s %14s %14s %10s %4s %8s\n', width, row.participant, '-', '-', 'no fit', '-', '-');
    else
        fprintf('  %-*s %14.2f %14.2f %10.2f %4d %8s\n', width, row.participant, ...
                row.loglik_restricted, row.loglik_general, row.g, row.df, p_text(row.p_value));
    end
end
end
