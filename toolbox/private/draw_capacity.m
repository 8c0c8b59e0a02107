function handles = draw_capacity(ax, capacity, se)
% The capacity panel: P(K = k) as bars with one-standard-error bars where
% SE is finite, ending at 0 and 1 (the range of a probability); entries at
% their bound of 0 (below 1e-4) labelled "at 0". One row of CAPACITY (and
% of SE) per experimental condition: their bars side by side at each k,
% the first solid, the next ones lighter. HANDLES(i) is the bars of row i.
if isvector(capacity)
    capacity = capacity(:)';
    se = se(:)';
end
[rows, count] = size(capacity);
k = 0:count - 1;
width = 0.7 / rows;
faces = [0.55 0.65 0.8; 0.86 0.89 0.95; 0.3 0.4 0.6; 1 1 1];
hold(ax, 'on');
handles = zeros(1, rows);
top = 0.1;
for r = 1:rows
    x = k + width * (r - (rows + 1) / 2);
    handles(r) = draw_bars(ax, x, capacity(r, :), 0.95 * width, faces(mod(r - 1, 4) + 1, :), ...
                           [0.2 0.3 0.5]);
    draw_error_bars(ax, x, capacity(r, :), se(r, :), [0 0 0], 0.25 / rows, [0 1]);
    top = max([top min(capacity(r, :) + max(se(r, :), 0), 1)]);
end
for r = 1:rows
    x = k + width * (r - (rows + 1) / 2);
    for i = find(capacity(r, :) < 1e-4)
        text(ax, x(i), 0.11 * top, 'at 0', 'horizontalalignment', 'center', 'fontsize', 9, ...
             'interpreter', 'none', ...
             'rotation', 90 * (rows > 1));
    end
end
hold(ax, 'off');
xlim(ax, [-0.6, count - 0.4]);
ylim(ax, [0, min(1.05, 1.15 * top)]);
set(ax, 'xtick', k, 'ytick', nice_ticks(0, min(1.05, 1.15 * top)));
grid(ax, 'on');
set(ax, 'xgrid', 'off');
box(ax, 'on');
xlabel(ax, 'Capacity of the store, k (elements)');
ylabel(ax, 'P(K = k)');
end
