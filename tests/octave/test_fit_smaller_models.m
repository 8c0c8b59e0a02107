function test_fit_smaller_models
% The smaller models from Octave: weight groups and the capacity models
% one and mean fitted to a simulated two-participant design, with the
% fields they add; the likelihood-ratio test of a fixed onset with its
% boundary-aware null distribution, per participant and summed (the
% mixture over participants, checked against its closed form); AIC that
% counts the one K; the bootstrap of the test; the messages of the new
% options.
failures = {};
design = struct('participant', {[repmat({'a'}, 400, 1); repmat({'b'}, 400, 1)]}, ...
                'exposure', repmat([10; 20; 40; 80; 150], 160, 1), ...
                'display', {repmat({'TTTT'; 'TTTT'; 'TT..'; 'TTTT'}, 200, 1)});
truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'capacity', [0 0 0.3 0.7 0], 't0', 12, 'sigma', 6);
trials = qelsimulate(design, truth, 4);
opts = {'threads', 1};

free = qelfit(trials, opts{:});
one = qelfit(trials, 'capacity_model', 'one', opts{:});
mean_k = qelfit(trials, 'capacity_model', 'mean', opts{:});
groups = qelfit(trials, 'weight_groups', [1 1 2 2], opts{:});
for f = [one; mean_k; groups]'
    failures{end + 1} = expect(f.ok && f.converged, 'participant %s: %s', f.participant, f.message);
end

% One capacity: the profile over K = 0..4 peaks at 3, the K of most trials,
% which lies in the set; K counts as one free parameter, so AIC holds it.
f = one(1);
failures{end + 1} = expect(strcmp(f.capacity_model, 'one') && isequal(size(f.capacity_profile), [5 1]), ...
       'capacity_model %s, profile of size %s', f.capacity_model, mat2str(size(f.capacity_profile)));
[best, at] = max(f.capacity_profile);
failures{end + 1} = expect(f.capacity_K == 3 && at == 4 && best == f.loglik && any(f.capacity_K_set == 3), ...
       'K %g, profile %s, set %s', f.capacity_K, mat2str(f.capacity_profile', 6), mat2str(f.capacity_K_set'));
failures{end + 1} = expect(all(f.capacity_profile(f.capacity_K_set + 1) >= best - 1.920729), ...
       'a K of the set lies outside the likelihood cut');
fixed_k = qelfit(trials, 'capacity', [0 0 0 1 0], opts{:});
failures{end + 1} = expect(f.n_free == fixed_k(1).n_free + 1 && f.aic == -2 * f.loglik + 2 * f.n_free, ...
       'one K: n_free %d, with K fixed %d; AIC %.4f', f.n_free, fixed_k(1).n_free, f.aic);
table = qelcompare(free, one, mean_k, groups, 'names', {'free', 'one', 'mean', 'groups'});
row = table(strcmp({table.participant}, 'a') & strcmp({table.model}, 'one'));
failures{end + 1} = expect(row.k == f.n_free && abs(row.aic - f.aic) < 1e-9, 'qelcompare: k %d, AIC %.4f', row.k, row.aic);
default = qelfit(trials, 'capacity_model', '', opts{:});
failures{end + 1} = expect(default(1).aic == free(1).aic, 'an empty capacity_model is not the free distribution');
failures{end + 1} = expect(strcmp(free(1).capacity_model, 'free') && isempty(free(1).capacity_profile) && ...
       isnan(free(1).capacity_K) && isempty(free(1).capacity_K_set), 'a free capacity carries a profile');

% The mean capacity: one parameter with a standard error, carried by the
% two integers around it; weight groups: one weight per group.
m = mean_k(1);
lo = floor(m.meanK);
failures{end + 1} = expect(strcmp(m.capacity_model, 'mean') && m.meanK_se > 0 && ...
       abs(m.estimates.capacity(lo + 1) - (1 - (m.meanK - lo))) < 1e-12, ...
       'meanK %.4f (SE %.4f), capacity %s', m.meanK, m.meanK_se, mat2str(m.estimates.capacity, 4));
w = groups(1).estimates.w;
failures{end + 1} = expect(w(1) == w(2) && w(3) == w(4) && groups(1).n_free == free(1).n_free - 2, ...
       'weight groups: w %s, n_free %d against %d', mat2str(w, 4), groups(1).n_free, free(1).n_free);
% The figure of a fit with one K draws (its title names K and the set).
png = [tempname() '.png'];
qelplotfit(one(1), trials, png);
failures{end + 1} = expect(exist(png, 'file') == 2, 'qelplotfit drew no figure of a fit with one K');
delete(png);
printed = evalc('qelestimates(one)');
failures{end + 1} = expect(~isempty(regexp(printed, 'K\s+3 \(profile\)', 'once')) && ...
       ~isempty(strfind(printed, 'K set')), 'qelestimates does not show K:\n%s', printed);

% A fixed onset against a free sigma: sigma = 0 on the boundary.
onset = qelfit(trials, 'sigma', 0, opts{:});
test = qellrtest(onset, free);
expected = '1/2 chi-square(0) + 1/2 chi-square(1), sigma = 0 on the boundary';
for i = 1:2
    t = test(i);
    failures{end + 1} = expect(strcmp(t.null_distribution, expected) && isequal(t.boundary, {'sigma = 0'}), ...
           'participant %s: null %s', t.participant, t.null_distribution);
    half = 0.5 * erfc(sqrt(max(t.g, 0) / 2));
    failures{end + 1} = expect(abs(t.p_plain - erfc(sqrt(max(t.g, 0) / 2))) < 1e-12 && ...
           (t.g <= 0 || abs(t.p_value - half) < 1e-12), 'participant %s: p %.15g, plain %.15g, G %.6g', ...
           t.participant, t.p_value, t.p_plain, t.g);
end
% Summed: (1/4) chi2(0) + (1/2) chi2(1) + (1/4) chi2(2).
all = test(3);
x = all.g;
failures{end + 1} = expect(strcmp(all.participant, 'all') && all.df == 2 && abs(x - test(1).g - test(2).g) < 1e-9 && ...
       strcmp(all.null_distribution, 'mixture over the 2 participants (2 with parameters on the boundary)') && ...
       isequal(all.boundary, {'a: sigma = 0', 'b: sigma = 0'}), 'the all row: %s', all.null_distribution);
failures{end + 1} = expect(x > 0 && abs(all.p_value - (0.5 * erfc(sqrt(x / 2)) + 0.25 * exp(-x / 2))) < 1e-12 && ...
       abs(all.p_plain - exp(-x / 2)) < 1e-12, 'the all row: p %.15g, plain %.15g, G %.6g', all.p_value, all.p_plain, x);
% Interior equalities keep the chi-square.
equal = qellrtest(groups, free);
failures{end + 1} = expect(strcmp(equal(1).null_distribution, 'chi-square, 2 df') && isempty(equal(1).boundary) && ...
       equal(1).p_value == equal(1).p_plain, 'weight groups: %s', equal(1).null_distribution);
printed = evalc('qellrtest(onset, free)');
for word = {'p plain', expected, 'mixture over the 2 participants'}
    failures{end + 1} = expect(~isempty(strfind(printed, word{1})), 'the printed test lacks "%s":\n%s', word{1}, printed);
end

% The bootstrap on a tiny design: a few sets, the same again with the same
% seed, one row per participant.
tiny = qelsimulate(struct('participant', {repmat({'a'; 'b'}, 30, 1)}, 'exposure', repmat([20; 40; 80], 20, 1), ...
                          'display', {repmat({'TT'}, 60, 1)}), ...
                   struct('C', 40, 'w', [0.5 0.5], 'capacity', [0 0 1], 't0', 10), 2);
restricted = {'sigma', 0, 'capacity', [0 0 1], 'threads', 1};
general = struct('capacity', [0 0 1], 'threads', 1);
boot = qellrtest(tiny, restricted, general, 'bootstrap', 3, 'seed', 5);
again = qellrtest(tiny, restricted, general, 'bootstrap', 3, 'seed', 5);
failures{end + 1} = expect(isequal({boot.participant}, {'a', 'b'}) && all_of(@(b) b.bootstrap_sets >= 1 && ...
       b.bootstrap_sets <= 3 && any(abs(b.p_value * (1 + b.bootstrap_sets) - (1:4)) < 1e-12), boot) && ...
       isequal([boot.p_value], [again.p_value]) && ...
       strcmp(boot(1).null_distribution, sprintf('parametric bootstrap, %d data sets', boot(1).bootstrap_sets)), ...
       'bootstrap: p %s, sets %s', mat2str([boot.p_value]), mat2str([boot.bootstrap_sets]));

% The new options' messages.
cases = {
    @() qelfit(trials, 'capacity_model', 'One'), 'Option capacity_model must be ''free'', ''one'' or ''mean''.'
    @() qelfit(trials, 'capacity_model', 2), 'Option capacity_model must be ''free'', ''one'' or ''mean''.'
    @() qelfit(trials, 'weight_groups', [1 1 2.5 2]), ...
        'Option weight_groups must be a vector of whole numbers from 1, one group per position.'
    @() qelfit(trials, 'weight_groups', [1 2]), 'Option weight_groups has 2 entries; it needs 4, one group per position.'
    @() qelfit(trials, 'weight_groups', [0 1 1 2]), 'Option weight_groups must be a vector of whole numbers from 1, one group per position.'
    @() qelfit(trials, 'weight_groups', [1 1 2 2], 'equal_weights', true), ...
        'Option weight_groups groups the weights that w or equal_weights fix; give one of them.'
    @() qellrtest(tiny, restricted, general, 'bootstrap', 0), 'qellrtest: bootstrap must be a whole number from 1 to 1000000.'
    @() qellrtest(tiny, restricted, general), 'qellrtest: give the number of simulated data sets, ''bootstrap'', B.'
    @() qellrtest(tiny, 1, general, 'bootstrap', 2), 'qellrtest: RESTRICTED_OPTIONS and GENERAL_OPTIONS must be qelfit options'
    @() qellrtest(tiny, {'capacity_model', 'any'}, general, 'bootstrap', 2), ...
        'Option capacity_model must be ''free'', ''one'' or ''mean''.'
};
for i = 1:size(cases, 1)
    message = error_message_of(cases{i, 1}, 0);
    failures{end + 1} = expect(~isempty(strfind(message, cases{i, 2})), 'expected "%s", got "%s"', cases{i, 2}, message);
end
fail_if_any(failures(~cellfun(@isempty, failures)), numel(failures));
end

function s = expect(ok, varargin)
s = '';
if ~ok
    s = sprintf(varargin{:});
end
end

function ok = all_of(check, items)
ok = true;
for item = items
    ok = ok && check(item);
end
end
