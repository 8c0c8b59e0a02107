function draw_fit_figure(file, panels, keys, labels)
% One row of three panels per participant (mean score against exposure,
% accuracy by position, capacity distribution) under a header with the
% participant's estimates, a shared key of the display conditions KEYS
% (named LABELS) at the bottom, written to the PNG FILE. PANELS(i) holds
% name, pred, curve, par (C, w, alpha, capacity, t0, sigma, mu) and se
% (the same fields; NaN where not available).
rows = numel(panels);
row_height = 400;
header_height = 34;
key_height = 28 * (ceil(numel(keys) / 2) + 1) + 16;
width = 1500;
height = rows * (row_height + header_height) + key_height;
[handle, restore] = headless_figure(width, height);
cleanup = onCleanup(@() restore());
colors = condition_colors(numel(keys));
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
    draw_score(score_axes, panels(r).pred, panels(r).curve, panels(r).par.t0, keys, colors);
    title(score_axes, 'Mean score by exposure duration', 'fontsize', 11);
    position_axes = axes('parent', handle, 'position', px(575, y, 400, h));
    draw_positions(position_axes, panels(r).pred, panels(r).par.w, keys, colors);
    title(position_axes, 'Accuracy by position, all exposures (numbers: weights w)', ...
          'fontsize', 11);
    capacity_axes = axes('parent', handle, 'position', px(1075, y, 400, h));
    draw_capacity(capacity_axes, panels(r).par.capacity, panels(r).se.capacity);
    k = 0:numel(panels(r).par.capacity) - 1;
    title(capacity_axes, sprintf('Capacity distribution (mean %.2f elements)', ...
                                 k * panels(r).par.capacity(:)), 'fontsize', 11);
end
key_axes = axes('parent', handle, 'position', px(0, height - key_height, width, key_height));
draw_key(key_axes, labels, colors);
write_png(handle, file);
close(handle);
end

function line = estimate_line(panel)
% The participant's name and main estimates with standard errors.
parts = {sprintf('C = %s elements/s', with_se(panel.par.C, panel.se.C)), ...
         sprintf('t_0 = %s ms', with_se(panel.par.t0, panel.se.t0)), ...
         sprintf('\\sigma = %s ms', with_se(panel.par.sigma, panel.se.sigma))};
if isfield(panel, 'has_mu') && panel.has_mu
    parts{end + 1} = sprintf('\\mu = %s ms', with_se(panel.par.mu, panel.se.mu));
end
if isfield(panel, 'has_alpha') && panel.has_alpha
    parts{end + 1} = sprintf('\\alpha = %s', with_se(panel.par.alpha, panel.se.alpha));
end
line = sprintf('Participant %s:   %s', panel.name, strjoin(parts, ',   '));
end

function s = with_se(value, se)
if isfinite(se)
    s = sprintf('%.3g ± %.2g', value, se);
else
    s = sprintf('%.3g', value);
end
end
