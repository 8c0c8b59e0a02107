function test_fit_conditions
% Experimental conditions end to end: a two-condition design simulated
% with C differing (qelsimulate keeps the condition field), fitted with C
% per condition and the rest shared. The fit's struct is indexed by
% condition, names C[cue] and C[none], gives the mean capacity with its
% delta-method standard error (checked here from the covariance), and is
% taken as the parameters of qelloglik (its log-likelihood), qelpredict
% and qelgof; qelestimates lists the per-condition rows and the figures
% draw. The help example of the option runs as written.
failures = {};
design = struct('exposure', repmat([10; 20; 40; 80; 160], 96, 1), ...
                'display', {repmat({'TTTT'; 'TTTT'; 'TDTD'}, 160, 1)}, ...
                'condition', {repmat({'cue'; 'none'}, 240, 1)});
truth = struct('condition', {'cue', 'none'}, 'C', {70, 35}, 'w', [0.3 0.3 0.2 0.2], ...
               'alpha', 0.5, 'capacity', [0 0.1 0.3 0.4 0.2], 't0', 10, 'sigma', 0);
trials = qelsimulate(design, truth, 3);
if ~isequal(trials.condition, design.condition)
    failures{end + 1} = 'qelsimulate: the trials lost their conditions.';
end

fit = qelfit(trials, 'per_condition', 'C', 'sigma', 0);
plain = qelfit(trials, 'sigma', 0);
names = fit.names;
failures{end + 1} = expect(isequal(fit.conditions, {'cue'; 'none'}), 'conditions are %s', strjoin(fit.conditions, ', '));
failures{end + 1} = expect(isequal(fit.per_condition, {'C'}), 'per_condition is %s', strjoin(fit.per_condition, ', '));
failures{end + 1} = expect(isequal(names(1:2), {'C[cue]'; 'C[none]'}) && isequal(names(3:end), plain.names(2:end)), ...
       'names are %s', strjoin(names, ', '));
failures{end + 1} = expect(isempty(plain.conditions) || isequal(plain.conditions, {'cue'; 'none'}), ...
       'a shared fit lists conditions %s', strjoin(plain.conditions, ', '));
by = fit.by_condition;
failures{end + 1} = expect(isequal(size(by), [2 1]) && isequal({by.condition}, {'cue', 'none'}), ...
       'by_condition is not one element per condition');
if numel(by) == 2
    for c = 1:2
        at = strcmp(names, sprintf('C[%s]', by(c).condition));
        failures{end + 1} = expect(by(c).C == fit.estimate(at) && by(c).se.C == fit.standard_error(at) && by(c).free.C, ...
               'by_condition(%d).C is not the estimate of %s', c, names{at});
        % Within four standard errors of the truth.
        failures{end + 1} = expect(abs(by(c).C - truth(c).C) < 4 * by(c).se.C, 'C[%s] = %.1f (SE %.1f), truth %g', ...
               by(c).condition, by(c).C, by(c).se.C, truth(c).C);
    end
    failures{end + 1} = expect(isequal(by(1).w, by(2).w, fit.estimates.w) && by(1).t0 == by(2).t0, ...
           'shared parameters differ between the conditions');
    failures{end + 1} = expect(fit.estimates.C == by(1).C, 'estimates.C is not the first condition''s');
end

% The mean capacity, one value (the capacity is shared), and its standard
% error by the delta method from the covariance of pK0..pKkmax.
pk = find(strncmp(names, 'pK', 2));
k = (0:numel(pk) - 1)';
failures{end + 1} = expect(isscalar(fit.meanK) && abs(fit.meanK - fit.estimate(pk)' * k) < 1e-9, ...
       'meanK %s is not sum k P(K = k) = %.6f', mat2str(fit.meanK), fit.estimate(pk)' * k);
free = pk(isfinite(fit.standard_error(pk)));
kept = k(isfinite(fit.standard_error(pk)));
se = sqrt(kept' * fit.covariance(free, free) * kept);
failures{end + 1} = expect(isscalar(fit.meanK_se) && abs(fit.meanK_se - se) < 1e-6 * se, ...
       'meanK_se %s, the delta method gives %.6f', mat2str(fit.meanK_se), se);
failures{end + 1} = expect(isscalar(plain.meanK) && isfinite(plain.meanK_se), 'a fit without conditions has no meanK');

% The fit as parameters: its own log-likelihood; the same from a
% hand-made struct array; a condition without parameters is named.
value = qelloglik(trials, fit);
failures{end + 1} = expect(abs(value - fit.loglik) < 1e-9 * abs(fit.loglik), 'qelloglik at the fit %.9f, fit.loglik %.9f', ...
       value, fit.loglik);
hand = rmfield(by, {'se', 'free', 'at_bound'});
failures{end + 1} = expect(qelloglik(trials, hand) == value, 'the struct array by condition gives another value');
[~, g, ~, gnames] = qelloglik(trials, fit);
failures{end + 1} = expect(numel(g) == 2 * numel(plain.names) && strcmp(gnames{1}, 'C[cue]') && strcmp(gnames{2}, 'C[none]'), ...
       'the gradient by condition has %d entries, first %s', numel(g), gnames{1});
message = error_message_of(@() qelloglik(trials, hand(1)));
failures{end + 1} = expect(~isempty(strfind(message, 'none')), 'a condition without parameters: "%s"', message);

pred = qelpredict(trials, fit);
failures{end + 1} = expect(isfield(pred, 'condition') && isequal(unique({pred.condition}), {'cue', 'none'}) ...
       && numel(pred) == 20, 'qelpredict gives %d predictions without both conditions', numel(pred));

% Two display types at five exposures in each of two conditions; an
% outcome is a subset of the targets, 2^4 of TTTT, 2^2 of TDTD.
gof = qelgof(fit, trials);
failures{end + 1} = expect(gof.conditions == 20 && gof.df == 10 * 15 + 10 * 3 - fit.n_free, ...
       'qelgof counts %d conditions and %d degrees of freedom', gof.conditions, gof.df);
table = evalc('qelestimates(fit)');
failures{end + 1} = expect(~isempty(regexp(table, '(?m)^\s*C\[none\]\s', 'once')) && ~isempty(regexp(table, '(?m)^\s*meanK\s', 'once')), ...
       'qelestimates lists no C[none] or meanK row:\n%s', table);

% A per-condition option the library refuses is an error naming the problem.
message = error_message_of(@() qelfit(trials, 'per_condition', 'K'));
failures{end + 1} = expect(~isempty(strfind(message, '"K"')), 'per_condition K: "%s"', message);

% The figures: both conditions' curves and the per-condition capacity.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
file = fullfile(folder, 'fit.png');
both = qelfit(trials, 'per_condition', {'C', 'capacity'}, 'sigma', 0);
message = error_message_of(@() qelplotfit(both, trials, file), 0);
failures{end + 1} = expect(strcmp(message, '(no error)'), 'qelplotfit: %s', message);
if strcmp(message, '(no error)')
    pixels = reshape(imread(file), [], 3);
    % The two display types' colours, fixed by their names (TDTD masked,
    % then TTTT masked, which meets it on one colour and takes the next).
    for colour = uint8([204 121 167; 230 159 0])'
        failures{end + 1} = expect(sum(all(pixels == colour', 2)) > 100, 'qelplotfit draws no %s', mat2str(colour'));
    end
end

% The help example of the option prints what it says.
lines = strsplit(evalc('help qelfit'), char(10), 'CollapseDelimiters', false);
start = find(~cellfun(@isempty, regexp(lines, '^\s*Example: does a cue', 'once')), 1);
failures{end + 1} = expect(~isempty(start), 'help qelfit has no example of per_condition');
if ~isempty(start)
    lines{start} = '  Example';
    message = error_message_of(@() run_help_example('qelfit', lines(start:end)), 0);
    failures{end + 1} = expect(strcmp(message, '(no error)'), '%s', message);
end

% The shipped experiment with one trial (exposure 10 ms, nothing reported)
% in a condition of its own: its C runs to 0, is at its bound with no
% standard error, and the fit warns that the data do not inform it.
shipped = qelreadtrials('examples/data/example_experiment.csv');
keep = strcmp(shipped.participant, 'P1');
one = struct();
for field = fieldnames(shipped)'
    one.(field{1}) = shipped.(field{1})(keep, :);
end
one.condition = repmat({'base'}, sum(keep), 1);
one.condition{1} = 'lonely';
[~, previous] = lastwarn();
lastwarn('', '');
lonely = qelfit(one, 'per_condition', 'C');
[shown, id] = lastwarn();
lastwarn('', previous);
by = lonely.by_condition(strcmp({lonely.by_condition.condition}, 'lonely'));
uninformed = 'the data do not inform C[lonely]: it ran to 0 per second, its bound, where no element is encoded';
failures{end + 1} = expect(by.at_bound.C && isnan(by.se.C), 'C[lonely] = %g (SE %g) is not at its bound', by.C, by.se.C);
failures{end + 1} = expect(any(strcmp(lonely.warnings, uninformed)) && ~isempty(strfind(lonely.message, uninformed)), ...
       'the fit does not say the data do not inform C[lonely]: %s', lonely.message);
failures{end + 1} = expect(~isempty(strfind(shown, uninformed)) && strcmp(id, 'qel:fit:notInformed'), ...
       'the warning shown is %s: %s', id, shown);
table = evalc('qelestimates(lonely)');
failures{end + 1} = expect(~isempty(regexp(table, '(?m)^\s*C\[lonely\]\s.*at bound', 'once')), ...
       'qelestimates shows C[lonely] not at its bound:\n%s', table);
fail_if_any(failures, numel(failures));
end

function message = expect(ok, varargin)
% '' when OK holds, the message otherwise.
message = '';
if ~ok
    message = sprintf(varargin{:});
end
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
