function test_fit_diagnostics
% What a fit says about itself: its warnings, shown once per call and kind
% under identifiers that silence them; its confidence intervals, inside
% the parameters' ranges, and the profile intervals, whose ends lie the
% chi-square cut below the best fit; the group table of many
% participants, its columns, and the CSV file it writes, which reads back
% to the same numbers.
failures = {};
checked = 0;
ids = {'s01', 's02', 's03'};
design = struct('exposure', repmat([10; 20; 40; 80; 150], 24, 1), ...
                'display', {repmat({'TTT'; 'TDT'; 'DTD'}, 40, 1)}, ...
                'condition', {repmat({'cue'; 'none'}, 60, 1)});
truth = struct('condition', {'cue', 'none'}, 'C', {60, 35}, 'w', [0.4 0.3 0.3], 'alpha', 0.5, ...
               'capacity', [0.1 0.3 0.4 0.2], 't0', 4);
trials = struct('participant', {{}}, 'condition', {{}}, 'exposure', [], 'display', {{}}, 'reported', []);
for i = 1:3
    d = design;
    d.participant = repmat(ids(i), numel(d.exposure), 1);
    s = qelsimulate(d, truth, 10 + i);
    for name = fieldnames(trials)'
        trials.(name{1}) = [trials.(name{1}); s.(name{1})];
    end
end
quiet = {'sigma', 0, 'progress', false, 'min_trials_per_parameter', 0};

% ---- warnings: one per kind and call, naming the participants ----
saved = warning();
restore = onCleanup(@() warning(saved));
lastwarn('');
shown = evalc('fits = qelfit(trials, quiet{:}, ''max_iterations'', 1);');
[message, id] = lastwarn();
checked += 1;
if ~strcmp(id, 'qel:fit:notConverged') || numel(strfind(shown, 'warning: qelfit')) ~= 1 || ...
   ~strcmp(message, ['qelfit: Participants s01, s02 and s03: the fit stopped at max_iterations (1) ' ...
                     'before converging.'])
    failures{end + 1} = sprintf('max_iterations 1: warning "%s" (%s), shown as\n%s', message, id, shown);
end
checked += 1;
if any([fits.converged]) || ~isequal(fits(2).warnings, {'the fit stopped at max_iterations (1) before converging'})
    failures{end + 1} = 'max_iterations 1: the fits do not keep their warning.';
end
% Few trials per parameter (120 trials, 11 free): kept in the fit, which
% still converged, and silenced by its identifier.
lastwarn('');
evalc('few = qelfit(trials, quiet{1:4}, ''min_trials_per_parameter'', 20, ''per_condition'', ''C'');');
[message, id] = lastwarn();
checked += 1;
if ~strcmp(id, 'qel:fit:fewTrials') || isempty(strfind(message, 'Participants s01, s02 and s03: ')) || ...
   ~all([few.converged]) || ~strcmp(few(1).warnings{end}, ...
        sprintf('120 trials for %d free parameters: fewer than 20 trials per free parameter', few(1).n_free))
    failures{end + 1} = sprintf('few trials: warning "%s" (%s).', message, id);
end
warning('off', 'qel:fit:fewTrials');
lastwarn('');
shown = evalc('qelfit(trials, quiet{1:4}, ''min_trials_per_parameter'', 20);');
checked += 1;
if ~isempty(lastwarn()) || ~isempty(strfind(shown, 'warning'))
    failures{end + 1} = 'warning(''off'', ''qel:fit:fewTrials'') does not silence it.';
end
warning(saved);
checked += 1;
message = error_message_of(@() qelfit(trials, 'min_trials_per_parameter', -1));
if ~strcmp(message, 'qelfit: Option min_trials_per_parameter must not be negative.')
    failures{end + 1} = sprintf('min_trials_per_parameter -1: "%s".', message);
end

% ---- confidence intervals ----
fits = qelfit(trials, quiet{:});
per = qelfit(trials, quiet{:}, 'per_condition', 'C');
for f = [fits; per]'
    ci = qelconfint(f);
    low = qelconfint(f, 0.8);
    checked += 1;
    if ~isequaln(ci.lower, f.ci.lower) || ~isequaln(ci.upper, f.ci.upper) || ~isequal(ci.names, f.names) || ...
       ci.level ~= 0.95 || ~strcmp(ci.method, 'wald-transformed')
        failures{end + 1} = sprintf('%s: qelconfint(fit) is not fit.ci.', f.participant);
    end
    has = ~isnan(ci.lower);
    probability = ~cellfun(@isempty, regexp(f.names, '^(w\d|pK)'));
    positive = ~probability & ~strncmp(f.names, 't0', 2);
    checked += 1;
    if ~all(ci.lower(has) <= f.estimate(has) & f.estimate(has) <= ci.upper(has)) || ...
       any(ci.lower(has & positive) <= 0) || any(ci.lower(has & probability) < 0) || ...
       any(ci.upper(has & probability) > 1) || ~isnan(ci.lower(strcmp(f.names, 'sigma')))
        failures{end + 1} = sprintf('%s: an interval leaves its range or misses its estimate.', f.participant);
    end
    checked += 1;
    if ~all(low.lower(has) > ci.lower(has) & low.upper(has) < ci.upper(has))
        failures{end + 1} = sprintf('%s: the 80%% intervals are not inside the 95%% ones.', f.participant);
    end
    % t0 on its own scale: estimate +- z SE.
    t0 = find(strncmp(f.names, 't0', 2), 1);
    checked += 1;
    if ~(abs(ci.upper(t0) - f.estimate(t0) - 1.959963984540054 * f.standard_error(t0)) <= 1e-9)
        failures{end + 1} = sprintf('%s: the interval of t0 is not estimate + 1.96 SE.', f.participant);
    end
end

% Profile intervals: at each end of C's, the fit with C fixed there lies
% the chi-square(1) cut (3.84) below the best.
profile = qelconfint(fits(1:2), 0.95, trials, 'parameters', {'C', 'w1'}, 'sigma', 0, 'progress', false);
checked += 1;
if ~isequal(size(profile), [2 1]) || ~strcmp(profile(2).participant, 's02') || ...
   ~isequal(profile(1).names, {'C'; 'w1'}) || ~strcmp(profile(1).method, 'profile')
    failures{end + 1} = 'qelconfint profile: not one element per fit with the names asked for.';
end
own = trial_subset(trials, 's01');
for side = {'lower', 'upper'}
    fixed = qelfit(own, quiet{:}, 'C', profile(1).(side{1})(1), 'starts', 3);
    deviance = 2 * (fits(1).loglik - fixed.loglik);
    checked += 1;
    if abs(deviance - 3.841459) > 0.05
        failures{end + 1} = sprintf('profile of C, %s end %.4g: the fit there is %.4f below, not 3.84.', ...
                                    side{1}, profile(1).(side{1})(1), deviance);
    end
end
% The default intervals: the parameters' own, then the mean capacity;
% an estimate at 0 from 0; C and t0 around the estimate.
default = qelconfint(fits(1), 0.95, trials, 'sigma', 0, 'progress', false);
names = fits(1).names(:);
checked += 1;
if ~strcmp(default.method, 'default') || ~isequal(default.names, [names; {'meanK'}])
    failures{end + 1} = 'qelconfint default: not the fit''s names and meanK.';
end
wald = qelconfint(fits(1));
% The fit's own model without its options repeated.
checked += 1;
if ~isequaln(qelconfint(fits(1), 0.95, trials, 'progress', false), default)
    failures{end + 1} = 'qelconfint default: not the same without the fit''s options repeated.';
end
zero = find(default.lower(1:numel(names)) == 0);
inside = find(ismember(names, {'C', 't0'}));
checked += 1;
if isempty(zero) || any(~(default.upper(zero) > 0)) || any(isnan(default.lower(isfinite(wald.lower)))) || ...
   any(~(default.lower(inside) < fits(1).estimate(inside))) || any(~(default.upper(inside) > fits(1).estimate(inside)))
    failures{end + 1} = 'qelconfint default: no estimate at 0 from 0, or C and t0 not around the estimate.';
end
cases = {
    @() qelconfint(fits, 1.5), 'qelconfint: level must be a number between 0 and 1, e.g. 0.95.';
    @() qelconfint(fits(1), 0.95, trials, 'sigma', 2, 'progress', false), ...
        ['qelconfint: confidence intervals: these options are not the fit''s model (sigma is 0 in the fit, 2 ' ...
         'in these options); leave them out: the refits take the fit''s own model'];
    @() qelconfint(fits(1), 0.95, trials, 'method', 'profile', 'equal_weights', true, 'progress', false), ...
        ['qelconfint: profile intervals: these options are not the fit''s model (equal_weights is 0 in the ' ...
         'fit, 1 in these options); leave them out: the refits take the fit''s own model'];
    @() qelconfint(fits(1), 0.95, trial_subset(trials, 's02'), 'sigma', 0), ...
        'qelconfint: confidence intervals: participant s01 of the fit is not in the trials';
    @() qelconfint(fits(1), 0.95, trials, 'method', 'wald'), ...
        'qelconfint: Option method must be ''default'' or ''profile''.'};
for c = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{c, 1});
    if ~strcmp(message, cases{c, 2})
        failures{end + 1} = sprintf('error "%s", expected "%s".', message, cases{c, 2});
    end
end

% ---- the group table ----
failed = fits(1);
failed.participant = 's04';
failed.ok = false;
failed.message = 'the start values give an observed outcome no probability';
% A collection holds one fit per participant: the per-condition fit under
% a participant of its own.
other = per(1);
other.participant = 's05';
table = qelgrouptable([fits; other; failed]);
expected = {};
for n = [fits(1).names', {'C[cue]', 'C[none]'}, {'meanK'}]
    expected(end + 1:end + 2) = {n{1}, [n{1} '_se']};
end
expected = [expected, {'logL', 'n_free', 'AIC', 'BIC', 'n_trials'}];
checked += 1;
if ~isequal(table.columns, expected) || ~isequal(table.participant, [ids, {'s05', 's04'}]') || ...
   ~isequal(table.status, {'converged'; 'converged'; 'converged'; 'converged'; 'failed'})
    failures{end + 1} = sprintf('group table: columns %s.', strjoin(table.columns, ' '));
end
column = @(name) table.values(:, strcmp(table.columns, name));
checked += 1;
if ~isequal(column('C')(1:3), arrayfun(@(f) f.estimates.C, fits)) || ...
   ~isequaln(column('t0_se')(1:3), arrayfun(@(f) f.se.t0, fits)) || ...
   ~isequal(column('meanK')(1:4), [fits.meanK, per(1).meanK]') || ...
   ~isequal(column('logL')(1:4), [fits.loglik, per(1).loglik]') || ...
   ~isequal(column('n_trials'), [fits.n_trials, per(1).n_trials, failed.n_trials]') || ...
   ~isnan(column('C')(4)) || ~isequal(column('C[cue]')(4), per(1).by_condition(1).C) || ...
   ~isnan(column('C[cue]')(1)) || ~all(isnan(table.values(5, 1:end - 1))) || ...
   column('sigma')(1) ~= 0 || ~isnan(column('sigma_se')(1))
    failures{end + 1} = 'group table: a value is not the fit''s.';
end
% Written whole to CSV, read back to the same numbers.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
file = fullfile(folder, 'group.csv');
qelgrouptable([fits; other; failed], file);
listing = dir(folder);
lines = strsplit(strtrim(fileread(file)), char(10));
header = strsplit(lines{1}, ',');
checked += 1;
if ~isequal(sort({listing(~[listing.isdir]).name}), {'group.csv'}) || numel(lines) ~= 6 || ...
   ~isequal(header, [{'participant'}, table.columns, {'status', 'message'}])
    failures{end + 1} = sprintf('group table CSV: header %s.', lines{1});
end
for r = 1:5
    fields = strsplit(lines{r + 1}, ',', 'CollapseDelimiters', false);
    numbers = str2double(fields(2:end - 2));
    numbers(cellfun(@isempty, fields(2:end - 2))) = NaN;
    checked += 1;
    if ~strcmp(fields{1}, table.participant{r}) || ~isequaln(numbers, table.values(r, :)) || ...
       ~strcmp(fields{end - 1}, table.status{r})
        failures{end + 1} = sprintf('group table CSV: line %d does not read back as its row.', r + 1);
    end
end

% qelestimates: more than six participants in blocks of six columns.
many = [fits; fits; fits];
for i = 1:numel(many)
    many(i).participant = sprintf('p%d', i);
end
printed = evalc('qelestimates(many)');
checked += 1;
if numel(strfind(printed, 'parameter')) ~= 2 || isempty(strfind(printed, 'p9'))
    failures{end + 1} = 'qelestimates of nine participants is not two blocks.';
end
fail_if_any(failures, checked);
end

function t = trial_subset(trials, who)
keep = strcmp(trials.participant, who);
t = trials;
for name = fieldnames(t)'
    t.(name{1}) = t.(name{1})(keep, :);
end
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
