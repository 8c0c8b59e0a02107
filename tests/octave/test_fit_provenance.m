function test_fit_provenance
% What the fits rest on, in the front end: the identity of the trials (the
% same digest as in Python), the tests and comparisons that refuse fits of
% different trials, the all row that says whom it covers, the warning of a
% prediction for trials the fit never saw, and a participant shown no
% target.
failures = {};
checked = 0;
all_trials = qelreadtrials('examples/data/example_trials.csv');
% Masked whole report only: nothing informs alpha or mu.
trials = rows_of(all_trials, all_trials.masked == 1 & strcmp(all_trials.display, 'TTTT'));
general = quiet(@() qelfit(trials, 'threads', 1));
restricted = quiet(@() qelfit(trials, 'equal_weights', true, 'threads', 1));
simulated = quiet(@() qelfit(qelsimulate(trials, general, 3), 'threads', 1));

% The digest of the example's trials, the same in every host (see
% python/tests/test_provenance.py), and whatever their order.
whole = quiet(@() qelfit(all_trials, 'threads', 1));
reversed = rows_of(all_trials, numel(all_trials.exposure):-1:1);
backwards = quiet(@() qelfit(reversed, 'threads', 1));
checks = {'digest of p01', whole(1).trials_digest, '9a4196594b9210df00000030'
          'digest whatever the order', backwards(2).trials_digest, whole(1).trials_digest
          'not estimated', strjoin(general(1).not_estimated', ','), 'alpha,mu'
          'the options', general(1).options(1:16), 'kmax=-1; starts='};
for i = 1:size(checks, 1)
    checked += 1;
    if ~strcmp(checks{i, 2}, checks{i, 3})
        failures{end + 1} = sprintf('%s is "%s", expected "%s".', checks{i, :});
    end
end

% Fits of different trials are refused in every test and comparison.
cases = {
    @() qellrtest(restricted, simulated), 'qellrtest: the two fits of participant p01 were fitted to different trials.'
    @() qellrtest(restricted(1), simulated(1)), 'qellrtest: the two fits of participant p01 were fitted to different trials.'
    @() qellrt(restricted(1), simulated(1)), 'likelihood_ratio_test: the two fits of participant p01 were fitted to different trials'
    @() qellrt(restricted, simulated), 'likelihood_ratio_test: the two fits of participant p01 were fitted to different trials'
    @() qelcompare(restricted, general, simulated), 'qelcompare: the fits of participant p01 were fitted to different trials (fit 1 and fit 3).'
    @() qellrtest(restricted, general, 'partial', 2), 'qellrtest: partial must be true or false.'
    @() qelgof(general(1), rows_of(qelsimulate(trials, general(1), 4), strcmp(trials.participant, 'p01'))), ...
        'qelgof: the fit of participant p01 was fitted to other trials than TRIALS hold.'
};
for i = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{i, 1}, 0);
    if isempty(strfind(message, cases{i, 2}))
        failures{end + 1} = sprintf('expected an error with "%s", got "%s".', cases{i, 2}, message);
    end
end

% A third participant shown only distractors: the fit fails, and the all
% row is not summed unless asked, and then says whom it leaves out.
shown = rows_of(trials, 1:8);
shown.participant = repmat({'p03'}, 8, 1);
shown.display = repmat({'DDDD'}, 8, 1);
shown.reported = false(8, 4);
three = trials;
for n = {'participant', 'exposure', 'masked', 'display', 'reported'}
    three.(n{1}) = [trials.(n{1}); shown.(n{1})];
end
g3 = quiet(@() qelfit(three, 'threads', 1));
r3 = quiet(@() qelfit(three, 'equal_weights', true, 'threads', 1));
refused = qellrtest(r3, g3);
summed = qellrtest(r3, g3, 'partial', true);
none = qellrtest(r3(3), g3(3));
printed = evalc('qellrtest(r3, g3)');
printed_partial = evalc('qellrtest(r3, g3, ''partial'', true)');
pair = qellrtest(restricted, general);
worse = qellrtest(struct('loglik', -7, 'n_free', 3, 'n_trials', 100), ...
                  struct('loglik', -10, 'n_free', 5, 'n_trials', 100));
checks = {'distractors only', double(g3(3).ok), 0
          'its message', double(~isempty(strfind(g3(3).message, 'no trial shows a target'))), 1
          'not summed', double(isnan(refused(end).g)), 1
          'the note names the missing', double(~isempty(strfind(refused(end).note, 'the fits of p03 failed'))), 1
          'summed when asked', summed(end).g, pair(end).g
          'marked as incomplete', double(strcmp(summed(end).participant, 'all (2 of 3)')), 1
          'covers', double(isequal(summed(end).covers, {'p01', 'p02'})), 1
          'the note of a partial sum', double(~isempty(strfind(summed(end).note, 'without p03'))), 1
          'printed: not summed', double(~isempty(strfind(printed, 'not summed'))), 1
          'printed: no zero row', double(isempty(regexp(printed, 'all +0\.00'))), 1
          'printed: the partial row', double(~isempty(strfind(printed_partial, 'all (2 of 3)'))), 1
          'one failed participant alone', double(isnan(none.g)), 1
          'a complete sum has no note', double(isempty(pair(end).note)), 1
          'a general fit worse than the restricted one', ...
              double(~isempty(strfind(worse.note, 'participant 1: the full fit (log L -10.00) is worse'))), 1
          'its p', worse.p_value, 1};
for i = 1:size(checks, 1)
    checked += 1;
    if checks{i, 2} ~= checks{i, 3}
        failures{end + 1} = sprintf('%s: %g, expected %g.', checks{i, :});
    end
end

% Predictions and simulations of trials the fit never saw warn, once and
% silenceably; those it saw do not.
design = rmfield(all_trials, 'reported');
state = warning('query', 'qel:predict:extrapolation');
warns = {
    'qelpredict of unseen trials', @() qelpredict(design, general(1)), 'qel:predict:extrapolation'
    'qelsimulate of unseen trials', @() qelsimulate(design, general(1), 1), 'qel:predict:extrapolation'
    'qelpredict of its own trials', @() qelpredict(trials, general(1)), ''
    'a fit that saw them', @() qelpredict(design, whole(1)), ''
};
for i = 1:size(warns, 1)
    checked += 1;
    warning('on', 'qel:predict:extrapolation');
    lastwarn('', '');
    evalc('warns{i, 2}();');
    [message, id] = lastwarn();
    if ~strcmp(id, warns{i, 3})
        failures{end + 1} = sprintf('%s: warning "%s" (%s), expected id "%s".', warns{i, 1}, message, id, warns{i, 3});
    end
end
checked += 1;
[message, id] = lastwarn();
warning('on', 'qel:predict:extrapolation');
lastwarn('', '');
evalc('qelpredict(design, general(1));');
message = lastwarn();
if isempty(strfind(message, 'did not estimate alpha (its trials had no distractors; taken as 1) or mu'))
    failures{end + 1} = sprintf('the warning does not name the parameters: "%s".', message);
end
checked += 1;
warning('off', 'qel:predict:extrapolation');
lastwarn('', '');
evalc('qelpredict(design, general(1));');
if ~isempty(lastwarn())
    failures{end + 1} = 'the warning is not silenced by its id.';
end
warning(state.state, 'qel:predict:extrapolation');

% Saved fits load bit for bit, work in the comparisons and keep their
% identity; files that are not whole fits are refused, naming the line.
file = [tempname() '.txt'];
conditions = all_trials;
conditions.condition = repmat({'a'; 'b'}, numel(all_trials.exposure) / 2, 1);
sets = {whole, g3, quiet(@() qelfit(conditions, 'per_condition', {'C', 'capacity'}, 'threads', 1)), ...
        quiet(@() qelfit(conditions, 'capacity_model', 'one', 'threads', 1))};
for i = 1:numel(sets)
    qelsavefit(sets{i}, file);
    checked += 1;
    if ~isequaln(qelloadfit(file), sets{i})
        failures{end + 1} = sprintf('saved fits %d do not load as they were.', i);
    end
end
qelsavefit(simulated, file);
loaded = qelloadfit(file);
qelsavefit(general, file);
again = qelloadfit(file);
cut = [tempname() '.txt'];
text = fileread(file);
fid = fopen(cut, 'w');
fwrite(fid, text(1:round(end / 2)));
fclose(fid);
cases = {
    @() qellrtest(restricted, loaded), 'qellrtest: the two fits of participant p01 were fitted to different trials.'
    @() qelloadfit(cut), [cut ':']
    @() qelloadfit(''), 'the file name is empty'
    @() qelsavefit(general, ''), 'the file name is empty'
};
for i = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{i, 1}, 0);
    if isempty(strfind(message, cases{i, 2}))
        failures{end + 1} = sprintf('expected an error with "%s", got "%s".', cases{i, 2}, message);
    end
end
checked += 1;
if qellrtest(restricted, again)(1).g ~= qellrtest(restricted, general)(1).g
    failures{end + 1} = 'a loaded fit gives another G.';
end
% Edited or damaged fits are refused with their line: a value out of its
% range or impossible, the two copies of the estimates disagreeing, a
% digit the digest catches; and two fits of one participant.
qelsavefit(general, file);
lines = strsplit(fileread(file), char(10));
edits = {'estimates ', 2, '-5', 'estimates: parameters: C must be a finite number >= 0'
         'estimate ', 2, '1000000', 'its estimate of C is 1000000 by name but '
         'log_likelihood ', 1, '50', 'log_likelihood is 50, not a finite number of 0 or less'
         'standard_error ', 2, '0.5', 'the file''s digest '};
for i = 1:rows(edits)
    changed = lines;
    at = find(strncmp(changed, edits{i, 1}, numel(edits{i, 1})), 1);
    words = strsplit(changed{at}, ' ');
    words{edits{i, 2} + 1} = edits{i, 3};
    changed{at} = strjoin(words, ' ');
    named = at;
    if i < rows(edits)
        % Without the digest: a file of the first format, its values checked all the same.
        changed = [{'qel-fits 1'}, changed(2:end - 2), {''}];
        % and without the warnings' kinds, which the first format did not keep.
        named -= sum(strncmp(changed(1:at), 'warning_kinds ', 14));
        changed = changed(~strncmp(changed, 'warning_kinds ', 14));
        if i == 2
            named = find(strncmp(changed, 'estimates ', 10), 1);
        end
    else
        named = numel(changed) - 1;
    end
    fid = fopen(cut, 'w');
    fwrite(fid, strjoin(changed, char(10)));
    fclose(fid);
    checked += 1;
    message = error_message_of(@() qelloadfit(cut), 0);
    if isempty(strfind(message, sprintf('%s:%d: ', cut, named))) || isempty(strfind(message, edits{i, 4}))
        failures{end + 1} = sprintf('edit %d: expected line %d and "%s", got "%s".', i, named, edits{i, 4}, message);
    end
end
% Two fits of one participant are refused by every function that takes
% several fits.
twice = [general(1); general(1)];
refusals = {'qelsavefit', @() qelsavefit(twice, file)
            'qelgrouptable', @() qelgrouptable(twice)
            'qelgof', @() qelgof(twice, trials)
            'qelloglik', @() qelloglik(trials, twice)
            'qelpredict', @() qelpredict(trials, twice)
            'qellrtest', @() qellrtest(twice, twice)
            'qelestimates', @() qelestimates(twice)};
for i = 1:size(refusals, 1)
    checked += 1;
    message = error_message_of(refusals{i, 2}, 0);
    if isempty(strfind(message, 'the fits hold participant p01 twice; keep one fit per participant'))
        failures{end + 1} = sprintf('two fits of one participant, %s: got "%s".', refusals{i, 1}, message);
    end
end
delete(file);
delete(cut);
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
