function test_fit_participants
% Functions given a fit and the trials of several participants use the
% fit's own participant's trials: the log-likelihood of fits(2) is
% fits(2).loglik, predictions count that participant's trials, and
% simulation draws theirs; a struct array of fits goes participant by
% participant; a fit whose participant has no trials there is refused by
% name; a design of one participant serves every fit.
failures = {};
checked = 0;
ids = {'s01', 's02', 's03'};
one = struct('exposure', repmat([10; 30; 80; 150], 20, 1), ...
             'display', {repmat({'TTT'; 'TDT'}, 40, 1)});
trials = struct('participant', {{}}, 'exposure', [], 'display', {{}}, 'reported', []);
truth = struct('C', {40, 60, 30}, 'w', [0.4 0.3 0.3], 'alpha', 0.5, ...
               'capacity', [0.1 0.3 0.4 0.2], 't0', 10);
for i = 1:3
    d = one;
    d.participant = repmat(ids(i), numel(d.exposure), 1);
    % Participants of unequal size: s02 has half the trials.
    keep = 1:numel(d.exposure) / (1 + (i == 2));
    for name = {'participant', 'exposure', 'display'}
        d.(name{1}) = d.(name{1})(keep);
    end
    s = qelsimulate(d, truth(i), i);
    trials.participant = [trials.participant; s.participant];
    trials.exposure = [trials.exposure; s.exposure];
    trials.display = [trials.display; s.display];
    trials.reported = [trials.reported; s.reported];
end
fits = qelfit(trials, 'sigma', 0, 'progress', false, 'min_trials_per_parameter', 0);
close_to = @(a, b) all(abs(a(:) - b(:)) <= 1e-9 * max(1, abs(b(:))));

% The log-likelihood: one fit, all fits.
checked += 1;
if ~close_to(qelloglik(trials, fits(2)), fits(2).loglik)
    failures{end + 1} = sprintf('qelloglik(trials, fits(2)) is %.10g, fits(2).loglik %.10g.', ...
                                qelloglik(trials, fits(2)), fits(2).loglik);
end
[L, G, I, names] = qelloglik(trials, fits);
checked += 1;
if ~(iscolumn(L) && numel(L) == 3 && close_to(L, [fits.loglik]') && iscell(G) && iscell(I) && ...
     iscell(names) && isequal(size(I{3}), [numel(names{3}), numel(names{3})]))
    failures{end + 1} = 'qelloglik(trials, fits) is not one log-likelihood per fit with cells of derivatives.';
end

% Predictions and goodness of fit count the fit's own trials.
pred = qelpredict(trials, fits(2));
checked += 1;
if sum([pred.n]) ~= fits(2).n_trials || ~all(strcmp({pred.participant}, 's02'))
    failures{end + 1} = sprintf('qelpredict(trials, fits(2)) counts %d trials, the fit %d.', ...
                                sum([pred.n]), fits(2).n_trials);
end
pred = qelpredict(trials, fits);
checked += 1;
if sum([pred.n]) ~= numel(trials.exposure) || ~isequal(unique({pred.participant}), ids)
    failures{end + 1} = 'qelpredict(trials, fits) does not predict every participant once.';
end
gof = qelgof(fits(2), trials);
checked += 1;
if gof.n_trials ~= fits(2).n_trials
    failures{end + 1} = sprintf('qelgof(fits(2), trials) takes %d trials.', gof.n_trials);
end

% Simulation: the fit's participant's trials, or each fit's in turn.
drawn = qelsimulate(trials, fits(3), 5);
checked += 1;
if numel(drawn.exposure) ~= fits(3).n_trials || ~all(strcmp(drawn.participant, 's03'))
    failures{end + 1} = sprintf('qelsimulate(trials, fits(3)) draws %d trials.', numel(drawn.exposure));
end
drawn = qelsimulate(trials, fits, 5);
checked += 1;
if numel(drawn.exposure) ~= numel(trials.exposure) || ...
   ~isequal(cellfun(@(p) sum(strcmp(drawn.participant, p)), ids), [fits.n_trials])
    failures{end + 1} = 'qelsimulate(trials, fits) does not draw each participant''s trials.';
end
% A design of one participant whom no fit names serves every fit.
design = one;
study = qelsimulate(design, fits, 7);
checked += 1;
if numel(study.exposure) ~= 3 * numel(one.exposure) || ~isequal(unique(study.participant)', ids)
    failures{end + 1} = 'qelsimulate(design, fits) does not draw the design once per fit.';
end
pred = qelpredict(design, fits(1));
checked += 1;
if numel(pred) ~= 4 || any([pred.n] ~= 0)
    failures{end + 1} = 'qelpredict(design, fits(1)) does not predict the design.';
end

% Refused: a fit whose participant is not among the trials'.
stranger = fits(2);
stranger.participant = 'x9';
cases = {
    'qelloglik', @() qelloglik(trials, stranger), ...
        'qelloglik: params is the fit of participant x9, who has no trials in trials (participants s01, s02, s03).';
    'qelpredict', @() qelpredict(trials, [fits(1); stranger]), ...
        'qelpredict: params(2) is the fit of participant x9, who has no trials in trials (participants s01, s02, s03).';
    'qelsimulate', @() qelsimulate(trials, stranger, 1), ...
        'qelsimulate: params is the fit of participant x9, who has no trials in design (participants s01, s02, s03).';
    'qelgof', @() qelgof(stranger, trials), ...
        'qelgof: TRIALS hold no trials of participant x9 (the fit FIT(1)).';
    % Trials of one participant whom a fit names: the others have none.
    'qelloglik, one participant', @() qelloglik(trial_subset(trials, 's01'), fits), ...
        'qelloglik: params(2) is the fit of participant s02, who has no trials in trials (participants s01).'};
for c = 1:size(cases, 1)
    checked += 1;
    message = error_message_of(cases{c, 2});
    if ~strcmp(message, cases{c, 3})
        failures{end + 1} = sprintf('%s: error "%s", expected "%s".', cases{c, 1}, message, cases{c, 3});
    end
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
