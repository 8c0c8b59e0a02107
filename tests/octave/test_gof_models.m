function test_gof_models
% The bootstrap of qelgof refits the model that was fitted: weight groups,
% one K on every trial, a mean capacity, as Python's goodness_of_fit does
% (python/tests/test_comparisons.py holds the same p values, seed 2, four
% data sets, participant P1 of the shipped experiment).
failures = {};
t = qelreadtrials('examples/data/example_experiment.csv');
keep = strcmp(t.participant, 'P1');
own = t;
for name = fieldnames(t)'
    own.(name{1}) = t.(name{1})(keep, :);
end
state = warning('off', 'all');
cases = {{'weight_groups', [1 1 1 2 2 2]}, 0.4
         {'capacity_model', 'one'}, 0.2
         {'capacity_model', 'mean'}, 0.2};
for i = 1:size(cases, 1)
    f = qelfit(own, cases{i, 1}{:}, 'progress', false);
    g = qelgof(f, own, 'bootstrap', 4, 'seed', 2);
    if g.n_bootstrap ~= 4 || abs(g.p_bootstrap - cases{i, 2}) > 1e-12
        failures{end + 1} = sprintf('%s: %d refits, p %.6f, expected 4 and %.2f', ...
                                    cases{i, 1}{end - 1}, g.n_bootstrap, g.p_bootstrap, cases{i, 2});
    end
end
warning(state);
fail_if_any(failures, size(cases, 1));
end
