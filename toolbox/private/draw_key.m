function draw_key(ax, labels, colors)
% A key across the axes AX (drawn without axes): the colour of every
% display condition with its name, in two columns, then how observed and
% predicted values are drawn.
cla(ax);
axis(ax, 'off');
hold(ax, 'on');
columns = 2;
rows = ceil(numel(labels) / columns) + 1;
xlim(ax, [0 1]);
ylim(ax, [0 rows]);
for i = 1:numel(labels)
    column = mod(i - 1, columns);
    row = rows - floor((i - 1) / columns) - 0.5;
    x = 0.03 + column * 0.48;
    patch(ax, x + 0.003 + [0 0.018 0.018 0], row + [-0.3 -0.3 0.3 0.3], 'k', ...
          'facecolor', colors(i, :), 'edgecolor', 'none');
    plot(ax, x + [0.03 0.07], [row row], '-', 'color', colors(i, :), 'linewidth', 2);
    plot(ax, x + 0.05, row, 'o', 'color', colors(i, :), 'markerfacecolor', colors(i, :), ...
         'markersize', 6);
    text(ax, x + 0.08, row, labels{i}, 'fontsize', 11, 'verticalalignment', 'middle');
end
text(ax, 0.03, 0.5, ['Points and bars: observed, with error bars of one standard error.   ' ...
                     'Lines and diamonds: predicted by the fitted model.'], ...
     'fontsize', 10, 'verticalalignment', 'middle');
hold(ax, 'off');
end
