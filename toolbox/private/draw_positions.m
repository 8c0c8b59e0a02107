function handles = draw_positions(ax, pred, w, keys, styles)
% The accuracy-by-position panel: for the display condition KEYS{i}, in
% the colour and fill of STYLES(i) (CONDITION_STYLES), the observed
% accuracy at each position over its exposures as bars with
% one-standard-error bars and the predicted accuracy as markers; the
% weights W written above the positions (a matrix: one row per
% experimental condition, the first row on top).
% HANDLES(i) is the bar patch of KEYS{i} (NaN where PRED lacks it);
% HANDLES(end) one predicted marker.
[groups, pred_keys] = condition_groups(pred);
positions = numel(pred(1).display);
present = find(ismember(keys, pred_keys));
summaries = cell(1, numel(keys));
shown = false(numel(keys), positions);
for i = present
    g = find(strcmp(pred_keys, keys{i}), 1);
    [summaries{i}.observed, summaries{i}.se, summaries{i}.predicted] = ...
        position_summary(pred(groups{g}));
    shown(i, :) = isfinite(summaries{i}.predicted);
end
% At each position, side by side, the conditions with a target there, the
% experimental conditions of a display type next to each other.
slots = sum(shown, 1);
width = 0.8 / max([slots 1]);
x = NaN(numel(keys), positions);
[~, order] = sortrows([type_rank(styles(:)), (1:numel(keys))']);
for p = 1:positions
    here = order(shown(order, p))';
    x(here, p) = p + width * ((1:numel(here)) - (numel(here) + 1) / 2);
end
hold(ax, 'on');
handles = NaN(1, numel(keys) + 1);
for i = present
    keep = shown(i, :);
    s = summaries{i};
    edge = 'none';
    if any(styles(i).face ~= styles(i).color)
        edge = styles(i).color;
    end
    handles(i) = draw_bars(ax, x(i, keep), s.observed(keep), 0.92 * width, styles(i).face, edge);
    draw_error_bars(ax, x(i, keep), s.observed(keep), s.se(keep), [0 0 0], 0);
    handles(end) = plot(ax, x(i, keep), s.predicted(keep), 'kd', 'markerfacecolor', 'w', ...
                        'markersize', 9, 'linewidth', 1.5);
end
hold(ax, 'off');
xlim(ax, [0.5, positions + 0.5]);
rows = max(1, size(w, 1));
if isvector(w)
    w = w(:)';
    rows = 1;
end
ylim(ax, [0 1.12 + 0.06 * (rows - 1)]);
set(ax, 'xtick', 1:positions, 'ytick', 0:0.2:1);
for r = 1:size(w, 1)
    for p = 1:positions
        text(ax, p, 1.06 + 0.06 * (size(w, 1) - r), sprintf('%.2f', w(r, p)), ...
             'horizontalalignment', 'center', 'fontsize', 9, 'interpreter', 'none');
    end
end
grid(ax, 'on');
box(ax, 'on');
xlabel(ax, 'Display position');
ylabel(ax, 'Proportion of targets reported');
end

function [observed, se, predicted] = position_summary(pred)
% Accuracy at every position over the exposures of one display condition,
% the conditions weighted by their numbers of trials.
is_target = pred(1).display == 'T';
n = [pred.n]';
if sum(n) == 0
    n = ones(size(n));
end
predicted = (n' * vertcat(pred.position)) / sum(n);
predicted(~is_target) = NaN;
observed = NaN(size(predicted));
se = NaN(size(predicted));
seen = [pred.n] > 0;
if any(seen)
    m = [pred(seen).n]';
    observed = (m' * vertcat(pred(seen).observed_position)) / sum(m);
    se = sqrt((m .^ 2)' * (vertcat(pred(seen).observed_position_se) .^ 2)) / sum(m);
    observed(~is_target) = NaN;
    se(~is_target) = NaN;
end
end

function rank = type_rank(styles)
% The display type of each style, numbered by first appearance (its colour).
colors = vertcat(styles.color);
[~, first, rank] = unique(colors, 'rows', 'first');
[~, by_first] = sort(first);
renumber(by_first) = 1:numel(first);
rank = renumber(rank(:))';
rank = rank(:);
end
