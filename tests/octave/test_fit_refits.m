function test_fit_refits
% Every refit of a fit takes the fit's own model: the profile interval, the
% bootstrap of the goodness of fit and the bootstrap test of a fit saved
% and loaded (today's file, or one saved before fits held their model) are
% those of the fit in memory; options that give another model are refused.
failures = {};
checked = 0;
all_trials = qelreadtrials('examples/data/example_experiment.csv');
P1 = rows_of(all_trials, strcmp(all_trials.participant, 'P1'));
fits = quiet(@() qelfit(P1, 'weight_groups', [1 1 1 2 2 2], 'sigma', 0, 'threads', 1));
equal = quiet(@() qelfit(P1, 'equal_weights', true, 'sigma', 0, 'threads', 1));
file = [tempname() '.txt'];
older = [tempname() '.txt'];
bare = [tempname() '.txt'];
cleanup = onCleanup(@() delete_all({file, older, bare}));
qelsavefit(fits, file);
% The same fit as a file saved before fits held their model: format 1,
% without the model, the search and the digest.
lines = strsplit(fileread(file), "\n");
lines = lines(cellfun(@isempty, regexp(lines, '^(model|search|digest) ')));
lines{1} = 'qel-fits 1';
write_text(older, strjoin(lines, "\n"));
lines(strncmp(lines, 'options ', 8)) = {'options '};
write_text(bare, strjoin(lines, "\n"));

ci = qelconfint(fits, 0.95, P1, 'parameters', {'C'});
gof = quiet(@() qelgof(fits, P1, 'bootstrap', 20, 'seed', 3));
lrt = qellrtest(P1, equal, fits, 'bootstrap', 3, 'seed', 2);
given = qellrtest(P1, {'equal_weights', true, 'sigma', 0}, {'weight_groups', [1 1 1 2 2 2], 'sigma', 0}, ...
                  'bootstrap', 3, 'seed', 2);
checks = {'C with grouped weights', abs([ci.lower ci.upper] - [41.98 59.36]) < 0.01
          'bootstrap p in memory', abs(gof.p_bootstrap - 0.286) < 1e-3
          'the test of fits is that of their options', lrt.p_value == given.p_value && lrt.g == given.g};
for name = {file, older}
    back = qelloadfit(name{1});
    again = qelconfint(back, 0.95, P1, 'parameters', {'C'});
    boot = quiet(@() qelgof(back, P1, 'bootstrap', 20, 'seed', 3));
    test = qellrtest(P1, equal, back, 'bootstrap', 3, 'seed', 2);
    checks(end + 1, :) = {['profile of ' name{1}], isequal([again.lower again.upper], [ci.lower ci.upper])};
    checks(end + 1, :) = {['bootstrap of ' name{1}], isequal([boot.p_bootstrap boot.n_bootstrap], ...
                                                             [gof.p_bootstrap gof.n_bootstrap])};
    checks(end + 1, :) = {['test of ' name{1}], test.p_value == lrt.p_value && test.g == lrt.g};
end
for i = 1:size(checks, 1)
    checked += 1;
    if ~checks{i, 2}
        failures{end + 1} = sprintf('%s: not as expected.', checks{i, 1});
    end
end

cases = {
    @() qelconfint(fits, 0.95, P1, 'parameters', {'C'}, 'sigma', 0), ...
        ['qelconfint: profile intervals: these options are not the fit''s model (weight_groups is ' ...
         '1,1,1,2,2,2 in the fit, unset in these options); leave them out: the refits take the fit''s own model']
    @() qelconfint(fits, 0.95, P1, 'weight_groups', [1 1 1 2 2 2], 'sigma', 5), ...
        ['qelconfint: confidence intervals: these options are not the fit''s model (sigma is 0 in the fit, ' ...
         '5 in these options); leave them out: the refits take the fit''s own model']
    @() qelconfint(qelloadfit(bare), 0.95, P1, 'parameters', {'C'}), ...
        ['qelconfint: profile intervals: the fit of participant P1 holds no model: it holds no options, ' ...
         'which give its model; fit its trials again']};
for c = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{c, 1});
    if ~strcmp(message, cases{c, 2})
        failures{end + 1} = sprintf('error "%s", expected "%s".', message, cases{c, 2});
    end
end
fail_if_any(failures, checked);
end

function t = rows_of(trials, keep)
t = trials;
n = numel(trials.exposure);
for name = fieldnames(trials)'
    if size(trials.(name{1}), 1) == n
        t.(name{1}) = trials.(name{1})(keep, :);
    end
end
end

function out = quiet(f)
% f() without the warnings a fit shows on the way.
state = warning('off', 'all');
out = f();
warning(state);
end

function write_text(name, text)
fid = fopen(name, 'w');
fputs(fid, text);
fclose(fid);
end

function delete_all(names)
for i = 1:numel(names)
    if exist(names{i}, 'file')
        delete(names{i});
    end
end
end
