function handles = draw_positions(ax, pred, w, keys, colors)
% The accuracy-by-position panel: for the display condition KEYS{i}, in
% colour COLORS(i,:), the observed accuracy at each position over its
% exposures as bars with one-standard-error bars and the predicted
% accuracy as markers; the weights W written above the positions.
% HANDLES(i) is the bar patch of KEYS{i} (NaN where PRED lacks it);
% HANDLES(end) one predicted marker.
[groups, pred_keys] = condition_groups(pred);
positions = numel(pred(1).display);
present = find(ismember(keys, pred_keys));
count = numel(present);
width = 0.8 / max(count, 1);
hold(ax, 'on');
handles = NaN(1, numel(keys) + 1);
for slot = 1:count
    i = present(slot);
    g = find(strcmp(pred_keys, keys{i}), 1);
    [observed, se, predicted] = position_summary(pred(groups{g}));
    x = (1:positions) - 0.4 + width * (slot - 0.5);
    handles(i) = draw_bars(ax, x, observed, 0.92 * width, colors(i, :), 'none');
    draw_error_bars(ax, x, observed, se, [0 0 0], 0);
    marked = isfinite(predicted);
    handles(end) = plot(ax, x(marked), predicted(marked), 'kd', 'markerfacecolor', 'w', ...
                        'markersize', 7, 'linewidth', 1.5);
end
hold(ax, 'off');
xlim(ax, [0.5, positions + 0.5]);
ylim(ax, [0 1.12]);
set(ax, 'xtick', 1:positions, 'ytick', 0:0.2:1);
if ~isempty(w)
    w = w(:)';
    for p = 1:positions
        text(ax, p, 1.06, sprintf('%.2f', w(p)), 'horizontalalignment', 'center', ...
             'fontsize', 9);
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
