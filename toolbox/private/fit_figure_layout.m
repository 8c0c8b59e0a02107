function layout = fit_figure_layout(rows, keys, text)
% The layout of the figure of a fit, in units of which 1500 make its
% width: ROWS participants, each a header and a row of panels, over a key
% of KEYS display conditions in two columns and two lines that say how
% things are drawn. TEXT is the size of the text against the layout's
% (1 at the natural size, 15 inches wide; larger in a smaller figure):
% the room for text grows with it.
layout.width = 1500;
layout.header = 40 * text;        % the participant's estimates
layout.title = 36 * text;         % a panel's title, above its axes
layout.axis_labels = 70 * text;   % tick labels and the axis label, below
layout.margin = 75 * text;        % tick labels and the axis label, left
layout.row = 400 + layout.title + layout.axis_labels - 106;
layout.panel = (layout.width - 3 * layout.margin - 25) / 3;
layout.left = layout.margin + (0:2) * (layout.panel + layout.margin);
layout.key_line = 28 * text;
layout.key = layout.key_line * (ceil(keys / 2) + 2) + 12 * text;
layout.height = rows * (layout.row + layout.header) + layout.key;
end
