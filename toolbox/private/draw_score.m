function handles = draw_score(ax, pred, curve, t0, keys, styles, t0_names)
% The mean-score panel: for the display condition KEYS{i}, in the colour,
% line style and marker of STYLES(i) (CONDITION_STYLES), the predicted
% mean score of CURVE (or of PRED where CURVE lacks the condition) as a line and the observed means of PRED as points
% with one-standard-error bars; T0 as a dotted line (several onsets,
% one per experimental condition, named by T0_NAMES). HANDLES(i) is
% the line of KEYS{i}, NaN where PRED lacks it.
[groups, pred_keys] = condition_groups(pred);
[curve_groups, curve_keys] = condition_groups(curve);
hold(ax, 'on');
handles = NaN(1, numel(keys));
top = 0;
for i = 1:numel(keys)
    g = find(strcmp(pred_keys, keys{i}), 1);
    if isempty(g)
        continue;
    end
    line_source = pred(groups{g});
    j = find(strcmp(curve_keys, keys{i}), 1);
    if ~isempty(j)
        line_source = curve(curve_groups{j});
    end
    s = styles(i);
    handles(i) = plot(ax, [line_source.exposure], [line_source.mean_score], s.line, ...
                      'color', s.color, 'linewidth', 2, 'marker', 'none');
    top = max([top line_source.mean_score]);
    seen = pred(groups{g});
    seen = seen([seen.n] > 0);
    if ~isempty(seen)
        x = [seen.exposure];
        y = [seen.observed_mean];
        e = [seen.observed_mean_se];
        draw_error_bars(ax, x, y, e, s.color, 0);
        plot(ax, x, y, s.marker, 'color', s.color, 'markerfacecolor', s.face, ...
             'markersize', 8, 'linestyle', 'none');
        top = max([top y + max(e, 0)]);
    end
end
exposures = [pred.exposure];
if ~isempty(curve)
    exposures = [exposures curve.exposure];
end
left = min([0 exposures]);
if nargin < 7
    t0_names = {};
end
t0 = t0(isfinite(t0));
has_t0 = ~isempty(t0);
if has_t0
    left = min([left t0(:)']);
end
right = max(exposures);
margin = 0.03 * (right - left);
ymax = max(1, ceil(top * 1.08 * 2) / 2);
xlim(ax, [left - margin, right + margin]);
ylim(ax, [0, ymax]);
set(ax, 'xtick', nice_ticks(left, right), 'ytick', nice_ticks(0, ymax));
if has_t0
    % The onset as a dotted line over the whole panel, named at the top
    % left, where the curves of short exposures leave room.
    for i = 1:numel(t0)
        plot(ax, [t0(i) t0(i)], [0 ymax], 'k:', 'linewidth', 1.5);
        name = sprintf('t₀ = %.1f ms', t0(i));
        if numel(t0_names) >= i
            name = sprintf('%s (%s)', name, t0_names{i});
        end
        text(ax, t0(i) + 0.015 * (right - left), (0.94 - 0.07 * (i - 1)) * ymax, name, ...
             'horizontalalignment', 'left', 'fontsize', 10, 'interpreter', 'none');
    end
end
hold(ax, 'off');
grid(ax, 'on');
box(ax, 'on');
xlabel(ax, 'Exposure duration (ms)');
ylabel(ax, 'Targets reported per trial (mean)');
end
