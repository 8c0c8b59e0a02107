function test_message_kinds
% Every kind of refusal and warning reaches Octave under its identifier:
% invalid options are refused before any participant is fitted, a fit
% that fails on its own trials is a failed fit beside the others, and
% each kind of a fit's warning is shown under its own identifier.
failures = {};
checked = 0;
design = struct('exposure', repmat([10; 20; 40; 80], 15, 1), ...
                'display', {repmat({'TTT'; 'TDT'; 'DTD'}, 20, 1)});
truth = struct('C', 50, 'w', [0.4 0.3 0.3], 'alpha', 0.5, 'capacity', [0.1 0.3 0.4 0.2], 't0', 4);
trials = qelsimulate(design, truth, 5);
trials.participant = repmat({'s01'}, numel(trials.exposure), 1);
quiet = {'sigma', 0, 'progress', false};

% ---- refusals, by identifier; the progress shown proves no fit ran ----
refusals = {
    'kmax -3', {'kmax', -3}, 'qel:value'
    'kmax text', {'kmax', 'x'}, 'qel:type'
    'per_condition a number', {'per_condition', 3}, 'qel:type'
    'an unknown per-condition kind', {'per_condition', 'K'}, 'qel:value'
    'groups and equal weights', {'weight_groups', [1 1 2], 'equal_weights', true}, 'qel:model'
    'per_condition without conditions', {'per_condition', 'C'}, 'qel:model'
};
for i = 1:size(refusals, 1)
    checked += 1;
    id = '(no error)';
    shown = '';
    try
        shown = evalc('qelfit(trials, ''sigma'', 0, ''progress'', true, refusals{i, 2}{:});');
    catch err
        id = err.identifier;
    end
    if ~strcmp(id, refusals{i, 3}) || ~isempty(shown)
        failures{end + 1} = sprintf('%s: identifier "%s", expected "%s"; shown "%s".', refusals{i, 1}, id, ...
                                    refusals{i, 3}, shown);
    end
end
checked += 1;
bad = trials;
bad.display{2} = 'TT';
try
    qelfit(bad, quiet{:});
    id = '(no error)';
catch err
    id = err.identifier;
end
if ~strcmp(id, 'qel:data')
    failures{end + 1} = sprintf('trials of two lengths: identifier "%s", expected "qel:data".', id);
end

% ---- warnings, by identifier: each kind once, naming the participant ----
blank = trials;
blank.display = repmat({'DDD'}, numel(blank.exposure), 1);
blank.reported = zeros(size(blank.reported));
blank.participant = repmat({'s02'}, numel(blank.exposure), 1);
both = trials;
for name = fieldnames(trials)'
    both.(name{1}) = [trials.(name{1}); blank.(name{1})];
end
warns = {
    'one iteration', {'max_iterations', 1}, trials, 'qel:fit:notConverged'
    'few trials', {'min_trials_per_parameter', 1000}, trials, 'qel:fit:fewTrials'
    'a participant of distractors only', {}, both, 'qel:fit:failed'
};
saved = warning();
restore = onCleanup(@() warning(saved));
for i = 1:size(warns, 1)
    checked += 1;
    data = warns{i, 3};
    ids = {};
    % Every warning the call gives, each of its kind's identifier.
    for id = {'qel:fit:notConverged', 'qel:fit:fewTrials', 'qel:fit:failed', 'qel:fit:singularInformation', ...
              'qel:fit:notInformed', 'qel:fit:warning'}
        warning('off', 'all');
        warning('on', id{1});
        lastwarn('', '');
        evalc('fits = qelfit(data, quiet{:}, warns{i, 2}{:});');
        [~, got] = lastwarn();
        if ~isempty(got)
            ids{end + 1} = got;
        end
    end
    warning(saved);
    if ~any(strcmp(ids, warns{i, 4}))
        failures{end + 1} = sprintf('%s: identifiers {%s}, expected %s.', warns{i, 1}, strjoin(ids, ', '), warns{i, 4});
    end
    if strcmp(warns{i, 4}, 'qel:fit:failed') && (numel(fits) ~= 2 || ~fits(1).ok || fits(2).ok)
        failures{end + 1} = 'a participant of distractors only: not a failed fit beside a good one.';
    end
end

fail_if_any(failures, checked);
end
