function curve = qelpowercurve(design, params, varargin)
%QELPOWERCURVE  Power of the tests over a list of sample sizes, with the smallest size reaching a target.
%   CURVE = QELPOWERCURVE(DESIGN, PARAMS, 'participants', SIZES, ...) runs
%   QELSTUDY once per number of participants in SIZES (every size with the
%   same seed); CURVE = QELPOWERCURVE(..., 'trials_per_cell', SIZES, ...)
%   once per number of trials per cell instead (the participants fixed).
%   The other options are QELSTUDY's, and
%     target      the power sought (default 0.8).
%     plot        true draws power against size with the intervals, the
%                 target dotted and each test's smallest size ringed, on
%                 the current figure; studies without a test (no
%                 restricted model, no parameter per condition) have no
%                 power to draw and are refused before any runs.
%     checkpoint  a folder: each size keeps its studies in
%                 participants_<n>.jsonl (or trials_per_cell_<n>.jsonl).
%
%   Output CURVE, a struct with fields
%     by        'participants' or 'trials_per_cell'.
%     sizes     the sizes, increasing (a column).
%     tests     the tests' names (a cell row).
%     power, lower, upper   sizes-by-tests rejection rates and their Wilson
%               intervals.
%     smallest  per test the smallest size whose power reaches target (NaN
%               when none does).
%     studies   the QELSTUDY result of each size (a cell column).
%
%   Example
%     design = struct('exposure', repmat([15; 30; 60; 120], 2, 1), ...
%                     'display', {repmat({'TTT'}, 8, 1)}, ...
%                     'condition', {[repmat({'a'}, 4, 1); repmat({'b'}, 4, 1)]});
%     p = struct('condition', {'a', 'b'}, 'C', {40, 52}, 'w', [0.4 0.3 0.3], ...
%                'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
%     fixed = {'sigma', 0, 'mu', 0, 'capacity', [0.05 0.15 0.4 0.4]};
%     c = qelpowercurve(design, p, 'participants', [2 6], 'trials_per_cell', 10, 'studies', 20, ...
%                       'general', [fixed, {'per_condition', 'C'}], 'restricted', fixed);
%     size(c.power)   % 2 2
%
%   Errors
%     A list of sizes in neither or both of participants and
%     trials_per_cell is an error; so is a plot of studies without a test,
%     and any of QELSTUDY's.
%
%   See also QELSTUDY, QELFIT, QELSTUDIES.
target = 0.8;
draw = false;
folder = '';
rest = {};
by = '';
sizes = [];
others = struct();
for i = 1:2:numel(varargin) - 1
    name = varargin{i};
    value = varargin{i + 1};
    switch name
        case 'target'
            target = value;
        case 'plot'
            draw = logical(value);
        case 'checkpoint'
            folder = value;
        case {'participants', 'trials_per_cell'}
            if isnumeric(value) && numel(value) > 1
                if ~isempty(by)
                    error('qelpowercurve: give a list of sizes in exactly one of participants and trials_per_cell.');
                end
                by = name;
                sizes = sort(value(:));
            else
                others.(name) = value;
            end
        otherwise
            rest(end + 1:end + 2) = {name, value};
    end
end
if mod(numel(varargin), 2) ~= 0
    error('qelpowercurve: options come as name/value pairs; the last name has no value.');
end
if isempty(by)
    error('qelpowercurve: give a list of sizes in exactly one of participants and trials_per_cell.');
end
if ~(isnumeric(target) && isscalar(target) && target > 0 && target < 1)
    error('qelpowercurve: target must lie between 0 and 1.');
end
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
fixed = {};
for f = fieldnames(others)'
    fixed(end + 1:end + 2) = {f{1}, others.(f{1})};
end
if draw
    % The plot is of the tests' power: studies without a test are refused
    % before any of them runs.
    settings = study_settings([fixed, rest, {by, sizes(1)}]);
    summary = qelstudies('summarize', design, params, settings, cell(0, 1));
    if isempty(summary.tests)
        error(['qelpowercurve: the plot draws the tests'' power, and these studies have no test: give a ' ...
               'restricted model (the likelihood-ratio test) or a general model that fits a parameter per ' ...
               'condition (the paired t-test).']);
    end
end
curve = struct('by', by, 'sizes', sizes, 'tests', {{}}, 'power', [], 'lower', [], 'upper', [], ...
               'smallest', [], 'studies', {cell(numel(sizes), 1)});
for k = 1:numel(sizes)
    file = '';
    if ~isempty(folder)
        file = fullfile(folder, sprintf('%s_%d.jsonl', by, sizes(k)));
    end
    r = qelstudy(design, params, by, sizes(k), fixed{:}, rest{:}, 'checkpoint', file);
    curve.studies{k} = r;
    curve.tests = {r.tests.test};
    curve.power(k, :) = [r.tests.rate];
    curve.lower(k, :) = [r.tests.lower];
    curve.upper(k, :) = [r.tests.upper];
end
curve.smallest = nan(1, numel(curve.tests));
for t = 1:numel(curve.tests)
    reach = find(curve.power(:, t) >= target, 1);
    if ~isempty(reach)
        curve.smallest(t) = sizes(reach);
    end
end
if draw
    colours = [0 114 178; 213 94 0] / 255;
    styles = {'-o', '--s'};
    clf;
    hold on;
    lines = [];
    for t = 1:numel(curve.tests)
        c = colours(min(t, 2), :);
        h = errorbar(sizes, curve.power(:, t), curve.power(:, t) - curve.lower(:, t), ...
                     curve.upper(:, t) - curve.power(:, t), styles{min(t, 2)});
        set(h, 'color', c, 'linewidth', 2);
        lines(t) = h(1);
        if ~isnan(curve.smallest(t))
            k = find(sizes == curve.smallest(t));
            plot(sizes(k), curve.power(k, t), 'o', 'markersize', 14, 'color', c, 'linewidth', 1.5);
        end
    end
    plot([min(sizes) max(sizes)], [target target], 'k:');
    hold off;
    ylim([0 1.04]);
    set(gca, 'xtick', sizes(:)');
    xlabel(strrep(by, '_', ' '));
    ylabel('power');
    legend(lines, curve.tests, 'location', 'southeast');
end
end
