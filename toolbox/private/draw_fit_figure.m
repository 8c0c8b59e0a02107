function draw_fit_figure(file, format, panels, keys, labels, options)
% One row of three panels per participant (mean score against exposure,
% accuracy by position, capacity distribution) under a header with the
% participant's estimates, a shared key of the display conditions KEYS
% (named LABELS) at the bottom, written to FILE in FORMAT. PANELS(i) holds
% name, pred, curve, par (C, w, alpha, capacity, t0, sigma, mu), se (the
% same fields; NaN where not available), meanK and meanK_se, and by (the
% fit's by_condition) and per (its per_condition): a parameter per
% condition is drawn and named for each condition. OPTIONS: width and
% height in inches (NaN: the layout's own), resolution in dots per inch,
% colors (from COLOR_OPTION).
[layout, width, height, scale] = figure_size(numel(panels), numel(keys), options);
[handle, restore] = headless_figure(width, height);
% The figure goes, and the warnings come back, however drawing ends.
cleanup = onCleanup(@() close_and_restore(handle, restore));
styles = condition_styles(keys, options.colors);
px = @(x, y, w, h) [x / layout.width, 1 - (y + h) / layout.height, w / layout.width, h / layout.height];
for r = 1:numel(panels)
    top = (r - 1) * (layout.row + layout.header);
    header = axes('parent', handle, 'position', px(0, top, layout.width, layout.header));
    axis(header, 'off');
    xlim(header, [0 1]);
    ylim(header, [0 1]);
    text(header, 0.01, 0.6, estimate_line(panels(r)), 'fontsize', 11, 'fontweight', 'bold', ...
         'verticalalignment', 'middle');
    y = top + layout.header + layout.title;
    h = layout.row - layout.title - layout.axis_labels;
    score_axes = axes('parent', handle, 'position', px(layout.left(1), y, layout.panel, h), 'fontsize', 10);
    [t0, t0_names] = per_condition(panels(r), 't0');
    draw_score(score_axes, panels(r).pred, panels(r).curve, t0, keys, styles, t0_names);
    title(score_axes, 'Mean score by exposure duration', 'fontsize', 11);
    position_axes = axes('parent', handle, 'position', px(layout.left(2), y, layout.panel, h), ...
                         'fontsize', 10);
    [w, w_names] = per_condition(panels(r), 'w');
    draw_positions(position_axes, panels(r).pred, w, keys, styles);
    title(position_axes, position_title(w_names), 'fontsize', 11);
    draw_capacity_panels(handle, px, layout.left(3), y, layout.panel, h, panels(r), layout.title);
end
key_axes = axes('parent', handle, 'position', px(0, layout.height - layout.key, layout.width, layout.key));
draw_key(key_axes, labels, styles);
write_figure(handle, file, format, width, height, options.resolution, scale);
end

function close_and_restore(handle, restore)
if ishghandle(handle)
    close(handle);
end
restore();
end

function [layout, width, height, scale] = figure_size(rows, keys, options)
% The layout and the size in inches: 15 inches wide by default, the
% height following the layout; given the width or the height, the other
% follows. Text and marks scale with the figure's width against 15 inches
% to the power 0.7, so that a figure the width of a page stays legible,
% and the layout makes room for the relatively larger text. Given both,
% the smaller of the two scales counts.
natural = fit_figure_layout(rows, keys, 1);
width = options.width;
height = options.height;
if isnan(width) && isnan(height)
    width = 15;
elseif isnan(width)
    width = 15 * height / (natural.height / 100);
end
by_width = width / 15;
layout = fit_figure_layout(rows, keys, max(1, by_width ^ -0.3));
shape = layout.height / layout.width;
if isnan(options.height)
    height = width * shape;
end
scale = min(by_width, height / (15 * shape)) ^ 0.7;
end

function draw_capacity_panels(handle, px, x, y, w, h, panel, title_room)
% The capacity distribution: one panel, or, fitted per condition, one
% panel per condition stacked top down.
[capacity, names, se] = per_condition(panel, 'capacity');
rows = size(capacity, 1);
gap = 2 * title_room * (rows > 1);   % the title and the tick labels above
each = (h - gap * (rows - 1)) / rows;
for i = 1:rows
    ax = axes('parent', handle, 'position', px(x, y + (i - 1) * (each + gap), w, each), 'fontsize', 10);
    draw_capacity(ax, capacity(i, :), se(i, :));
    mean_text = rounded_estimate(panel.meanK(i), panel.meanK_se(i));
    if isfield(panel, 'capacity_title') && ~isempty(panel.capacity_title)
        title(ax, panel.capacity_title, 'fontsize', 11);   % one capacity, or a mean capacity
    elseif isempty(names)
        title(ax, sprintf('Capacity, mean %s elements', mean_text), 'fontsize', 11);
    else
        title(ax, sprintf('Capacity, %s: mean %s elements', names{i}, mean_text), 'fontsize', 11);
    end
    if i < rows
        xlabel(ax, '');
    end
end
end

function s = position_title(w_names)
s = 'Accuracy by position (numbers: weights)';
if numel(w_names) > 1
    s = sprintf('Accuracy by position (weights: %s, top down)', strjoin(w_names, ', '));
end
end

function [value, names, se] = per_condition(panel, name)
% The parameter NAME of every experimental condition (one row each, named
% by NAMES) when the fit has it per condition; the fit's one value
% otherwise (NAMES empty).
names = {};
value = panel.par.(name);
se = panel.se.(name);
if isfield(panel, 'per') && any(strcmp(panel.per, name)) && numel(panel.by) > 1
    names = {panel.by.condition};
    value = vertcat(panel.by.(name));
    errors = [panel.by.se];
    se = vertcat(errors.(name));
end
end

function line = estimate_line(panel)
% The participant's name and main estimates with standard errors; a
% parameter per condition with each condition's value.
parts = {sprintf('C = %s elements/s', estimate_text(panel, 'C')), ...
         sprintf('t₀ = %s ms', estimate_text(panel, 't0')), ...
         sprintf('σ = %s ms', estimate_text(panel, 'sigma'))};
if panel.has_mu
    parts{end + 1} = sprintf('μ = %s ms', estimate_text(panel, 'mu'));
end
if panel.has_alpha
    parts{end + 1} = sprintf('α = %s', estimate_text(panel, 'alpha'));
end
% An em space between the parts: SVG readers fold runs of plain spaces.
line = sprintf('Participant %s: %s', panel.name, strjoin(parts, ', '));
end

function s = estimate_text(panel, name)
[value, names, se] = per_condition(panel, name);
if isempty(names)
    s = rounded_estimate(value, se);
    return;
end
parts = arrayfun(@(i) sprintf('%s (%s)', rounded_estimate(value(i), se(i)), names{i}), ...
                 1:numel(names), 'UniformOutput', false);
s = strjoin(parts, ', ');
end
