function layout = fit_figure_layout(rows, keys)
% The layout of the figure of a fit, in units of which 100 make an inch
% at the figure's natural size: ROWS participants, each a header and a
% row of panels, over a key of KEYS display conditions in two columns and
% two lines that say how things are drawn.
layout.width = 1500;
layout.header = 40;        % the participant's estimates
layout.title = 36;         % a panel's title, above its axes
layout.axis_labels = 70;   % tick labels and the axis label, below
layout.row = 400;
layout.key_line = 28;
layout.key = layout.key_line * (ceil(keys / 2) + 2) + 12;
layout.height = rows * (layout.row + layout.header) + layout.key;
end
