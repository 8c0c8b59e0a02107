function draw_key(ax, labels, styles)
% A key across the axes AX (drawn without axes): the colour, line and
% marker of every display condition (STYLES from CONDITION_STYLES) with
% its name, in two columns, then two lines on how observed and predicted
% values and the onset are drawn.
cla(ax);
axis(ax, 'off');
hold(ax, 'on');
columns = 2;
rows = ceil(numel(labels) / columns) + 2;
xlim(ax, [0 1]);
ylim(ax, [0 rows]);
for i = 1:numel(labels)
    s = styles(i);
    column = mod(i - 1, columns);
    row = rows - floor((i - 1) / columns) - 0.5;
    x = 0.03 + column * 0.48;
    edge = 'none';
    if any(s.face ~= s.color)
        edge = s.color;
    end
    patch(ax, x + 0.003 + [0 0.018 0.018 0], row + [-0.3 -0.3 0.3 0.3], 'k', ...
          'facecolor', s.face, 'edgecolor', edge);
    plot(ax, x + [0.03 0.07], [row row], s.line, 'color', s.color, 'linewidth', 2);
    plot(ax, x + 0.05, row, s.marker, 'color', s.color, 'markerfacecolor', s.face, ...
         'markersize', 8);
    text(ax, x + 0.08, row, labels{i}, 'fontsize', 11, 'verticalalignment', 'middle', ...
         'interpreter', 'none');
end
notes = key_notes();
for i = 1:numel(notes)
    text(ax, 0.03, 2.5 - i, notes{i}, 'fontsize', 10, 'verticalalignment', 'middle', ...
         'interpreter', 'none');
end
hold(ax, 'off');
end
