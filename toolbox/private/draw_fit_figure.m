function draw_fit_figure(file, panels, keys, labels)
% One row of three panels per participant (mean score against exposure,
% accuracy by position, capacity distribution) under a header with the
% participant's estimates, a shared key of the display conditions KEYS
% (named LABELS) at the bottom, written to the PNG FILE. PANELS(i) holds
% name, pred, curve, par (C, w, alpha, capacity, t0, sigma, mu) and se
% (the same fields; NaN where not available), and by (the fit's
% by_condition) and per (its per_condition): a parameter per condition is
% drawn and named for each condition.
rows = numel(panels);
row_height = 400;
header_height = 34;
key_height = 28 * (ceil(numel(keys) / 2) + 1) + 16;
width = 1500;
height = rows * (row_height + header_height) + key_height;
[handle, restore] = headless_figure(width, height);
cleanup = onCleanup(@() restore());
styles = condition_styles(keys);
px = @(x, y, w, h) [x / width, 1 - (y + h) / height, w / width, h / height];
for r = 1:rows
    top = (r - 1) * (row_height + header_height);
    header = axes('parent', handle, 'position', px(0, top, width, header_height));
    axis(header, 'off');
    xlim(header, [0 1]);
    ylim(header, [0 1]);
    text(header, 0.01, 0.45, estimate_line(panels(r)), 'fontsize', 12, ...
         'fontweight', 'bold', 'verticalalignment', 'middle');
    y = top + header_height + 28;
    h = row_height - 28 - 62;
    score_axes = axes('parent', handle, 'position', px(75, y, 400, h));
    [t0, t0_names] = per_condition(panels(r), 't0');
    draw_score(score_axes, panels(r).pred, panels(r).curve, t0, keys, styles, t0_names);
    title(score_axes, 'Mean score by exposure duration', 'fontsize', 11);
    position_axes = axes('parent', handle, 'position', px(575, y, 400, h));
    [w, w_names] = per_condition(panels(r), 'w');
    draw_positions(position_axes, panels(r).pred, w, keys, styles);
    weights = 'numbers: weights w';
    if numel(w_names) > 1
        weights = sprintf('weights w: %s, top down', strjoin(w_names, ' / '));
    end
    title(position_axes, sprintf('Accuracy by position, all exposures (%s)', weights), ...
          'fontsize', 11);
    capacity_axes = axes('parent', handle, 'position', px(1075, y, 400, h));
    [capacity, names, se] = per_condition(panels(r), 'capacity');
    bars = draw_capacity(capacity_axes, capacity, se);
    k = 0:size(capacity, 2) - 1;
    means = arrayfun(@(i) sprintf('%.2f', capacity(i, :) * k(:)), 1:size(capacity, 1), ...
                     'UniformOutput', false);
    if numel(names) > 1
        % One distribution per condition: the key names each with its mean.
        legend(capacity_axes, bars, strcat(names, {', mean '}, means), 'location', 'northeast');
        legend(capacity_axes, 'boxoff');
        title(capacity_axes, 'Capacity distribution of each condition', 'fontsize', 11);
    elseif isfield(panels(r), 'capacity_title') && ~isempty(panels(r).capacity_title)
        title(capacity_axes, panels(r).capacity_title, 'fontsize', 11);
    else
        title(capacity_axes, sprintf('Capacity distribution (mean %s elements)', means{1}), ...
              'fontsize', 11);
    end
end
key_axes = axes('parent', handle, 'position', px(0, height - key_height, width, key_height));
draw_key(key_axes, labels, styles);
write_png(handle, file);
close(handle);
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
         sprintf('t_0 = %s ms', estimate_text(panel, 't0')), ...
         sprintf('\\sigma = %s ms', estimate_text(panel, 'sigma'))};
if isfield(panel, 'has_mu') && panel.has_mu
    parts{end + 1} = sprintf('\\mu = %s ms', estimate_text(panel, 'mu'));
end
if isfield(panel, 'has_alpha') && panel.has_alpha
    parts{end + 1} = sprintf('\\alpha = %s', estimate_text(panel, 'alpha'));
end
line = sprintf('Participant %s:   %s', panel.name, strjoin(parts, ',   '));
end

function s = estimate_text(panel, name)
[value, names, se] = per_condition(panel, name);
if isempty(names)
    s = with_se(value, se);
    return;
end
parts = arrayfun(@(i) sprintf('%s (%s)', with_se(value(i), se(i)), names{i}), 1:numel(names), ...
                 'UniformOutput', false);
s = strjoin(parts, ', ');
end

function s = with_se(value, se)
if isfinite(se)
    s = sprintf('%.3g ± %.2g', value, se);
else
    s = sprintf('%.3g', value);
end
end
