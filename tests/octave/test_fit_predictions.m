function test_fit_predictions
% Predictions of qelpredict: in every condition the score distribution
% adds up to 1 and, like the probability of report at each position,
% equals the sum of the plug-ins' probabilities over the sets of targets;
% the observed summaries equal values counted by hand; a design without
% outcomes gives no observed values.
failures = {};
checked = 0;

% Conditions in order of first appearance: 'TTTT' masked at 20 ms (4
% trials), 'DTTD' masked at 40 ms (2), 'TDT.' unmasked at 40 ms (3),
% 'TTTT' masked at 60 ms (2).
trials.participant = repmat({'A'}, 11, 1);
trials.exposure = [20; 20; 40; 20; 40; 20; 40; 40; 60; 40; 60];
trials.masked = logical([1; 1; 1; 1; 0; 1; 0; 1; 1; 0; 1]);
trials.display = {'TTTT'; 'TTTT'; 'DTTD'; 'TTTT'; 'TDT.'; 'TTTT'; 'TDT.'; 'DTTD'; 'TTTT'; 'TDT.'; 'TTTT'};
trials.reported = {[]; 1; 2; [1 2]; 1; [1 3 4]; []; [2 3]; [1 2 3 4]; [1 3]; 4};

parameter_sets = {
    'Gaussian onset', struct('C', 60, 'w', [0.3 0.3 0.25 0.15], 'alpha', 0.5, ...
                             'capacity', [0.05 0.1 0.3 0.35 0.2], 't0', 5, 'sigma', 5, 'mu', 20)
    'fixed onset, negative t0', struct('C', 35, 'w', [0.1 0.2 0.3 0.4], 'alpha', 1.5, ...
                             'capacity', [0 0.2 0.8], 't0', -8, 'sigma', 0, 'mu', 0)};
for s = 1:size(parameter_sets, 1)
    [label, par] = parameter_sets{s, :};
    pred = qelpredict(trials, par);
    checked += 1;
    if numel(pred) ~= 4
        failures{end + 1} = sprintf('%s: %d conditions, expected 4.', label, numel(pred));
        continue;
    end
    order = {'TTTT', 1, 20; 'DTTD', 1, 40; 'TDT.', 0, 40; 'TTTT', 1, 60};
    for c = 1:4
        where = sprintf('%s, condition %d', label, c);
        q = pred(c);
        checked += 1;
        if ~(strcmp(q.display, order{c, 1}) && q.masked == order{c, 2} && q.exposure == order{c, 3})
            failures{end + 1} = sprintf('%s is %s, masked %d, %g ms; expected %s, %d, %g ms.', where, ...
                                        q.display, q.masked, q.exposure, order{c, :});
            continue;
        end
        [score, position] = plugin_condition_prediction(q.display, q.masked, q.exposure, par);
        checks = {'sum of the score distribution', sum(q.score), 1
                  'score distribution', q.score(:)', score
                  'mean score', q.mean_score, (0:numel(score) - 1) * score(:)
                  'position probabilities', q.position(:)', position};
        for i = 1:size(checks, 1)
            checked += 1;
            if numel(checks{i, 2}) ~= numel(checks{i, 3}) ...
                    || max(abs(checks{i, 2} - checks{i, 3})) > 1e-12
                failures{end + 1} = sprintf('%s: %s is %s, the plug-ins give %s.', where, ...
                                            checks{i, 1}, mat2str(checks{i, 2}, 15), ...
                                            mat2str(checks{i, 3}, 15));
            end
        end
    end
end

% Observed values counted by hand from the trials above (standard error
% of the mean score with the n - 1 variance; of an accuracy sqrt(p(1-p)/n)).
pred = qelpredict(trials, parameter_sets{1, 2});
expected = struct( ...
    'n', {4, 2, 3, 2}, ...
    'observed_score', {[1 1 1 1 0] / 4, [0 1 1] / 2, [1 1 1] / 3, [0 1 0 0 1] / 2}, ...
    'observed_mean', {1.5, 1.5, 1, 2.5}, ...
    'observed_mean_se', {sqrt(5 / 3 / 4), sqrt(0.5 / 2), sqrt(1 / 3), sqrt(4.5 / 2)}, ...
    'observed_position', {[3 1 1 1] / 4, [0 1 0.5 0], [2 0 1 0] / 3, [1 1 1 2] / 2}, ...
    'observed_position_se', {sqrt([3 3 3 3] / 64), [0 0 sqrt(1 / 8) 0], ...
                             [sqrt(2 / 27) 0 sqrt(2 / 27) 0], [sqrt([1 1 1] / 8) 0]});
targets = {[1 2 3 4], [2 3], [1 3], [1 2 3 4]};
for c = 1:min(4, numel(pred))
    for name = fieldnames(expected)'
        got = pred(c).(name{1})(:)';
        want = expected(c).(name{1});
        if any(strcmp(name{1}, {'observed_position', 'observed_position_se'}))
            got = got(targets{c});
            want = want(targets{c});
        end
        checked += 1;
        if numel(got) ~= numel(want) || max(abs(got - want)) > 1e-12
            failures{end + 1} = sprintf('condition %d: %s is %s, counted by hand %s.', c, name{1}, ...
                                        mat2str(got, 15), mat2str(want, 15));
        end
    end
end

% A design without outcomes: the same predictions, no observed values.
% qeldesign puts every display condition at the exposures asked for, in
% order of first appearance.
grid = qeldesign(trials, [0 35]);
checked += 1;
if isfield(grid, 'reported') || ~isequal(grid.exposure(:)', [0 35 0 35 0 35]) ...
        || ~isequal(grid.display(:)', {'TTTT', 'TTTT', 'DTTD', 'DTTD', 'TDT.', 'TDT.'}) ...
        || ~isequal(logical(grid.masked(:)'), logical([1 1 1 1 0 0]))
    failures{end + 1} = sprintf('qeldesign at 0 and 35 ms: exposures %s, displays %s.', ...
                                mat2str(grid.exposure(:)'), strjoin(grid.display(:)', ' '));
end
design = rmfield(trials, 'reported');
bare = qelpredict(design, parameter_sets{1, 2});
for c = 1:min(numel(bare), numel(pred))
    checked += 1;
    if bare(c).n ~= 0 || ~isnan(bare(c).observed_mean) || any(~isnan(bare(c).observed_position)) ...
            || max(abs(bare(c).score - pred(c).score)) > 0
        failures{end + 1} = sprintf('design condition %d: n = %g, observed mean %g; expected n = 0, NaN and the same scores.', ...
                                    c, bare(c).n, bare(c).observed_mean);
    end
end
fail_if_any(failures, checked);
end
