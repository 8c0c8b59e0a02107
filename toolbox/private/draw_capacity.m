function handle = draw_capacity(ax, capacity, se)
% The capacity panel: P(K = k) as bars with one-standard-error bars where
% SE is finite, ending at 0 and 1 (the range of a probability); entries at
% their bound of 0 (below 1e-4) labelled "at 0".
capacity = capacity(:)';
se = se(:)';
k = 0:numel(capacity) - 1;
hold(ax, 'on');
handle = draw_bars(ax, k, capacity, 0.7, [0.55 0.65 0.8], [0.2 0.3 0.5]);
draw_error_bars(ax, k, capacity, se, [0 0 0], 0.25, [0 1]);
top = max([min(capacity + max(se, 0), 1) 0.1]);
for i = find(capacity < 1e-4)
    text(ax, k(i), 0.07 * top, 'at 0', 'horizontalalignment', 'center', 'fontsize', 9);
end
hold(ax, 'off');
xlim(ax, [-0.6, numel(capacity) - 0.4]);
ylim(ax, [0, min(1.05, 1.15 * top)]);
set(ax, 'xtick', k);
grid(ax, 'on');
set(ax, 'xgrid', 'off');
box(ax, 'on');
xlabel(ax, 'Capacity of the store, k (elements)');
ylabel(ax, 'P(K = k)');
end
